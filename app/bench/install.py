#!/usr/bin/env python3
"""Whole-installation benchmark: from the click on the install button to the completion
question, for each installer given with the archive it carries, round after round, the
installers taking turns. Prints each stage's median and share (archive copy, extraction,
shortcut, question; before them the notice's closing, up to the archive copy's creation) and
the installer's resident memory, idle and at its peak.

    install.py --work DIR [--rounds N] INSTALLER.exe=ARCHIVE.zip...

Run it in a wine prefix (WINEPREFIX) and a display (DISPLAY); install.sh sets both up."""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "win32", "bench"))
import startup  # noqa: E402  the screen reader and the loader choice

INSTALL_BUTTON = (125, 296)  # client point of the install button
COMPANY_FOLDER = "Tovrask软件"
PRODUCT = "Quorvane"
STAGES = ("notice", "copy", "extraction", "shortcut", "question")


def wait_for(predicate, timeout, what, pause=0.001):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise SystemExit(f"timed out waiting for {what}")
        time.sleep(pause)


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, timeout=30).stdout.split()


def message_boxes():
    """Mapped top-level windows of the installer other than its own window and wine's helpers."""
    found = []
    for wid in xdotool("search", "--onlyvisible", "--class", "installer.exe"):
        geometry = dict(line.split("=", 1) for line in
                        subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], capture_output=True,
                                       text=True, timeout=30).stdout.splitlines() if "=" in line)
        size = (int(geometry.get("WIDTH", 0)), int(geometry.get("HEIGHT", 0)))
        if size != (250, 400) and size[0] > 1 and size[1] > 1:
            found.append(wid)
    return found


def answer(box, key):
    xdotool("windowfocus", "--sync", box)
    xdotool("key", "--clearmodifiers", key)


def resident(pid, field):
    """A memory figure of a process's status (VmRSS, RssAnon, VmHWM) in MB."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return 0.0


def last_file_entry(archive):
    with zipfile.ZipFile(archive) as z:
        entry = [i for i in z.infolist() if not i.external_attr & 0x10][-1]
    raw = entry.filename.encode("cp437") if not entry.flag_bits & 0x800 else entry.filename.encode()
    return raw.decode("gbk").split("/"), entry.file_size


class Prefix:
    def __init__(self, work):
        self.prefix = os.environ["WINEPREFIX"]
        self.work = work
        users = os.path.join(self.prefix, "drive_c", "users")
        user = [n for n in os.listdir(users) if n.lower() != "public"][0]
        self.desktop = os.path.join(users, user, "Desktop")
        self.archive_copy = os.path.join(users, user, "Temp", "tool.zip")

    def fresh_drive_d(self, name):
        folder = os.path.join(self.work, name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        link = os.path.join(self.prefix, "dosdevices", "d:")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(folder, link)
        return os.path.join(folder, COMPANY_FOLDER, PRODUCT)


def one_installation(screen, prefix, exe, archive, round_):
    install_dir = prefix.fresh_drive_d(f"d-{round_}")
    shortcut = os.path.join(prefix.desktop, PRODUCT + ".lnk")
    for leftover in (shortcut, prefix.archive_copy):
        if os.path.exists(leftover):
            os.remove(leftover)
    last_parts, last_size = last_file_entry(archive)
    last = os.path.join(install_dir, *last_parts)
    process = subprocess.Popen([startup.loader(exe), exe], cwd=os.path.dirname(exe),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for(screen.row_is_page_blue, 60, "the first frame")
        time.sleep(0.5)
        idle = resident(process.pid, "VmRSS"), resident(process.pid, "RssAnon")
        xdotool("mousemove", "--sync", screen.left + INSTALL_BUTTON[0], startup.WINDOW_TOP + INSTALL_BUTTON[1])
        xdotool("click", 1)
        notice = wait_for(message_boxes, 60, "the notice", pause=0.02)[0]
        start = time.monotonic()
        answer(notice, "Return")
        marks = [start]
        wait_for(lambda: os.path.exists(prefix.archive_copy), 600, "the archive copy")
        marks.append(time.monotonic())
        wait_for(lambda: os.path.isdir(install_dir), 600, "the extraction to begin")
        marks.append(time.monotonic())
        wait_for(lambda: os.path.exists(last) and os.path.getsize(last) == last_size, 600, "the last file")
        marks.append(time.monotonic())
        wait_for(lambda: os.path.exists(shortcut), 600, "the shortcut")
        marks.append(time.monotonic())
        question = wait_for(message_boxes, 60, "the completion question", pause=0.005)[0]
        marks.append(time.monotonic())
        peak = resident(process.pid, "VmHWM")
        answer(question, "n")
        process.wait(60)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    shutil.rmtree(os.path.dirname(os.path.dirname(install_dir)), ignore_errors=True)
    return [b - a for a, b in zip(marks, marks[1:])], idle, peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("programs", nargs="+", help="INSTALLER.exe=ARCHIVE.zip")
    args = parser.parse_args()
    screen = startup.Screen()
    prefix = Prefix(os.path.abspath(args.work))
    programs = [tuple(os.path.abspath(p) for p in item.split("=", 1)) for item in args.programs]
    results = {exe: [] for exe, _ in programs}
    for round_ in range(args.rounds):
        for exe, archive in programs if round_ % 2 == 0 else programs[::-1]:
            print(f"round {round_ + 1}: {exe}", file=sys.stderr, flush=True)
            results[exe].append(one_installation(screen, prefix, exe, archive, round_))
    for exe, _ in programs:
        runs = results[exe]
        stages = [statistics.median(run[0][i] for run in runs) for i in range(len(STAGES))]
        total = statistics.median(sum(run[0]) for run in runs)
        shares = "  ".join(f"{name} {seconds * 1000:6.0f} ms ({seconds / sum(stages):4.0%})"
                           for name, seconds in zip(STAGES, stages))
        print(f"{exe}: {args.rounds} rounds | click to question median {total * 1000:6.0f} ms | {shares}"
              f" | resident idle {max(r[1][0] for r in runs):5.1f} MB ({max(r[1][1] for r in runs):5.1f} MB private),"
              f" peak {max(r[2] for r in runs):5.1f} MB")


if __name__ == "__main__":
    main()
