#!/usr/bin/env bash
# e2e_skip_test.sh WORK TESTS_DIR: an end-to-end file that cannot run here ends with the skip
# code 77 and its reason, never as passed: one whose every case skips, and test_install_faults.py
# without root or without the right to make a mount namespace.
set -uo pipefail
work=$1 tests=$2
rm -rf "$work" && mkdir -p "$work"
status=0
expect() {  # WANTED_CODE REASON COMMAND...
  local wanted=$1 reason=$2; shift 2
  local out rc
  out=$("$@" 2>&1); rc=$?
  if [ "$rc" -ne "$wanted" ] || [[ $out != *"$reason"* ]]; then
    echo "FAIL: $* ended with $rc, not $wanted with \"$reason\":"; echo "$out"
    status=1
  else
    echo "ok: $rc: $reason"
  fi
}

# Fixtures: a file whose one case skips, and one where another case passes beside it. The loader
# is a program that runs, so that the files get as far as their cases.
fixture() {  # NAME BODY
  printf 'import unittest\nimport common\n\n\nclass Cases(unittest.TestCase):\n%s\n\n\ncommon.main()\n' "$2" \
    > "$work/$1.py"
}
fixture all_skip '    def test_a(self):
        self.skipTest("the fixture lacks something")'
fixture one_passes '    def test_a(self):
        self.skipTest("the fixture lacks something")

    def test_b(self):
        pass'
e2e_args=(--exe "$work/installer.exe" --work "$work/e2e" --loader /bin/true)
export PYTHONPATH=$tests/e2e
expect 77 "skipped: the fixture lacks something" /usr/bin/python3 "$work/all_skip.py" "${e2e_args[@]}"
expect 0 "OK (skipped=1)" /usr/bin/python3 "$work/one_passes.py" "${e2e_args[@]}"

faults=(/usr/bin/python3 "$tests/e2e/test_install_faults.py" "${e2e_args[@]}")
if [ "$(id -u)" -eq 0 ]; then
  expect 77 "skipped: needs root" setpriv --reuid=nobody --regid=nogroup --clear-groups "${faults[@]}"
  # Root without CAP_SYS_ADMIN, as in many containers.
  expect 77 "skipped: cannot make a mount namespace" setpriv --bounding-set=-sys_admin "${faults[@]}"
else
  expect 77 "skipped: needs root" "${faults[@]}"
fi
[ -e "$work/e2e" ] && { echo "FAIL: a skipped file made its work folder"; status=1; }
exit $status
