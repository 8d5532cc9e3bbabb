#!/usr/bin/env python3
"""Makes a large product archive for tests and benchmarks that need an extraction lasting
seconds: the built product files at the top, then generated data files spread over folders,
each folder's directory entry before its files, in the installer's archive form (GBK-safe ASCII
names, DOS host, no UTF-8 flag, no data descriptors). The same arguments give the same bytes.

    make_large_payload.py --product-dir DIR --out big.zip --files 2000 --file-size 102400
                          [--per-folder 100] [--content text|random]

`text` content deflates well (a small archive that is slow to extract because of its many
files); `random` content is stored (an archive as large as what it holds).
"""
import argparse
import os
import random
import sys
import zipfile

DATE_TIME = (2024, 3, 18, 9, 30, 0)
DOS_DIRECTORY = 0x10
DOS_ARCHIVE = 0x20
HOST_DOS = 0


def entry(name, is_directory, method):
    info = zipfile.ZipInfo(name, DATE_TIME)
    info.create_system = HOST_DOS
    info.create_version = 20
    info.external_attr = DOS_DIRECTORY if is_directory else DOS_ARCHIVE
    info.compress_type = method
    return info


def text_block(rng, size):
    words = [b"quorvane", b"data", b"block", b"render", b"media", b"sync", b"update", b"theme"]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + b" "
    return bytes(out[:size])


def make(product_dir, out, files, file_size, per_folder, content):
    rng = random.Random(20240318)
    method = zipfile.ZIP_STORED if content == "random" else zipfile.ZIP_DEFLATED
    with zipfile.ZipFile(out, "w", compresslevel=1) as z:
        for name in sorted(os.listdir(product_dir)):
            path = os.path.join(product_dir, name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    z.writestr(entry(name, False, zipfile.ZIP_DEFLATED), f.read())
        z.writestr(entry("data/", True, zipfile.ZIP_STORED), b"")
        for i in range(files):
            folder = f"data/{i // per_folder:04d}/"
            if i % per_folder == 0:
                z.writestr(entry(folder, True, zipfile.ZIP_STORED), b"")
            data = rng.randbytes(file_size) if content == "random" else text_block(rng, file_size)
            z.writestr(entry(f"{folder}file-{i:06d}.bin", False, method), data)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--product-dir", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--file-size", type=int, default=100 * 1024)
    parser.add_argument("--per-folder", type=int, default=100)
    parser.add_argument("--content", choices=("text", "random"), default="text")
    args = parser.parse_args(argv)
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    make(args.product_dir, args.out, args.files, args.file_size, args.per_folder, args.content)
    return 0


if __name__ == "__main__":
    sys.exit(main())
