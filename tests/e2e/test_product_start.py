"""The product starts as itself: installed into a folder whose name holds a space, chosen in the
folder browser, the answer Yes starts the installed program (never a program at the shorter path
that ends at the space), with its own path as command line and its own folder as current folder;
the desktop shortcut starts in that folder too."""
import os
import shutil

import common
import harness
from installer_driver import PRODUCT, RoadTestCase, shortcut_working_directory

APPS = "My Apps"  # a folder on C: whose name holds a space
DECOY = "My.exe"  # the program Windows tries first for an unquoted "C:\My Apps\..."


def report_of(program):
    """What report_start wrote once it ran as `program`: (command line, current folder)."""
    with open(program + ".started", encoding="utf-8") as f:
        lines = f.read().split("\n")
    return lines[0], lines[1]


class ProductStart(RoadTestCase):
    def test_yes_starts_the_product_itself_in_its_folder_never_a_decoy(self):
        s = self.session
        apps = harness.fresh_folder(s.drive_c(APPS))
        self.addCleanup(shutil.rmtree, apps, ignore_errors=True)
        reporter = os.path.join(common.TOOLS, "report_start.exe")
        decoy = s.drive_c(DECOY)
        shutil.copy2(reporter, decoy)
        self.addCleanup(os.remove, decoy)
        folder = os.path.join(apps, PRODUCT)
        product = os.path.join(folder, PRODUCT + ".exe")

        inst = self.installer.start()
        inst.choose_folder_on_c(APPS)
        # The installed product is swapped for the reporter before Yes, so that the started
        # program says how it was started.
        self.install("Return", at_question=lambda: shutil.copy2(reporter, product), start=False)
        harness.wait_for(lambda: os.path.exists(product + ".started"), 60, "the product to start")

        windows_folder = f"C:\\{APPS}\\{PRODUCT}"
        self.assertEqual(report_of(product), (f'"{windows_folder}\\{PRODUCT}.exe"', windows_folder))
        self.assertFalse(os.path.exists(decoy + ".started"), "the decoy at the space was started")
        link = os.path.join(s.desktop(), PRODUCT + ".lnk")
        self.assertEqual(shortcut_working_directory(link), windows_folder)


if __name__ == "__main__":
    common.main()
