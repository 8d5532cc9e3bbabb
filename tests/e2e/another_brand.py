"""The installer built for another brand and product (brand 24, product 3), from an archive a
publisher packed with Python's zipfile, used as a user would: it proposes its own folder,
refuses while its product runs, installs the archive's files under their names, puts its
shortcut on the desktop, starts its product and ends with exit code 0."""
import os
import zipfile

import common
import harness
from installer_driver import NOTICE_TITLE, QUESTION_TITLE, Installer, InstallerTestCase, files_under, shortcut_target

PRODUCT = "Qunukal"
COMPANY_FOLDER = "Vortro工作室"
RUNNING_COPY_TITLE = PRODUCT + "<没有关闭>"


def publisher_files(exe):
    """{name: bytes} of the files in the archive the publisher handed over."""
    with zipfile.ZipFile(os.path.join(os.path.dirname(exe), "publisher.zip")) as z:
        return {i.filename: z.read(i) for i in z.infolist() if not i.is_dir()}


class AnotherBrand(InstallerTestCase):
    def test_installs_the_brands_product_as_a_user_would(self):
        s = self.session
        d_drive = harness.fresh_folder(os.path.join(s.work, "d"))
        s.map_drive("d", d_drive)
        self.addCleanup(s.map_drive, "d", None)

        # A running copy of the product keeps the installer from installing.
        copy = harness.copy_exe(self.exe, s.drive_c("elsewhere"))
        os.replace(copy, os.path.join(os.path.dirname(copy), PRODUCT + ".exe"))
        running = s.start(os.path.join(os.path.dirname(copy), PRODUCT + ".exe"))
        self.addCleanup(running.stop)
        s.wait_window(PRODUCT.lower() + ".exe", size=(250, 400), timeout=90)
        installer = Installer(s, self.exe)
        self.addCleanup(installer.stop)
        inst = installer.start()
        inst.click_install()
        inst.answer(RUNNING_COPY_TITLE)
        running.stop()

        inst.click_install()
        inst.answer(NOTICE_TITLE)
        inst.dialog(QUESTION_TITLE)
        inst.answer(QUESTION_TITLE, key="Return")  # Yes: start the product
        self.assertEqual(inst.program.wait(60), 0)

        folder = os.path.join(d_drive, COMPANY_FOLDER, PRODUCT)
        self.assertEqual(files_under(folder), publisher_files(common.EXE))
        target, _ = shortcut_target(os.path.join(s.desktop(), PRODUCT + ".lnk"))
        self.assertEqual(target.lower(), f"D:\\{COMPANY_FOLDER}\\{PRODUCT}\\{PRODUCT}.exe".lower())
        self.assertTrue(s.wait_window(PRODUCT + ".exe", timeout=60), "the product was not started")


if __name__ == "__main__":
    common.main()
