#!/usr/bin/env bash
# probe_skip_test.sh WORK TESTS_DIR: the Windows tests and an end-to-end test, given a loader
# this machine cannot execute (a truncated 32-bit ELF header, as a kernel without IA-32 emulation
# sees every 32-bit program), end with the skip code 77 and say why, instead of passing.
set -uo pipefail
work=$1 tests=$2
rm -rf "$work" && mkdir -p "$work"
loader="$work/wine"
printf '\177ELF\001\001\001\000\000\000\000\000\000\000\000\000' > "$loader"
chmod +x "$loader"
status=0
expect_skip() {  # NAME COMMAND...
  local name=$1; shift
  local out rc
  out=$("$@" 2>&1); rc=$?
  if [ "$rc" -ne 77 ] || [[ $out != *"Exec format error"* ]]; then
    echo "FAIL: $name ended with $rc, not 77 with the reason:"; echo "$out"
    status=1
  else
    echo "ok: $name skipped: $out"
  fi
}
expect_skip "Windows tests" env WINE_LOADER="$loader" "$tests/wine-run.sh" "$work/prefix" program.exe
expect_skip "end-to-end test" /usr/bin/python3 "$tests/e2e/test_window.py" --exe "$work/installer.exe" \
  --work "$work/e2e" --loader "$loader"
exit $status
