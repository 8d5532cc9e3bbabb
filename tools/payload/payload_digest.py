#!/usr/bin/env python3
"""Writes the SHA-256 digest of a file, 32 raw bytes, for the installer to carry beside it.

    payload_digest.py ARCHIVE.zip DIGEST_FILE
"""
import hashlib
import sys


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        digest = hashlib.sha256(f.read()).digest()
    with open(argv[2], "wb") as f:
        f.write(digest)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
