"""Whole installations into a D:\\Tovrask软件\\Quorvane that another user made beforehand, holding
links to a folder outside it (made on the Linux side; wine shows them as Windows shows junctions
and symbolic links): a folder link stops the installation with its own message, file links and a
link under the shortcut's name on the desktop are replaced by new files. The folder the links
lead to stays as it was."""
import os

import common
import harness
from installer_driver import (COMPANY_FOLDER, NOTICE_TITLE, PRODUCT, QUESTION_TITLE, Installer, InstallerTestCase,
                              box_text, check_installed, shortcut_target, snapshot)

LINK_ON_THE_WAY = ("安装失败！安装位置中有指向其他位置的链接，文件会被写到别处。\r\n"
                   "请选择其他安装位置后，再点击安装重试。")


class InstallOverLinks(InstallerTestCase):
    def setUp(self):
        s = self.session
        self.d_drive = harness.fresh_folder(os.path.join(s.work, f"d-{self._testMethodName}"))
        s.map_drive("d", self.d_drive)
        self.addCleanup(s.map_drive, "d", None)
        self.product_dir = os.path.join(self.d_drive, COMPANY_FOLDER, PRODUCT)
        os.makedirs(self.product_dir)
        # Outside the install folder, on the same file system (a hard link needs that).
        self.elsewhere = harness.fresh_folder(os.path.join(s.work, f"elsewhere-{self._testMethodName}"))
        for name in ("keep.bin", "other.exe", "other.dll", "other.lnk"):
            with open(os.path.join(self.elsewhere, name), "wb") as f:
                f.write(f"another user's {name}".encode())
        self.shortcut = os.path.join(s.desktop(), PRODUCT + ".lnk")
        os.makedirs(s.desktop(), exist_ok=True)
        if os.path.lexists(self.shortcut):
            os.remove(self.shortcut)
        self.installer = Installer(s, self.exe)
        self.addCleanup(self.installer.stop)

    def other(self, name):
        return os.path.join(self.elsewhere, name)

    def box_text(self, title):
        text = box_text(self.session, title)
        self.assertIsNotNone(text, f"no box titled {title}")
        return text

    def install_until_the_outcome(self):
        """Clicks install, answers the notice, and gives the title of the box that ends the
        extraction: the completion question or a failure message."""
        inst = self.installer.start()
        inst.click_install()
        inst.answer(NOTICE_TITLE)
        return harness.wait_for(lambda: next((t for t in (QUESTION_TITLE, NOTICE_TITLE) if inst.has_dialog(t)), None),
                                120, "the completion question or a failure message")

    def install_without_starting(self):
        self.assertEqual(self.install_until_the_outcome(), QUESTION_TITLE)
        self.installer.answer(QUESTION_TITLE, key="n")
        self.assertEqual(self.installer.program.wait(60), 0)

    def test_folder_link_at_an_entrys_folder_stops_with_its_message(self):
        before = snapshot(self.elsewhere)
        os.symlink(self.elsewhere, os.path.join(self.product_dir, "themes"))
        self.assertEqual(self.install_until_the_outcome(), NOTICE_TITLE, "the installation was completed")
        self.session.screenshot(os.path.join(self.session.work, f"{self._testMethodName}-failure.png"))
        self.assertEqual(self.box_text(NOTICE_TITLE), LINK_ON_THE_WAY)
        self.installer.answer(NOTICE_TITLE)
        self.assertTrue(self.installer.program.running(), "the window should stay for another folder")
        self.assertEqual(snapshot(self.elsewhere), before, "written through the folder link")
        self.assertFalse(os.path.lexists(self.shortcut), "shortcut made")

    def test_file_links_are_replaced_and_the_installation_completes(self):
        symbolic = os.path.join(self.product_dir, PRODUCT + ".exe")
        os.symlink(self.other("other.exe"), symbolic)
        hard = os.path.join(self.product_dir, PRODUCT + "Sync.dll")
        os.link(self.other("other.dll"), hard)
        before = snapshot(self.elsewhere)
        self.install_without_starting()
        self.assertEqual(snapshot(self.elsewhere), before, "written through a file link")
        self.assertFalse(os.path.islink(symbolic), "the symbolic link is still there")
        self.assertEqual(os.stat(hard).st_nlink, 1, "the hard link is still there")
        check_installed(self, self.product_dir, common.EXE)

    def test_link_under_the_shortcuts_name_is_replaced_by_a_shortcut(self):
        os.symlink(self.other("other.lnk"), self.shortcut)
        before = snapshot(self.elsewhere)
        self.install_without_starting()
        self.assertEqual(snapshot(self.elsewhere), before, "written through the link on the desktop")
        self.assertFalse(os.path.islink(self.shortcut), "the link is still on the desktop")
        target, show = shortcut_target(self.shortcut)
        self.assertEqual(target.lower(), f"D:\\{COMPANY_FOLDER}\\{PRODUCT}\\{PRODUCT}.exe".lower())
        self.assertEqual(show, 5)


if __name__ == "__main__":
    common.main()
