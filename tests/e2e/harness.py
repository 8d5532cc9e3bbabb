"""Drives the real installer under wine in a virtual display, as a user would.

Every wait is bounded, so a program that hangs fails its test instead of hanging the run.
"""
import errno
import os
import shutil
import signal
import subprocess
import time

# The loader of the programs under test: the 32-bit one runs the shipped PE32 installer (its
# prefix is a 64-bit one, which runs 32-bit programs beside 64-bit ones). common.main sets it.
WINE = "/usr/lib/wine/wine"
WINESERVER = "/usr/lib/wine/wineserver"
PREFIX_MAKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine-prefix.sh")
SCREEN = (1024, 768)


class Timeout(AssertionError):
    pass


def cannot_execute(loader):
    """Why this machine cannot run `loader` (a 32-bit loader on a kernel without IA-32 emulation
    fails with "Exec format error"), or None when it runs. A missing loader is an error."""
    try:
        subprocess.run([loader, "--version"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    except OSError as e:
        if e.errno != errno.ENOEXEC:
            raise
        return f"{loader}: {e.strerror}: this machine does not execute its code"
    return None


def wait_for(predicate, timeout, what):
    """Polls predicate until it gives a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Timeout(f"timed out after {timeout}s waiting for {what}")
        time.sleep(0.1)


class Display:
    """An Xvfb server of our own on a free display number."""

    def __init__(self, work):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "xvfb.log"), "w"))
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()


# The locale whose ANSI code page (936, GBK) the installer's texts are written in.
CHINESE_LOCALE = "zh_CN.UTF-8"


class Session:
    """One wine prefix and one display for a test file; programs are started inside it. Wine takes
    its ANSI code page from the locale: en_GB.UTF-8 gives 1252, ja_JP.UTF-8 932, ka_GE.UTF-8 65001."""

    def __init__(self, work, locale=CHINESE_LOCALE):
        self.work = os.path.abspath(work)
        os.makedirs(self.work, exist_ok=True)
        self.prefix = os.path.join(self.work, "prefix")
        self.display = Display(self.work)
        # wine links the user's shell folders (Desktop first) into HOME: HOME and the XDG
        # folders stay inside the test's folder, so nothing lands in the real home folder.
        home = os.path.join(self.work, "home")
        os.makedirs(home, exist_ok=True)
        self.env = dict(os.environ, WINEPREFIX=self.prefix, LC_ALL=locale, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d", DISPLAY=self.display.name,
                        HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
        self.env.pop("WAYLAND_DISPLAY", None)
        subprocess.run([PREFIX_MAKER, self.prefix], check=True, timeout=300)
        self.user = os.environ.get("USER") or "root"
        self.unlink_shell_folders()

    def unlink_shell_folders(self):
        """Real folders in place of links a prefix made before HOME was kept inside may hold."""
        users = self.drive_c("users")
        for user in os.listdir(users):
            for name in os.listdir(os.path.join(users, user)):
                path = os.path.join(users, user, name)
                if os.path.islink(path):
                    os.remove(path)
                    os.makedirs(path)

    # --- the prefix ---------------------------------------------------------------------
    def drive_c(self, *parts):
        return os.path.join(self.prefix, "drive_c", *parts)

    def user_dir(self, *parts):
        users = self.drive_c("users")
        names = [n for n in os.listdir(users) if n not in ("Public", "public")]
        return os.path.join(users, names[0], *parts)

    def desktop(self):
        return self.user_dir("Desktop")

    def temp_dir(self):
        """The folder GetTempPathA reports: the user's TEMP from the prefix's registry."""
        with open(os.path.join(self.prefix, "user.reg"), encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith('"TEMP"='):
                    return self.unix_path(line.split("=", 1)[1].strip().strip('"').replace("\\\\", "\\"))
        raise RuntimeError("the prefix has no TEMP")

    def unix_path(self, windows_path):
        """The Linux path of a C: path inside the prefix."""
        drive, rest = windows_path.split(":", 1)
        if drive.lower() != "c":
            raise ValueError(f"not on drive C: {windows_path}")
        return self.drive_c(*[p for p in rest.split("\\") if p])

    def map_drive(self, letter, folder):
        """Points drive `letter` at `folder`, or removes the drive when folder is None."""
        link = os.path.join(self.prefix, "dosdevices", f"{letter.lower()}:")
        if os.path.lexists(link):
            os.remove(link)
        if folder is not None:
            os.makedirs(folder, exist_ok=True)
            os.symlink(os.path.abspath(folder), link)

    # --- programs ----------------------------------------------------------------------
    def start(self, exe, *args, env=None):
        """Starts exe in the prefix; env adds to or replaces the session's variables for it."""
        return Program(self, exe, args, env)

    def xdotool(self, *args, check=True):
        r = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True,
                           timeout=30)
        if check and r.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(map(str, args))}: {r.stderr.strip()}")
        return r.stdout.strip()

    def windows(self, cls):
        """Visible top-level windows of a wine class, skipping wine's 1x1 helpers: [Window]."""
        out = self.xdotool("search", "--class", cls, check=False)
        found = []
        for wid in out.split():
            w = Window(self, wid)
            try:
                g = w.geometry()
            except RuntimeError:
                continue
            if g[2] > 1 and g[3] > 1 and w.mapped():
                found.append(w)
        return found

    def wait_window(self, cls, title=None, timeout=60, size=None):
        def find():
            for w in self.windows(cls):
                if title is not None and w.title() != title:
                    continue
                if size is not None and tuple(w.geometry()[2:]) != tuple(size):
                    continue
                return w
            return None
        return wait_for(find, timeout, f"a window of class {cls} titled {title!r}")

    # --- input and output --------------------------------------------------------------
    def move(self, x, y):
        """Moves the pointer; --sync returns once the server has it there, so a click or a key
        sent next reaches the program after the move."""
        self.xdotool("mousemove", "--sync", x, y)

    def click_at(self, x, y, button=1):
        self.move(x, y)
        self.xdotool("click", button)

    def button_down(self):
        """Holds the left button down where the pointer is."""
        self.xdotool("mousedown", 1)

    def button_up(self):
        self.xdotool("mouseup", 1)

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def type_text(self, text):
        self.xdotool("type", "--delay", 30, text)

    def screenshot(self, path=None):
        """The whole screen as a Shot; also saved as PNG when path is given."""
        raw = subprocess.run(["import", "-display", self.display.name, "-window", "root", "-depth", "8",
                              "rgb:-"], env=self.env, capture_output=True, timeout=60, check=True).stdout
        shot = Shot(raw, *SCREEN)
        if path:
            shot.save(path)
        return shot

    def wait_no_programs(self, timeout=60):
        """Waits until no program is left in the prefix (the wineserver ends with the last one)."""
        try:
            subprocess.run([WINESERVER, "-w"], env=self.env, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Timeout(f"a program was still running in the prefix after {timeout}s")

    def end_programs(self):
        """Ends every program running in the prefix, with its wineserver."""
        subprocess.run([WINESERVER, "-k"], env=self.env, timeout=60)

    def close(self):
        self.end_programs()
        self.display.close()


class Window:
    def __init__(self, session, wid):
        self.session = session
        self.wid = wid

    def geometry(self):
        """(left, top, width, height) on the screen."""
        out = self.session.xdotool("getwindowgeometry", "--shell", self.wid)
        v = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(v["X"]), int(v["Y"]), int(v["WIDTH"]), int(v["HEIGHT"])

    def mapped(self):
        r = subprocess.run(["xwininfo", "-id", self.wid], env=self.session.env, capture_output=True,
                           text=True, timeout=30)
        return "IsViewable" in r.stdout

    def title(self):
        return self.session.xdotool("getwindowname", self.wid, check=False)

    def point(self, x, y):
        """Screen coordinates of the window's client point (x, y)."""
        left, top, _, _ = self.geometry()
        return left + x, top + y

    def click(self, x, y):
        self.session.click_at(*self.point(x, y))

    def move_to(self, x, y):
        self.session.move(*self.point(x, y))

    def focus(self):
        self.session.xdotool("windowfocus", "--sync", self.wid, check=False)

    def capture(self):
        """The window's pixels as the screen shows them now."""
        left, top, width, height = self.geometry()
        return self.session.screenshot().region(left, top, width, height)

    def wait_drawn(self, timeout=30):
        """Waits until the window has been drawn: a freshly mapped window is black here."""
        return wait_for(lambda: any(p != (0, 0, 0) for p in self.capture()), timeout, "the window to be drawn")

    def press_and_wait_change(self, key, timeout=10):
        """Presses a key and waits until the window shows the change it makes."""
        before = self.capture()
        self.session.key(key)
        wait_for(lambda: self.capture() != before, timeout, f"{key} to change the window")


class Shot:
    def __init__(self, raw, width, height):
        self.raw, self.width, self.height = raw, width, height

    def pixel(self, x, y):
        o = 3 * (y * self.width + x)
        return tuple(self.raw[o:o + 3])

    def region(self, left, top, width, height):
        return [self.pixel(x, y) for y in range(top, top + height) for x in range(left, left + width)]

    def save(self, path):
        subprocess.run(["convert", "-size", f"{self.width}x{self.height}", "-depth", "8", "rgb:-", path],
                       input=self.raw, check=True, timeout=60)


class Program:
    def __init__(self, session, exe, args, env=None):
        self.session = session
        self.exe = exe
        self.log = open(os.path.join(session.work, os.path.basename(exe) + ".log"), "ab")
        self.log_start = self.log.tell()  # where this run's output begins
        self.proc = subprocess.Popen([WINE, exe, *args], env=dict(session.env, **(env or {})),
                                     stdout=self.log, stderr=self.log,
                                     cwd=os.path.dirname(exe) or None, start_new_session=True)

    def wait(self, timeout=60):
        """The exit code; wine gives a Windows exit code modulo 256."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Timeout(f"{self.exe} did not end within {timeout}s")

    def running(self):
        return self.proc.poll() is None

    def stop(self):
        if self.running():
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait(10)
        self.log.close()


def fresh_folder(path):
    """An empty folder at path, whatever an earlier run left there."""
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def copy_exe(exe, folder):
    """Copies the installer into folder (its own folder becomes its current directory)."""
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, os.path.basename(exe))
    shutil.copy2(exe, target)
    return target
