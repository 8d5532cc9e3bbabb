"""The install location chooser in the real folder browser: a press on the install-directory
label opens it, Cancel changes nothing, a chosen folder becomes "<folder>\\Quorvane" and the
installation that follows goes there."""
import os

import common
import harness
from installer_driver import (COMPANY_FOLDER, NOTICE_TITLE, PRODUCT, QUESTION_TITLE, Installer, InstallerTestCase,
                              check_installed)

BLACK = (0, 0, 0)
TARGET = "QvTarget"  # a folder on C: the test picks in the browser's tree


class Chooser(InstallerTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        harness.fresh_folder(cls.session.drive_c(TARGET))

    def setUp(self):
        self.d_drive = harness.fresh_folder(os.path.join(self.session.work, f"d-{self._testMethodName}"))
        self.session.map_drive("d", self.d_drive)
        self.addCleanup(self.session.map_drive, "d", None)
        self.installer = Installer(self.session, self.exe).start()
        self.addCleanup(self.installer.stop)

    def label_pixels(self):
        shot = self.session.screenshot()
        left, top, _, _ = self.installer.window.geometry()
        return shot.region(left + 8, top + 368, 232, 25)

    def install_and_finish(self):
        self.installer.click_install()
        self.installer.answer(NOTICE_TITLE)
        self.installer.answer(QUESTION_TITLE, key="n")
        self.assertEqual(self.installer.program.wait(60), 0)

    def test_cancel_keeps_the_proposal(self):
        before = self.label_pixels()
        browser = self.installer.open_browser()
        self.session.screenshot(os.path.join(self.session.work, "browser.png"))
        self.session.key("Escape")
        self.installer.wait_closed(browser)
        harness.wait_for(lambda: self.label_pixels() == before, 10, "the label to show the proposal again")
        self.install_and_finish()
        check_installed(self, os.path.join(self.d_drive, COMPANY_FOLDER, PRODUCT), common.EXE)

    def test_chosen_folder_with_the_product_name_is_where_it_installs(self):
        before = self.label_pixels()
        self.installer.choose_folder_on_c(TARGET)
        # Where the browser stood the screen is black until the window is drawn again.
        harness.wait_for(lambda: self.label_pixels() != before and BLACK not in self.label_pixels(), 10,
                         "the caption to change")
        self.session.screenshot(os.path.join(self.session.work, "chosen.png"))
        self.install_and_finish()
        check_installed(self, self.session.drive_c(TARGET, PRODUCT), common.EXE)
        self.assertFalse(os.path.exists(os.path.join(self.d_drive, COMPANY_FOLDER)))


if __name__ == "__main__":
    common.main()
