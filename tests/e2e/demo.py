"""Runs one whole installation in a virtual display, as a user would, and saves a screenshot of
each stage: the window, the notice, the progress, the completion question and the started
product. The progress is taken while the bar is partly filled: give an installer whose
extraction lasts long enough to be seen (tools/run.sh gives the one with the large archive)."""
import argparse
import os

import harness
from installer_driver import NOTICE_TITLE, PRODUCT, QUESTION_TITLE, Installer

# Client points inside the progress bar, on its middle row: its start, a quarter, its end.
BAR_START, BAR_QUARTER, BAR_END = (25, 331), (74, 331), (223, 331)


def bar_partly_filled(installer, before):
    """A screenshot in which the bar, hidden in the screenshot `before`, shows at both ends,
    filled over its first quarter and not at its end; or None."""
    shot = installer.session.screenshot()
    start, quarter, end = (installer.client_pixel(shot, *p) for p in (BAR_START, BAR_QUARTER, BAR_END))
    shown = all(installer.client_pixel(shot, *p) != installer.client_pixel(before, *p) for p in (BAR_START, BAR_END))
    filled = start == quarter != end
    return shot if shown and filled and not installer.has_dialog(QUESTION_TITLE) else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    session = harness.Session(args.work)
    shots = []

    def shot(name):
        path = os.path.join(session.work, name + ".png")
        session.screenshot(path)
        shots.append(path)

    try:
        session.map_drive("d", harness.fresh_folder(os.path.join(session.work, "d-drive")))
        exe = harness.copy_exe(args.exe, session.drive_c("setup"))
        installer = Installer(session, exe).start()
        shot("1-window")
        before = session.screenshot()
        installer.click_install()
        installer.answer(NOTICE_TITLE, shot=os.path.join(session.work, "2-notice.png"))
        shots.append(os.path.join(session.work, "2-notice.png"))
        progress = harness.wait_for(lambda: bar_partly_filled(installer, before), 120, "the bar partly filled")
        progress.save(os.path.join(session.work, "3-progress.png"))
        shots.append(os.path.join(session.work, "3-progress.png"))
        installer.answer(QUESTION_TITLE, timeout=600, shot=os.path.join(session.work, "4-question.png"))
        shots.append(os.path.join(session.work, "4-question.png"))
        code = installer.program.wait(60)
        session.wait_window(PRODUCT + ".exe", timeout=60).wait_drawn()
        shot("5-product")
        print(f"installer ended with exit code {code}; installed into D:\\ mapped to "
              f"{os.path.join(session.work, 'd-drive')}")
        print("screenshots:")
        for path in shots:
            print("  " + path)
    finally:
        session.close()


if __name__ == "__main__":
    main()
