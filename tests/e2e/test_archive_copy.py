"""The archive copy is the installer's own: a new file under a free name beside the user's files
of that name, never written through a link of its name, gone however the installer ends, and
one for each of two installers that run at once."""
import os
import shutil
import zipfile

import common
import harness
from installer_driver import (COMPANY_FOLDER, NOTICE_TITLE, PRODUCT, QUESTION_TITLE, Installer, RoadTestCase,
                              archive_copies, check_installed)

MINE = b"the user's own tool.zip, not an archive at all"


def read(path):
    with open(path, "rb") as f:
        return f.read()


class ArchiveCopy(RoadTestCase):
    def built(self, kind):
        """The installer of this build that carries another archive: "large" or "brand"."""
        return os.path.join(os.path.dirname(os.path.abspath(common.EXE)), kind, "installer.exe")

    def start_large(self):
        """The installer carrying the large archive, which extracts for seconds."""
        inst = Installer(self.session, harness.copy_exe(self.built("large"), self.session.drive_c("setup-large")))
        self.addCleanup(inst.stop)
        return inst.start()

    def wait_extracting(self, folder):
        harness.wait_for(lambda: sum(len(files) for _, _, files in os.walk(folder)) >= 200, 120,
                         "the extraction to be under way")

    def test_files_named_like_the_copy_stay_as_they_were(self):
        temp = self.session.temp_dir()
        users = [os.path.join(temp, "tool.zip"), os.path.join(self.d_drive, "tool.zip")]
        for path in users:
            with open(path, "wb") as f:
                f.write(MINE)
        during = []
        self.install("n", at_question=lambda: during.extend(archive_copies(temp)))
        self.assertEqual(during, ["tool-2.zip", "tool.zip"], "the copy is not under the next free name")
        for path in users:
            self.assertEqual(read(path), MINE, f"{path} was changed or removed")
        self.assertEqual(archive_copies(temp), ["tool.zip"])
        self.assertEqual(archive_copies(self.d_drive), ["tool.zip"])
        check_installed(self, os.path.join(self.d_drive, COMPANY_FOLDER, PRODUCT), common.EXE)

    def test_a_link_named_like_the_copy_leaves_its_target_alone(self):
        target = self.session.user_dir("Documents", "precious.txt")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(MINE)
        link = os.path.join(self.session.temp_dir(), "tool.zip")
        os.symlink(target, link)
        self.install("n")
        self.assertEqual(read(target), MINE, "the copy was written through the link")
        self.assertEqual(os.readlink(link), target)
        self.assertEqual(archive_copies(self.session.temp_dir()), ["tool.zip"])
        check_installed(self, os.path.join(self.d_drive, COMPANY_FOLDER, PRODUCT), common.EXE)

    def test_no_copy_is_left_when_the_installer_ends_mid_extraction(self):
        temp = self.session.temp_dir()
        for ending in ("alt+F4", "kill"):
            with self.subTest(ending=ending):
                shutil.rmtree(os.path.join(self.d_drive, COMPANY_FOLDER), ignore_errors=True)
                inst = self.start_large()
                inst.click_install()
                inst.answer(NOTICE_TITLE)
                self.wait_extracting(os.path.join(self.d_drive, COMPANY_FOLDER, PRODUCT))
                self.assertEqual(archive_copies(temp), ["tool.zip"])
                if ending == "kill":
                    inst.program.stop()
                else:
                    inst.window.focus()
                    inst.window.click(240, 150)
                    self.session.key("alt+F4")
                    self.assertEqual(inst.program.wait(60), 0)
                self.assertFalse(inst.has_dialog(QUESTION_TITLE))
                harness.wait_for(lambda: not archive_copies(temp), 30, f"the copy to go after {ending}")

    def test_two_installers_at_once_each_use_their_own_copy_and_complete(self):
        temp = self.session.temp_dir()
        first = self.start_large()
        first.click_install()
        first.answer(NOTICE_TITLE)
        self.wait_extracting(os.path.join(self.d_drive, COMPANY_FOLDER, PRODUCT))
        # Another brand's installer, under a name of its own so that its windows are told apart;
        # it opens on top of the first one.
        setup = os.path.join(self.session.drive_c("setup-brand"), "setup2.exe")
        os.makedirs(os.path.dirname(setup), exist_ok=True)
        shutil.copy2(self.built("brand"), setup)
        second = Installer(self.session, setup)
        self.addCleanup(second.stop)
        second.start()
        second.click_install()
        second.answer(NOTICE_TITLE)
        second.dialog(QUESTION_TITLE, timeout=120)
        self.assertEqual(archive_copies(temp), ["tool-2.zip", "tool.zip"])
        second.answer(QUESTION_TITLE, key="n")
        self.assertEqual(second.program.wait(60), 0)
        first.dialog(QUESTION_TITLE, timeout=300)
        first.answer(QUESTION_TITLE, key="n")
        self.assertEqual(first.program.wait(60), 0)
        self.assertEqual(archive_copies(temp), [])
        large = os.path.join(os.path.dirname(os.path.abspath(common.EXE)), "payload", "large.zip")
        with zipfile.ZipFile(large) as z:
            expected = {i.filename: i.file_size for i in z.infolist() if not i.is_dir()}
        folder = os.path.join(self.d_drive, COMPANY_FOLDER, PRODUCT)
        self.assertEqual({name: os.path.getsize(os.path.join(folder, name)) for name in expected}, expected)
        self.assertTrue(os.path.isfile(os.path.join(self.d_drive, "Vortro工作室", "Qunukal", "Qunukal.exe")))

if __name__ == "__main__":
    common.main()
