#!/usr/bin/env python3
"""Checks that the docs name only options the programs have.

usage: check_doc_options.py PROGRAM... -- DOC...
       check_doc_options.py --self-test

Each PROGRAM is a built program (korvane, korvane-search, korvane-demo-sites);
its options are those its --help names. Each DOC is a Markdown file, or a
folder whose *.md files are read.

A command line belongs to the program it starts with: a line of a code block,
or an inline code span, whose first word is the program (a path before it, a
"$ " prompt, variables such as KORVANE_SEND_PASSWORD=… or a unit's
ExecStart=/usr/bin/ allowed); the commands of a pipe (|, &&, ;) are taken one
by one. Its options, long and short, must be options of that program. A
command of another program (make, ctest, systemctl, aria2c …) is left alone,
and so are the lines of a code block that are no command (JSON, a program's
output). An option named anywhere else, in the prose or in an inline code
span that starts with it (`--timeout`, `-f jsonl`) or in a comment of a
command line, must be an option of at least one of the programs.
"""
import os
import re
import subprocess
import sys

LONG = re.compile(r"(?<![\w-])--[a-z][a-z0-9-]*")
SHORT_IN_HELP = re.compile(r"^\s*(-[a-zA-Z])\s*,", re.M)
SHORT = re.compile(r"-[a-zA-Z]")
SPAN = re.compile(r"`([^`]+)`")
PIPE = re.compile(r"\s(?:\|\|?|&&|;)\s")
COMMENT = re.compile(r"\s#\s.*$")
VARIABLE = re.compile(r"[A-Z_][A-Z0-9_]*=")


def program_options(help_text):
    """The long and short options that a --help text names."""
    return set(LONG.findall(help_text)) | set(SHORT_IN_HELP.findall(help_text))


def command_program(words, programs):
    """The program a command's words start, and the index of its first
    argument; (None, 0) when the command is no command of the programs."""
    i = 0
    if words and words[0] == "$":
        i = 1
    while i < len(words) and VARIABLE.match(words[i]):
        i += 1
    if i >= len(words):
        return None, 0
    name = os.path.basename(words[i].split("=")[-1])
    return (name, i + 1) if name in programs else (None, 0)


def command_faults(command, programs):
    """The faults of one command (no pipe in it); None when it is no
    command of the programs."""
    words = command.split()
    name, first = command_program(words, programs)
    if name is None:
        return None
    faults = []
    for word in words[first:]:
        option = LONG.match(word) or (SHORT.fullmatch(word) and word)
        if option:
            option = option if isinstance(option, str) else option.group(0)
            if option not in programs[name]:
                faults.append(f"{option} is not an option of {name}")
    return faults


def loose_faults(text, programs):
    """The faults of options named outside a command line."""
    known = set().union(*programs.values())
    names = ", ".join(sorted(programs))
    return [f"{option} is an option of none of {names}"
            for option in LONG.findall(text) if option not in known]


def line_faults(line, in_code, programs):
    """The faults of one line of a document."""
    faults = []
    if in_code:
        comment = COMMENT.search(line)
        if comment:
            faults += loose_faults(comment.group(0), programs)
            line = line[:comment.start()]
        for command in PIPE.split(line):
            faults += command_faults(command, programs) or []
        return faults
    for span in SPAN.findall(line):
        commands = [command_faults(command, programs) for command in PIPE.split(span)]
        faults += [fault for found in commands if found for fault in found]
        if all(found is None for found in commands) and span.lstrip().startswith("-"):
            faults += loose_faults(span, programs)
            first = span.split()[0]
            if SHORT.fullmatch(first) and first not in set().union(*programs.values()):
                faults.append(f"{first} is an option of none of {', '.join(sorted(programs))}")
    faults += loose_faults(SPAN.sub(" ", line), programs)
    return faults


def document_faults(text, programs):
    """Every fault of a Markdown text, as (line number, fault) pairs."""
    faults = []
    lines = text.split("\n")
    fenced = False
    i = 0
    while i < len(lines):
        number, line = i + 1, lines[i]
        i += 1
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        in_code = fenced or line.startswith("    ") or line.startswith("\t")
        while in_code and line.endswith("\\") and i < len(lines):
            line = line[:-1] + " " + lines[i]
            i += 1
        faults += [(number, fault) for fault in line_faults(line, in_code, programs)]
    return faults


def documents(paths):
    for path in paths:
        if os.path.isdir(path):
            yield from sorted(os.path.join(path, name) for name in os.listdir(path)
                              if name.endswith(".md"))
        else:
            yield path


# Each case: a document's text and the faults it must give, with fake
# programs whose --help looks as CLI11's and Qt's do.
SELF_TEST_HELP = {
    "korvane-search": "Options:\n  -h,--help  帮助\n  -e,--engine TEXT  引擎\n  -f,--format TEXT\n"
                      "  --serve\n  --listen TEXT  和 --serve 一起\n  --swarm-timeout UINT\n",
    "korvane": "Options:\n  -h, --help  Displays help.\n  --demo  演示\n  --no-notice\n",
    "korvane-demo-sites": "  -h,--help\n  --port INT\n  --latency INT\n",
}
SELF_TEST_CASES = [
    ("    korvane-search --serve --listen 127.0.0.1:9118\n", []),
    ("    korvane-search --swarm-timout 3 电影\n",
     [(1, "--swarm-timout is not an option of korvane-search")]),
    ("    korvane --serve\n", [(1, "--serve is not an option of korvane")]),
    ("    $ build/src/cli/korvane-search -e 2 -f magnet 电影 | head -3\n", []),
    ("    korvane-search -x 电影\n", [(1, "-x is not an option of korvane-search")]),
    ("    korvane-search -f magnet 电影 | korvane --engine 1\n",
     [(1, "--engine is not an option of korvane")]),
    ("    KORVANE_SEND_PASSWORD=… korvane-demo-sites --hits 3\n",
     [(1, "--hits is not an option of korvane-demo-sites")]),
    ("    ExecStart=/usr/bin/korvane-search --serve --listn 127.0.0.1:9118\n",
     [(1, "--listn is not an option of korvane-search")]),
    ("    korvane-search --serve \\\n        --lisen 0.0.0.0:9117\n",
     [(1, "--lisen is not an option of korvane-search")]),
    ("```sh\nkorvane-demo-sites --port 8080 --latencey 200\n```\n",
     [(2, "--latencey is not an option of korvane-demo-sites")]),
    ("    korvane --demo           # then --no-notic\n",
     [(1, "--no-notic is an option of none of korvane, korvane-demo-sites, korvane-search")]),
    ("    ctest --test-dir build -R Swarm --output-on-failure\n"
     "    systemctl --user enable --now korvane-search.service\n", []),
    ("Run `korvane --demo` or `korvane-search --demo`.\n",
     [(1, "--demo is not an option of korvane-search")]),
    ("The time limit (`--swarm-timeout`, `--port`) and `-f magnet`.\n", []),
    ("The time limit (`--swarm-timeot`) and `-z magnet`.\n",
     [(1, "--swarm-timeot is an option of none of korvane, korvane-demo-sites, korvane-search"),
      (1, "-z is an option of none of korvane, korvane-demo-sites, korvane-search")]),
    ("Without code, --lisen is named too.\n",
     [(1, "--lisen is an option of none of korvane, korvane-demo-sites, korvane-search")]),
    ("A portable build: `cmake --install build --prefix ~/korvane`.\n", []),
    ('```json\n{"--x": 1, "count": {"start": "找到"}}\n```\n', []),
]


def self_test():
    programs = {name: program_options(text) for name, text in SELF_TEST_HELP.items()}
    failed = 0
    for text, expected in SELF_TEST_CASES:
        found = document_faults(text, programs)
        if found != expected:
            failed += 1
            print(f"case {text!r}:\n  expected {expected}\n  found    {found}")
    print(f"{len(SELF_TEST_CASES) - failed} of {len(SELF_TEST_CASES)} cases as expected")
    return 1 if failed else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if "--" not in sys.argv[2:]:
        print(__doc__, file=sys.stderr)
        return 2
    split = sys.argv.index("--")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    programs, faults = {}, []
    for program in sys.argv[1:split]:
        help_text = subprocess.run([program, "--help"], capture_output=True, text=True,
                                   env=env, check=True, timeout=60).stdout
        name = os.path.basename(program)
        programs[name] = program_options(help_text)
        if not programs[name]:
            faults.append(f"{name}: --help names no option")
    docs = list(documents(sys.argv[split + 1:]))
    if not docs:
        faults.append("no document to check")
    for path in docs:
        with open(path, encoding="utf-8") as f:
            for number, fault in document_faults(f.read(), programs):
                faults.append(f"{path}:{number}: {fault}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
