#!/usr/bin/env python3
"""Checks that a program's man page and its --help name the same options.

usage: check_man_page.py PROGRAM MAN_PAGE

Every long option of `PROGRAM --help` must be in the man page's options
section (".SH 选项") and every long option of that section in --help; a short
option that --help pairs with a long one ("-e,--engine", "-h, --help") must
be paired the same way there.
"""
import os
import re
import subprocess
import sys

LONG = re.compile(r"(?<![\w-])--[a-z][a-z0-9-]*")
PAIR = re.compile(r"(?<![\w-])(-[a-zA-Z])\s*(?:,|\", \")\s*(--[a-z][a-z0-9-]*)")


def man_options(path):
    """The options section of the man page, as plain text."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    section = re.search(r"^\.SH 选项\n(.*?)(?=^\.SH )", text, re.S | re.M)
    if not section:
        return ""
    # roff: \- is a minus, \fB...\fR change the font.
    return re.sub(r"\\f[BIRP]", "", section.group(1).replace("\\-", "-"))


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    program, page = sys.argv[1], sys.argv[2]
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    help_text = subprocess.run([program, "--help"], capture_output=True, text=True,
                               env=env, check=True, timeout=60).stdout
    man = man_options(page)
    faults = []
    help_long, man_long = set(LONG.findall(help_text)), set(LONG.findall(man))
    for option in sorted(help_long - man_long):
        faults.append(f"{option}: in --help, not in the man page")
    for option in sorted(man_long - help_long):
        faults.append(f"{option}: in the man page, not in --help")
    for short, long in sorted(set(PAIR.findall(help_text)) - set(PAIR.findall(man))):
        faults.append(f"{short}, {long}: paired in --help, not in the man page")
    if not help_long:
        faults.append("--help names no option")
    for fault in faults:
        print(f"{os.path.basename(page)}: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
