"""extract.exe under wine on damaged and hostile archives, each made at test time, with drive X:
mapped to a sandbox folder of its own: what it prints, its exit code, and that nothing lands
outside the target; and over targets that hold links to a folder outside the sandbox, made on
the Linux side (wine 8 makes none itself).

extract.exe is the one built beside the installer that --exe names.
"""
import os
import subprocess
import unittest

import common
import harness
import hostile_archives as make
from installer_driver import snapshot

COMPLETE, INCOMPLETE = "complete", "incomplete"
# (maker, the result line's value, whether anything may be written into the target)
CASES = {
    "intact": (make.intact, 1, COMPLETE, True),
    "cut_after_first_file": (make.cut_after_first_file, 0, INCOMPLETE, False),
    "declares_fewer_than_it_holds": (make.declares_fewer_than_it_holds, 1, INCOMPLETE, True),
    "declares_more_than_it_holds": (make.declares_more_than_it_holds, 1, INCOMPLETE, True),
    "crc_differs": (make.crc_differs, 0, INCOMPLETE, True),
    "unknown_method_in_the_middle": (make.unknown_method_in_the_middle, 1, INCOMPLETE, True),
    "more_data_than_declared": (make.more_data_than_declared, 0, INCOMPLETE, True),
    "quoted_overlap": (make.quoted_overlap, 0, INCOMPLETE, False),
    "full_overlap": (make.full_overlap, 0, INCOMPLETE, False),
    "data_into_the_central_directory": (make.data_into_the_central_directory, 0, INCOMPLETE, False),
    "climbing_name": (make.climbing_name, 0, INCOMPLETE, True),
    "drive_name": (make.drive_name, 0, INCOMPLETE, True),
    "folder_without_its_entry": (make.folder_without_its_entry, 0, INCOMPLETE, True),
    "encrypted": (make.encrypted, 0, INCOMPLETE, True),
    "bytes_in_front": (make.bytes_in_front, 0, INCOMPLETE, False),
    "no_entries": (make.no_entries, 0, INCOMPLETE, False),
}


STOPPED, REPLACED = "stopped", "replaced"


def lay_link(sandbox, elsewhere, shape):
    """Lays a link of the shape in the sandbox, to `elsewhere` or a file there; the target is
    X:\\out\\target. Gives the entry's name a file link stands under, if any."""
    target = os.path.join(sandbox, "out", "target")
    if shape == "install_folder_is_a_link":
        os.makedirs(os.path.dirname(target))
        os.symlink(elsewhere, target)
    elif shape == "folder_link_above_the_install_folder":
        os.symlink(elsewhere, os.path.join(sandbox, "out"))
    elif shape == "folder_link_at_an_entrys_folder":
        os.makedirs(target)
        os.symlink(elsewhere, os.path.join(target, "data"))
    elif shape == "file_symlink_at_an_entry":
        os.makedirs(target)
        os.symlink(os.path.join(elsewhere, "keep.bin"), os.path.join(target, "f0.txt"))
        return "f0.txt"
    elif shape == "hard_link_at_an_entry":
        os.makedirs(target)
        os.link(os.path.join(elsewhere, "keep.bin"), os.path.join(target, "f1.txt"))
        return "f1.txt"
    return None


# The shapes of links an ordinary user can leave in an install folder made beforehand: a folder
# link stops the extraction, a file link at an entry's name is replaced by the new file.
LINKS = {
    "install_folder_is_a_link": STOPPED,
    "folder_link_above_the_install_folder": STOPPED,
    "folder_link_at_an_entrys_folder": STOPPED,
    "file_symlink_at_an_entry": REPLACED,
    "hard_link_at_an_entry": REPLACED,
}


def tree(folder):
    """Every file and folder below `folder`, relative, with "/" between parts."""
    found = set()
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/"))
    return found


class ExtractTool(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = harness.Session(common.WORK)
        cls.exe = os.path.join(os.path.dirname(os.path.abspath(common.EXE)), "extract.exe")

    @classmethod
    def tearDownClass(cls):
        cls.session.map_drive("x", None)
        cls.session.close()

    def run_extract(self, *args):
        r = subprocess.run([harness.WINE, self.exe, *args], env=self.session.env, capture_output=True,
                           timeout=300)
        return r.returncode, r.stdout.decode("gbk").replace("\r\n", "\n"), r.stderr.decode("gbk", "replace")

    def test_bad_arguments_give_2_and_the_usage(self):
        for args in ([], ["X:\\a.zip"], ["X:\\a.zip", "X:\\out", "more"], ["", "X:\\out"]):
            with self.subTest(args=args):
                code, out, err = self.run_extract(*args)
                self.assertEqual(code, 2)
                self.assertEqual(out, "")
                self.assertIn("usage: extract ARCHIVE TARGET", err)

    def test_archives(self):
        traps = [self.session.drive_c("evil.txt"), self.session.drive_c("evil-drive.txt")]
        for name, (maker, result, verdict, may_write) in CASES.items():
            with self.subTest(archive=name):
                sandbox = harness.fresh_folder(os.path.join(self.session.work, "sandbox", name))
                self.session.map_drive("x", sandbox)
                with open(os.path.join(sandbox, "a.zip"), "wb") as f:
                    f.write(maker())
                code, out, _ = self.run_extract("X:\\a.zip", "X:\\out\\target")
                lines = out.splitlines()
                self.assertTrue(lines, "nothing printed")
                self.assertEqual(lines[-1], f"result {result} {verdict}")
                self.assertEqual(code, 0 if verdict == COMPLETE else 1)
                for line in lines[:-1]:
                    self.assertRegex(line, r"^progress (100|[1-9]?[0-9])$")
                found = tree(sandbox)
                outside = {p for p in found if p not in ("a.zip", "out", "out/target")
                           and not p.startswith("out/target/")}
                self.assertEqual(outside, set(), "written outside the target")
                if not may_write:
                    self.assertEqual(tree(os.path.join(sandbox, "out", "target")), set(), "written for a refused archive")
                for trap in traps:
                    self.assertFalse(os.path.exists(trap), trap)

    def test_links_in_the_target(self):
        for shape, outcome in LINKS.items():
            with self.subTest(shape=shape):
                sandbox = harness.fresh_folder(os.path.join(self.session.work, "sandbox", shape))
                elsewhere = harness.fresh_folder(os.path.join(self.session.work, "elsewhere", shape))
                with open(os.path.join(elsewhere, "keep.bin"), "wb") as f:
                    f.write(b"another user's file")
                before = snapshot(elsewhere)
                self.session.map_drive("x", sandbox)
                with open(os.path.join(sandbox, "a.zip"), "wb") as f:
                    f.write(make.intact())
                replaced = lay_link(sandbox, elsewhere, shape)
                code, out, _ = self.run_extract("X:\\a.zip", "X:\\out\\target")
                self.assertEqual(snapshot(elsewhere), before, "written outside the target")
                self.assertEqual(os.stat(os.path.join(elsewhere, "keep.bin")).st_nlink, 1)
                if outcome == STOPPED:
                    self.assertEqual((code, out.splitlines()[-1:]), (1, ["result 0 incomplete"]))
                    continue
                self.assertEqual((code, out.splitlines()[-1:]), (0, ["result 1 complete"]))
                path = os.path.join(sandbox, "out", "target", replaced)
                self.assertFalse(os.path.islink(path), "the link is still there")
                with open(path, "rb") as f:
                    self.assertTrue(f.read().startswith(b"file "), "the entry's bytes are not under its name")

    def test_intact_archive_is_written_whole_with_its_progress(self):
        sandbox = harness.fresh_folder(os.path.join(self.session.work, "sandbox", "whole"))
        self.session.map_drive("x", sandbox)
        with open(os.path.join(sandbox, "a.zip"), "wb") as f:
            f.write(make.intact())
        code, out, _ = self.run_extract("X:\\a.zip", "X:\\out")
        self.assertEqual(code, 0)
        self.assertEqual(out.splitlines(), ["progress 0", "progress 20", "progress 40", "progress 60", "progress 80",
                                            "progress 100", "result 1 complete"])
        self.assertEqual(tree(os.path.join(sandbox, "out")), {"data", "data/core.dat", "f0.txt", "f1.txt", "f2.txt"})
        with open(os.path.join(sandbox, "out", "data", "core.dat"), "rb") as f:
            self.assertEqual(f.read(), b"core " * 100)

    def test_output_of_a_bomb_stops_at_its_declared_size(self):
        sandbox = harness.fresh_folder(os.path.join(self.session.work, "sandbox", "bounded"))
        self.session.map_drive("x", sandbox)
        with open(os.path.join(sandbox, "a.zip"), "wb") as f:
            f.write(make.more_data_than_declared())
        self.run_extract("X:\\a.zip", "X:\\out")
        self.assertLessEqual(os.path.getsize(os.path.join(sandbox, "out", "zeros.bin")), 1000)


if __name__ == "__main__":
    common.main()
