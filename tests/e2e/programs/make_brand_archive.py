#!/usr/bin/env python3
"""Packs the test product as a publisher's script would with Python's zipfile: file after file,
no directory entries, names flagged as UTF-8.

    make_brand_archive.py --main PROGRAM.exe --out ARCHIVE.zip
"""
import argparse
import os
import zipfile

# Besides the main program: a folder with a Chinese name, and a GBK character whose second byte
# is "\".
COMPANIONS = {"数据/乗车.ini": b"[Main]\r\nValue=1\r\n", "数据/说明/读我.txt": "读我\r\n".encode("utf-8")}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--main", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    with zipfile.ZipFile(args.out, "w", zipfile.ZIP_DEFLATED) as z:
        z.write(args.main, os.path.basename(args.main))
        for name, data in COMPANIONS.items():
            z.writestr(zipfile.ZipInfo(name, (2024, 5, 6, 7, 8, 10)), data, zipfile.ZIP_DEFLATED)


if __name__ == "__main__":
    main()
