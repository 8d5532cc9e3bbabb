"""Whole installations, clicked and answered as a user would, with what they leave checked on
disk: files, attributes, times, the desktop shortcut, the started product, no archive copy."""
import os
import shutil
import subprocess
import time

import common
import harness
from installer_driver import (COMPANY_FOLDER, NOTICE_TITLE, PRODUCT, QUESTION_TITLE, RUNNING_COPY_TITLE,
                              RoadTestCase, archive_copies, check_installed, check_shortcut)


class InstallRoad(RoadTestCase):
    def assert_no_archive_copy(self, *drives):
        for folder in (self.session.temp_dir(), *drives):
            self.assertEqual(archive_copies(folder), [], f"an archive copy in {folder}")

    def test_installs_on_d_and_starts_the_product_on_yes(self):
        self.install("Return")  # Yes is the default button
        folder = os.path.join(self.d_drive, COMPANY_FOLDER, PRODUCT)
        check_installed(self, folder, common.EXE)
        check_shortcut(self, self.session, f"D:\\{COMPANY_FOLDER}\\{PRODUCT}")
        product = self.session.wait_window(PRODUCT + ".exe", timeout=60)
        self.assertTrue(product)
        self.assert_no_archive_copy(self.d_drive)

    def test_installs_on_c_without_drive_d_and_starts_nothing_on_no(self):
        self.session.map_drive("d", None)
        self.install("n")
        folder = self.session.drive_c(COMPANY_FOLDER, PRODUCT)
        check_installed(self, folder, common.EXE)
        check_shortcut(self, self.session, f"C:\\{COMPANY_FOLDER}\\{PRODUCT}")
        self.session.wait_no_programs(30)  # a started product would keep running
        self.assert_no_archive_copy(self.session.drive_c())

    def without_temp_folder(self):
        """The temporary-files folder is gone until the test ends: no file can be made there."""
        temp = self.session.temp_dir()
        shutil.rmtree(temp)
        self.addCleanup(os.makedirs, temp, exist_ok=True)

    def test_copy_goes_to_the_drive_root_when_temp_cannot_be_written(self):
        self.without_temp_folder()
        drive_copy = os.path.join(self.d_drive, "tool.zip")
        sizes = []
        self.install("n", at_question=lambda: sizes.append(os.path.getsize(drive_copy)))
        self.assertEqual(sizes, [os.path.getsize(os.path.join(os.path.dirname(common.EXE), "payload", "tool.zip"))])
        check_installed(self, os.path.join(self.d_drive, COMPANY_FOLDER, PRODUCT), common.EXE)
        self.assertFalse(os.path.exists(drive_copy), "the copy on the drive root stayed behind")

    def test_both_writes_failing_ends_after_the_message(self):
        self.without_temp_folder()
        # No file can be made in D:'s root: chattr's immutable folder stands in for a folder that
        # Windows would refuse to write (wine runs as root here).
        subprocess.run(["chattr", "+i", self.d_drive], check=True, timeout=30)
        self.addCleanup(subprocess.run, ["chattr", "-i", self.d_drive], timeout=30)
        inst = self.installer.start()
        inst.click_install()
        inst.answer(NOTICE_TITLE)
        inst.answer(NOTICE_TITLE, shot=self.shot("write-failed"))
        self.assertEqual(inst.program.wait(30), 0)
        self.assertFalse(os.path.exists(os.path.join(self.d_drive, COMPANY_FOLDER)))

    def test_running_copy_is_refused_and_nothing_is_written(self):
        other = harness.copy_exe(common.EXE, self.session.drive_c("elsewhere"))
        renamed = os.path.join(os.path.dirname(other), "QUORVANE.EXE")
        os.replace(other, renamed)
        running = self.session.start(renamed)
        self.addCleanup(running.stop)
        self.session.wait_window("quorvane.exe", size=(250, 400), timeout=90)
        inst = self.installer.start()
        inst.click_install()
        inst.answer(RUNNING_COPY_TITLE, shot=self.shot("running-copy"))
        inst.wait_window_handles_pointer()
        self.assertTrue(inst.program.running())
        self.assertFalse(inst.has_dialog(NOTICE_TITLE))
        self.assert_no_archive_copy(self.d_drive)
        self.assertFalse(os.path.exists(os.path.join(self.d_drive, COMPANY_FOLDER)))

    def test_failed_extraction_is_reported_and_not_completed(self):
        folder = os.path.join(self.d_drive, COMPANY_FOLDER, PRODUCT)
        os.makedirs(folder)
        flag = self.session.drive_c("held.flag")
        if os.path.exists(flag):
            os.remove(flag)
        holder = self.session.start(os.path.join(common.TOOLS, "hold_file.exe"),
                                    f"D:\\{COMPANY_FOLDER}\\{PRODUCT}\\{PRODUCT}.exe", "C:\\held.flag")
        self.addCleanup(holder.stop)
        harness.wait_for(lambda: os.path.exists(flag), 60, "the file to be held")
        inst = self.installer.start()
        inst.click_install()
        inst.answer(NOTICE_TITLE)
        box = inst.dialog(NOTICE_TITLE)
        self.session.screenshot(self.shot("failure"))
        self.assertFalse(inst.has_dialog(QUESTION_TITLE), "a failed extraction was completed")
        box.focus()
        self.session.key("Return")
        harness.wait_for(lambda: not inst.has_dialog(NOTICE_TITLE), 30, "the failure message to close")
        # The worker that showed the message has nothing left to show once it is answered: a
        # short quiet spell gives a wrong ending or a completion the time to appear.
        time.sleep(1)
        self.assertTrue(inst.program.running(), "the window should stay for another try")
        self.assertFalse(os.path.exists(os.path.join(self.session.desktop(), PRODUCT + ".lnk")), "shortcut made")
        self.assert_no_archive_copy(self.d_drive)
        inst.window.click(236, 20)  # the close cross
        self.assertEqual(inst.program.wait(30), 0)


if __name__ == "__main__":
    common.main()
