"""The installer as a user meets it: its window, its message boxes, what it leaves on disk."""
import calendar
import os
import re
import shutil
import struct
import subprocess
import unittest
import zipfile

import common
import harness
import toolkit_cursor

CLASS = "installer.exe"
WINDOW_SIZE = (250, 400)
# Client points of the main page's controls (the page's border moves them one pixel in).
INSTALL_BUTTON = (125, 296)
INSTALL_DIR_LABEL = (60, 380)
CLOSE_CROSS = (236, 20)
PAGE_BLUE = (0x16, 0x83, 0xC4)
PAGE_POINT = (240, 150)  # a point of the main page that no control covers

NOTICE_TITLE = "信息："
QUESTION_TITLE = "温馨提示："
RUNNING_COPY_TITLE = "Quorvane<没有关闭>"
BROWSER_TITLE = "选择文件夹"
COMPANY_FOLDER = "Tovrask软件"
PRODUCT = "Quorvane"


class InstallerTestCase(unittest.TestCase):
    """One wine prefix and display for a test file, the installer copied into C:\\setup."""

    @classmethod
    def setUpClass(cls):
        cls.session = harness.Session(common.WORK)
        cls.exe = harness.copy_exe(common.EXE, cls.session.drive_c("setup"))

    @classmethod
    def tearDownClass(cls):
        cls.session.close()


class RoadTestCase(InstallerTestCase):
    """Each test starts from a drive D: of its own, no product folder on C:, and no archive copy
    in the temporary-files folder or shortcut on the desktop."""

    def setUp(self):
        s = self.session
        self.d_drive = harness.fresh_folder(os.path.join(s.work, f"d-{self._testMethodName}"))
        s.map_drive("d", self.d_drive)
        self.addCleanup(s.map_drive, "d", None)
        shutil.rmtree(s.drive_c(COMPANY_FOLDER), ignore_errors=True)
        for folder in (s.temp_dir(), s.desktop()):
            os.makedirs(folder, exist_ok=True)
        for leftover in [os.path.join(s.temp_dir(), n) for n in os.listdir(s.temp_dir())] + [
                os.path.join(s.desktop(), PRODUCT + ".lnk")]:
            if os.path.islink(leftover) or os.path.isfile(leftover):
                os.remove(leftover)
            elif os.path.isdir(leftover):
                shutil.rmtree(leftover)
        self.installer = Installer(s, self.exe)
        self.addCleanup(self.installer.stop)

    def shot(self, name):
        return os.path.join(self.session.work, f"{self._testMethodName}-{name}.png")

    def install(self, answer_key, at_question=None, start=True):
        """A whole installation: install, notice, the completion question answered with a key;
        in the installer started already when `start` is false."""
        inst = self.installer.start() if start else self.installer
        inst.click_install()
        inst.answer(NOTICE_TITLE, shot=self.shot("notice"))
        inst.dialog(QUESTION_TITLE)
        if at_question:
            at_question()
        inst.answer(QUESTION_TITLE, key=answer_key, shot=self.shot("question"))
        self.assertEqual(inst.program.wait(60), 0)


class Installer:
    def __init__(self, session, exe):
        self.session = session
        self.exe = exe
        self.cls = os.path.basename(exe).lower()  # wine names the window class after the file
        self.program = None
        self.window = None

    def start(self, env=None):
        self.program = self.session.start(self.exe, env=env)
        self.window = self.session.wait_window(self.cls, size=WINDOW_SIZE, timeout=90)
        self.wait_first_paint()
        return self

    def wait_first_paint(self):
        harness.wait_for(lambda: self.client_pixel(self.session.screenshot(), *PAGE_POINT) == PAGE_BLUE, 30,
                         "the page's first paint")

    def stop(self):
        if self.program:
            self.program.stop()

    def click_install(self):
        self.window.click(*INSTALL_BUTTON)

    def dialog(self, title, timeout=60):
        return self.session.wait_window(self.cls, title=title, timeout=timeout)

    def answer(self, title, key="Return", timeout=60, shot=None):
        """Waits for the message box with `title` and answers it with a key press."""
        box = self.dialog(title, timeout)
        box.wait_drawn()
        if shot:
            self.session.screenshot(shot)
        box.focus()
        self.session.key(key)
        harness.wait_for(lambda: not any(w.wid == box.wid for w in self.session.windows(self.cls)), 30,
                         f"the box {title!r} to close")

    def wait_window_handles_pointer(self):
        """Waits until the window's thread handles the pointer: moved from the page onto the
        directory label, the pointer turns into the hand only once the window handled the move.
        Stops waiting as well when the program ended or opened another window, for the caller to
        check; anything the program did before handling the move is done by then."""
        display = self.session.display.name
        self.window.move_to(*PAGE_POINT)
        page = toolkit_cursor.steady_cursor(display, toolkit_cursor.current_cursor(display))
        self.window.move_to(*INSTALL_DIR_LABEL)
        harness.wait_for(lambda: not self.program.running() or len(self.session.windows(self.cls)) != 1
                         or toolkit_cursor.current_cursor(display) != page, 30, "the window to handle the pointer")

    def open_browser(self, title=BROWSER_TITLE):
        """Opens the folder browser with a press on the install-directory label; wine titles it in
        the locale's language."""
        self.window.click(*INSTALL_DIR_LABEL)
        browser = self.dialog(title, timeout=60)
        browser.wait_drawn()
        browser.focus()
        return browser

    def choose_folder_on_c(self, name):
        """Chooses the folder `name` of C: in the folder browser, by keyboard: Desktop > My Computer
        (last item) > C: (first drive) > the folder, found by typing its first letters."""
        browser = self.open_browser()
        for key in ("End", "Right", "Down", "Right"):
            browser.press_and_wait_change(key)
        before_typing = browser.capture()
        self.session.type_text(name[:3].split(" ")[0])
        harness.wait_for(lambda: browser.capture() != before_typing, 10, "the typed name to select the folder")
        self.session.key("Return")
        self.wait_closed(browser)

    def wait_closed(self, box):
        """Waits until the dialog `box` is gone."""
        harness.wait_for(lambda: not any(w.wid == box.wid for w in self.session.windows(self.cls)), 30,
                         "the dialog to close")

    def has_dialog(self, title):
        return any(w.title() == title for w in self.session.windows(self.cls))

    def client_pixel(self, shot, x, y):
        left, top, _, _ = self.window.geometry()
        return shot.pixel(left + x, top + y)


def box_text(session, title):
    """The text of the message box titled `title`, as the box holds it in UTF-16; None when there
    is no such box."""
    r = subprocess.run([harness.WINE, os.path.join(common.TOOLS, "box_text.exe"), title], env=session.env,
                       capture_output=True, timeout=60)
    return r.stdout.decode("utf-8") if r.returncode == 0 else None


def payload_entries(exe):
    """(name, is_dir, size, crc, dos_time) of each entry of the archive this installer carries."""
    path = os.path.join(os.path.dirname(exe), "payload", "tool.zip")
    entries = []
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            raw = info.filename.encode("cp437") if not info.flag_bits & 0x800 else info.filename.encode()
            name = raw.decode("gbk")
            entries.append((name.rstrip("/"), bool(info.external_attr & 0x10), info.file_size, info.CRC,
                            info.date_time, z.read(info) if not info.external_attr & 0x10 else None))
    return entries


def dos_attributes(path):
    """The DOS attribute bits wine keeps for a file (read-only from the write bits)."""
    bits = 0
    try:
        value = os.getxattr(path, "user.DOSATTRIB").decode(errors="replace").strip("\0")
        bits = int(value.split(",")[0], 0) if value.startswith("0x") else 0
    except OSError:
        pass
    if not os.stat(path).st_mode & 0o200:
        bits |= 0x01
    return bits


def check_installed(test, folder, exe):
    """The payload's files and folders under `folder`, with their bytes, normal attributes and
    their DOS times taken as UTC."""
    entries = payload_entries(exe)
    test.assertTrue(os.path.isdir(folder), f"{folder} was not created")
    expected = {name for name, *_ in entries}
    found = set()
    for root, dirs, files in os.walk(folder):
        for n in dirs + files:
            found.add(os.path.relpath(os.path.join(root, n), folder).replace(os.sep, "\\"))
    test.assertEqual(found, {e.replace("/", "\\") for e in expected})
    top = [n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n))]
    test.assertEqual(len(top), 7)
    test.assertIn(PRODUCT + ".exe", top)
    for name, is_dir, size, crc, date_time, data in entries:
        path = os.path.join(folder, *name.split("/"))
        if is_dir:
            test.assertTrue(os.path.isdir(path), name)
            continue
        with open(path, "rb") as f:
            test.assertEqual(f.read(), data, f"{name} differs from its entry")
        test.assertEqual(dos_attributes(path) & 0x07, 0, f"{name} is not normal")
        expected_time = calendar.timegm(date_time + (0, 0, 0))
        test.assertEqual(int(os.stat(path).st_mtime), expected_time, f"{name} time")


def archive_copies(folder):
    """The installer's archive copies in a folder: tool.zip and the numbered tool-N.zip."""
    if not os.path.isdir(folder):
        return []
    return sorted(n for n in os.listdir(folder) if re.fullmatch(r"tool(-\d+)?\.zip", n))


def check_shortcut(test, session, windows_dir):
    """The desktop shortcut starts the product in windows_dir, in a normal window."""
    link = os.path.join(session.desktop(), PRODUCT + ".lnk")
    test.assertTrue(os.path.isfile(link), "no shortcut on the desktop")
    target, show = shortcut_target(link)
    test.assertEqual(target.lower(), (windows_dir + "\\" + PRODUCT + ".exe").lower())
    test.assertEqual(show, 5)
    test.assertEqual(shortcut_working_directory(link).lower(), windows_dir.lower())


def snapshot(folder):
    """{relative name: bytes, or None for a folder} of everything below folder."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, folder)
            if os.path.isdir(path):
                found[relative] = None
            else:
                with open(path, "rb") as f:
                    found[relative] = f.read()
    return found


def files_under(folder):
    """{relative name with "/": bytes} of every file under folder."""
    found = {}
    for root, _, names in os.walk(folder):
        for n in names:
            path = os.path.join(root, n)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder).replace(os.sep, "/")] = f.read()
    return found


def shortcut_target(path):
    """Target path and show command of a shell link file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x4c\0\0\0":
        raise ValueError("not a shell link")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    show = struct.unpack_from("<I", data, 0x3C)[0]
    at = 0x4C
    if flags & 0x1:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = None
    if flags & 0x2:
        info = at
        header = struct.unpack_from("<IIIIIII", data, info)
        local_base = header[4]
        end = data.index(b"\0", info + local_base)
        target = data[info + local_base:end].decode("gbk")
        suffix_at = info + header[6]
        suffix = data[suffix_at:data.index(b"\0", suffix_at)].decode("gbk")
        target += suffix
    return target, show


def shortcut_working_directory(path):
    """The working directory a shell link file names, or None: the third of the strings that
    follow the link's header, item list and location."""
    with open(path, "rb") as f:
        data = f.read()
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & 0x1:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if flags & 0x2:
        at += struct.unpack_from("<I", data, at)[0]
    unicode = flags & 0x80
    for bit in (0x4, 0x8, 0x10):  # name, relative path, working directory
        if not flags & bit:
            continue
        count = struct.unpack_from("<H", data, at)[0]
        size = count * (2 if unicode else 1)
        text = data[at + 2:at + 2 + size].decode("utf-16-le" if unicode else "gbk")
        at += 2 + size
        if bit == 0x10:
            return text.rstrip("\0")  # wine counts the terminating zero too
    return None
