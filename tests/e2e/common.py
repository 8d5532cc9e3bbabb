"""Command-line handling shared by the end-to-end test files."""
import argparse
import sys
import unittest

import harness

# The built installer, the test file's work folder and the folder of the helper programs.
EXE = WORK = TOOLS = None
# The exit code CTest takes for "skipped" (SKIP_RETURN_CODE).
SKIPPED = 77


def skip(reason):
    """Ends a test file that cannot run here as skipped, saying why."""
    print(f"skipped: {reason}")
    sys.exit(SKIPPED)


class CountingResult(unittest.TextTestResult):
    """Counts the tests (and subtests) that ran to a pass, as opposed to those that skipped."""

    passed = 0

    def addSuccess(self, test):
        super().addSuccess(test)
        self.passed += 1

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        if err is None:
            self.passed += 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--tools", default="")
    parser.add_argument("--loader", default=harness.WINE, help="the wine loader that runs the programs")
    args, rest = parser.parse_known_args()
    reason = harness.cannot_execute(args.loader)
    if reason:
        skip(reason)
    harness.WINE = args.loader
    global EXE, WORK, TOOLS
    EXE, WORK, TOOLS = args.exe, args.work, args.tools
    import __main__
    __main__.EXE = args.exe
    __main__.WORK = args.work
    __main__.TOOLS = args.tools
    runner = unittest.TextTestRunner(verbosity=2, resultclass=CountingResult)
    result = unittest.main(argv=[sys.argv[0], *rest], testRunner=runner, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    # A file whose every test skipped has checked nothing: it did not pass.
    if not result.passed:
        if not result.skipped:
            sys.exit("no test ran")
        skip("; ".join(sorted({reason for _, reason in result.skipped})))
