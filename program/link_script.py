#!/usr/bin/env python3
"""link_script.py LD OUT: writes the linker's own default script for the program, with the small
.CRT and .tls sections moved to the end of .data.

The program file is laid out with page-sized file alignment (so the loader can map the payload
from the file), which makes every section take at least a whole page of the file. .CRT (the
start-up and exit tables) and .tls (the thread-local template) hold a few dozen bytes each; inside
.data they cost nothing. Their contents, order and symbols stay as the default script has them.
"""
import re
import subprocess
import sys


# The runtime's table of dynamic thread-local initialisers (.CRT$XDA to .CRT$XDZ) has no line in
# the default script: the linker puts it, in name order, into .CRT as a section it does not know.
# With .CRT gone it is named here, in the same order.
DYNAMIC_TLS = "    KEEP (*(SORT(.CRT$XD*)))\n"


def default_script(ld):
    text = subprocess.run([ld, "--verbose"], check=True, capture_output=True, text=True).stdout
    parts = text.split("==================================================")
    if len(parts) < 3:
        raise SystemExit(f"{ld} --verbose printed no default script")
    return parts[1]


def statement(script, name):
    """The span and the body of the output section statement `name`."""
    m = re.search(r"^  " + re.escape(name) + r" BLOCK\(__section_alignment__\) :\n  \{\n(.*?)^  \}\n",
                  script, re.M | re.S)
    if not m:
        raise SystemExit(f"no {name} statement in the default script")
    return m.span(), m.group(1)


def merged(script):
    bodies = []
    for name in (".tls", ".CRT"):  # the later statement first, so the earlier span stays valid
        (start, end), body = statement(script, name)
        bodies.insert(0, body)
        script = script[:start] + script[end:]
    (start, end), body = statement(script, ".data")
    data = script[start:end]
    closing = data.rindex("  }\n")
    return script[:start] + data[:closing] + "".join(bodies) + DYNAMIC_TLS + data[closing:] + script[end:]


def main():
    ld, out = sys.argv[1], sys.argv[2]
    with open(out, "w", encoding="utf-8") as f:
        f.write(merged(default_script(ld)))


if __name__ == "__main__":
    main()
