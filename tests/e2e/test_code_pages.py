"""A whole installation under ANSI code pages other than GBK's, driven as a user would: 1252
(en_GB), 932 (ja_JP) and 65001 (ka_GE: Georgian has no ANSI code page, and wine takes UTF-8 for
it). The window shows the same pixels as under the Chinese locale, its title and the boxes' texts
read back in UTF-16 as the Chinese originals, the folders and files are on disk under their true
names, the product starts, and so does the desktop shortcut. Under 1252 the user's
temporary-files and desktop folders also have Korean names, which GBK cannot hold: the archive
copy and the shortcut land in them, and a folder chosen inside them is refused."""
import os
import subprocess
import unittest

import common
import harness
from installer_driver import (COMPANY_FOLDER, NOTICE_TITLE, PRODUCT, QUESTION_TITLE, Installer, archive_copies,
                              box_text, check_installed, shortcut_working_directory)

WINDOW_TITLE = "安装程序"
NOTICE_TEXT = ("由于系列正版软件都作了加壳加密处理\r\n如果部分杀毒软件提示警告，请允许即可！\r\n\r\n"
               "软件干净无毒无木马~~支持正版 谢谢大家\r\n"
               "软件安装好后，建议把安装的软件目录加入杀毒软件信任，再运行软件，以免影响部分功能使用。\r\n"
               "可以阅读软件安装说明")
QUESTION_TEXT = "安装完成！\r\n点<是>将启动软件\r\n点<否>不启动,可以在桌面启动软件"
REFUSED_FOLDER_TEXT = "无法安装到此文件夹！文件夹的路径中有安装程序无法使用的字符。\r\n请选择其他安装位置。"
INSTALL_DIR = f"D:\\{COMPANY_FOLDER}\\{PRODUCT}"
# Korean names, which GBK cannot hold, for the user's folders.
TEMP_OUTSIDE_GBK = "임시"
DESKTOP_OUTSIDE_GBK = "바탕 화면"
TARGET = "QvTarget"  # a folder on that desktop, picked in the browser by its first letters
ENGLISH_BROWSER_TITLE = "Browse for Folder"  # wine's folder browser in English


def registry_file(path, keys):
    """Writes a registry file for `reg import`: {key: {name: value}}, a value a str (REG_SZ) or a
    list of str (REG_MULTI_SZ)."""
    lines = ["Windows Registry Editor Version 5.00", ""]
    for key, values in keys.items():
        lines.append(f"[{key}]")
        for name, value in values.items():
            if isinstance(value, list):
                data = ("\0".join(value) + "\0\0").encode("utf-16-le")
                lines.append(f'"{name}"=hex(7):' + ",".join(f"{b:02x}" for b in data))
            else:
                lines.append(f'"{name}"="' + value.replace("\\", "\\\\") + '"')
        lines.append("")
    with open(path, "wb") as f:
        f.write(b"\xff\xfe" + "\r\n".join(lines).encode("utf-16-le"))


def windows_path(linux_path):
    return "Z:" + linux_path.replace("/", "\\")


class CodePages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tools = common.TOOLS
        cls.reference = cls.window_pixels_under(harness.CHINESE_LOCALE)

    @classmethod
    def window_pixels_under(cls, locale):
        """The installer's window as it first shows under `locale`, once it stops changing."""
        session = harness.Session(os.path.join(common.WORK, locale), locale)
        try:
            session.map_drive("d", harness.fresh_folder(os.path.join(session.work, "d")))
            installer = Installer(session, harness.copy_exe(common.EXE, session.drive_c("setup"))).start()
            pixels = steady_pixels(installer.window)
            session.screenshot(os.path.join(session.work, "window.png"))
            installer.stop()
            return pixels
        finally:
            session.close()

    def test_ansi_1252_english(self):
        self.install_under("en_GB.UTF-8", user_folders_outside_gbk=True)

    def test_ansi_932_japanese(self):
        self.install_under("ja_JP.UTF-8")

    def test_ansi_65001_utf8(self):
        self.install_under("ka_GE.UTF-8")

    # --- one installation ------------------------------------------------------------------
    def install_under(self, locale, user_folders_outside_gbk=False):
        s = harness.Session(os.path.join(common.WORK, locale), locale)
        self.addCleanup(s.close)
        self.session = s
        temp, desktop = self.set_up_prefix(user_folders_outside_gbk)
        d_drive = harness.fresh_folder(os.path.join(s.work, "d"))
        s.map_drive("d", d_drive)
        installer = Installer(s, harness.copy_exe(common.EXE, s.drive_c("setup"))).start()
        self.addCleanup(installer.stop)

        self.assertEqual(installer.window.title(), WINDOW_TITLE)
        self.assert_window_as_under_chinese(installer)
        if user_folders_outside_gbk:
            self.assert_folder_outside_gbk_is_refused(installer)

        installer.click_install()
        self.assert_box(installer, NOTICE_TITLE, NOTICE_TEXT, "notice")
        installer.answer(NOTICE_TITLE)
        installer.dialog(QUESTION_TITLE, timeout=120)
        self.assert_box(installer, QUESTION_TITLE, QUESTION_TEXT, "question")
        folder = os.path.join(d_drive, COMPANY_FOLDER, PRODUCT)
        check_installed(self, folder, common.EXE)
        self.assertEqual(archive_copies(temp), ["tool.zip"], f"the archive copy is not in {temp}")
        # The product is swapped for a program that says how it was started, before Yes.
        product = os.path.join(folder, PRODUCT + ".exe")
        reporter = os.path.join(self.tools, "report_start.exe")
        with open(reporter, "rb") as source, open(product, "wb") as target:
            target.write(source.read())
        installer.answer(QUESTION_TITLE, key="Return")
        self.assertEqual(installer.program.wait(60), 0)

        self.assertEqual(self.started_report(product), (f'"{INSTALL_DIR}\\{PRODUCT}.exe"', INSTALL_DIR))
        self.assertEqual(archive_copies(temp), [], "the archive copy stayed behind")
        self.assert_shortcut_starts_the_product(desktop, product)

    def set_up_prefix(self, user_folders_outside_gbk):
        """The prefix's registry: the UI fonts linked to a Chinese font, as Windows links its own,
        so that the boxes show their texts on the screenshots; and, when asked, the user's
        temporary-files and desktop folders under Korean names. Gives those two folders."""
        s = self.session
        fonts = {face: ["wqy-microhei.ttc,WenQuanYi Micro Hei"]
                 for face in ("Tahoma", "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif")}
        keys = {r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink": fonts}
        temp, desktop = s.temp_dir(), s.desktop()
        if user_folders_outside_gbk:
            temp, desktop = s.user_dir(TEMP_OUTSIDE_GBK), s.user_dir(DESKTOP_OUTSIDE_GBK)
            user = os.path.basename(s.user_dir())
            keys[r"HKEY_CURRENT_USER\Environment"] = {
                "TEMP": f"C:\\users\\{user}\\{TEMP_OUTSIDE_GBK}", "TMP": f"C:\\users\\{user}\\{TEMP_OUTSIDE_GBK}"}
            keys[r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"] = {
                "Desktop": f"C:\\users\\{user}\\{DESKTOP_OUTSIDE_GBK}"}
            os.makedirs(os.path.join(desktop, TARGET), exist_ok=True)
        os.makedirs(temp, exist_ok=True)
        os.makedirs(desktop, exist_ok=True)
        registry = os.path.join(s.work, "prefix.reg")
        registry_file(registry, keys)
        subprocess.run([harness.WINE, "reg", "import", windows_path(registry)], env=s.env, check=True,
                       capture_output=True, timeout=120)
        return temp, desktop

    def assert_window_as_under_chinese(self, installer):
        pixels = steady_pixels(installer.window)
        self.session.screenshot(os.path.join(self.session.work, "window.png"))
        differing = sum(a != b for a, b in zip(pixels, self.reference))
        self.assertEqual(differing, 0, "pixels of the window differ from those under the Chinese locale")

    def assert_box(self, installer, title, text, shot):
        box = installer.dialog(title)
        box.wait_drawn()
        self.session.screenshot(os.path.join(self.session.work, shot + ".png"))
        self.assertEqual(box_text(self.session, title), text)

    def assert_folder_outside_gbk_is_refused(self, installer):
        """A folder on the Korean-named desktop, picked in the browser: refused with a message,
        the proposal stays."""
        before = installer.window.capture()
        browser = installer.open_browser(title=ENGLISH_BROWSER_TITLE)
        shown = browser.capture()
        self.session.type_text(TARGET[:3])
        harness.wait_for(lambda: browser.capture() != shown, 10, "the typed name to select the folder")
        self.session.key("Return")
        self.assert_box(installer, NOTICE_TITLE, REFUSED_FOLDER_TEXT, "refused-folder")
        installer.answer(NOTICE_TITLE)
        harness.wait_for(lambda: installer.window.capture() == before, 10, "the window to show the proposal again")

    def started_report(self, program):
        """(command line, current folder) that the reporter standing at `program` wrote once started."""
        report = program + ".started"
        harness.wait_for(lambda: os.path.exists(report), 60, f"{program} to start")
        with open(report, encoding="utf-8") as f:
            lines = f.read().split("\n")
        os.remove(report)
        return lines[0], lines[1]

    def assert_shortcut_starts_the_product(self, desktop, product):
        """The shortcut, opened through the shell as from the desktop, starts the product in its
        folder."""
        link = os.path.join(desktop, PRODUCT + ".lnk")
        self.assertTrue(os.path.isfile(link), f"no shortcut in {desktop}")
        self.assertEqual(shortcut_working_directory(link), INSTALL_DIR)
        # As the desktop opens it: by its path on C: (wine's shell finds no link by its Z: path).
        on_c = "C:\\" + os.path.relpath(link, self.session.drive_c()).replace("/", "\\")
        opener = self.session.start("start", on_c)
        self.addCleanup(opener.stop)
        command_line, folder = self.started_report(product)
        self.assertIn(f"{INSTALL_DIR}\\{PRODUCT}.exe", command_line)
        self.assertEqual(folder, INSTALL_DIR)


def steady_pixels(window):
    """The window's pixels once two captures in a row are the same."""
    last = [None]

    def settled():
        now = window.capture()
        same = now == last[0]
        last[0] = now
        return now if same else None
    return harness.wait_for(settled, 30, "the window to stop changing")


if __name__ == "__main__":
    common.main()
