#!/usr/bin/env python3
"""Runs the examples of the documentation pages and the README against the built programs and
module, each page in a temporary directory of its own.

A page's examples are its ```console blocks, whose lines that start with "$ " are commands (a
following line that starts with blanks continues the command; other lines are output, shown to
the reader and not compared), and its ```python blocks, which together make one program, run
after the page's commands. Comment lines just above a block's fence mark it:

    % example: skip                    the block cannot run here (it opens a window, say)
    % example: replace OLD => NEW      run with OLD replaced by NEW (a smaller size, fewer samples)
    % example: status N                the block's commands end with status N (a refused input)
    % example: before COMMAND          a command run first, for a file the block reads

(`<!-- example: ... -->` in the README, where a % line would show.) The directory holds
`models` and `scripts` of the source tree, `build` standing for the build tree, and on the PATH
`lobescope-cli` and Debian's `python3`, with the module on PYTHONPATH and no display.
Usage: run_examples.py SOURCE_DIR BUILD_DIR PAGE.md...
"""

import os
import re
import subprocess
import sys
import tempfile

MARK = re.compile(r"^\s*(?:%|<!--)\s*example:\s*(\w+)\s*(.*?)\s*(?:-->)?\s*$")
FENCE = re.compile(r"^(`{3,})(\S*)\s*$")


class Block:
    def __init__(self, kind, line, text, marks):
        self.kind, self.line, self.text = kind, line, text
        self.skip = False
        self.status = 0
        self.before = []
        for word, arg in marks:
            if word == "skip":
                self.skip = True
            elif word == "replace":
                old, sep, new = arg.partition(" => ")
                if not sep or old not in self.text:
                    raise ValueError(f"line {line}: replace {arg!r}: not found in the block")
                self.text = self.text.replace(old, new)
            elif word == "status":
                self.status = int(arg)
            elif word == "before":
                self.before.append(arg)
            else:
                raise ValueError(f"line {line}: unknown mark {word!r}")

    def commands(self):
        found = []
        for line in self.text.split("\n"):
            if line.startswith("$ "):
                found.append(line[2:])
            elif found and line[:1] in (" ", "\t") and line.strip():
                found[-1] += "\n" + line
        return found


def blocks(path):
    """The page's console and python blocks with their marks, in page order."""
    lines = open(path, encoding="utf-8").read().split("\n")
    found, marks, i = [], [], 0
    while i < len(lines):
        mark = MARK.match(lines[i])
        fence = FENCE.match(lines[i])
        if mark:
            marks.append((mark.group(1), mark.group(2)))
        elif fence:
            start = i
            end = next(j for j in range(i + 1, len(lines)) if lines[j].startswith(fence.group(1)))
            if fence.group(2) in ("console", "python"):
                found.append(Block(fence.group(2), start + 1, "\n".join(lines[i + 1:end]), marks))
            elif marks:
                raise ValueError(f"{path}:{start + 1}: marks above a {fence.group(2)!r} block")
            marks, i = [], end
        elif lines[i].strip():
            marks = []
        i += 1
    return found


def environment(source, build, bindir):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env["PATH"] = bindir + os.pathsep + env.get("PATH", "")
    env["PYTHONPATH"] = os.path.join(build, "python")
    env["MPLBACKEND"] = "Agg"
    env["LOBESCOPE_CLI"] = os.path.join(build, "lobescope-cli")
    return env


def run_page(source, build, page):
    failures = []
    with tempfile.TemporaryDirectory(prefix="lobescope-examples.") as work:
        bindir = os.path.join(work, ".bin")
        os.mkdir(bindir)
        os.symlink(os.path.join(build, "lobescope-cli"), os.path.join(bindir, "lobescope-cli"))
        os.symlink("/usr/bin/python3", os.path.join(bindir, "python3"))
        for name in ("models", "scripts"):
            os.symlink(os.path.join(source, name), os.path.join(work, name))
        os.symlink(build, os.path.join(work, "build"))
        env = environment(source, build, bindir)

        def shell(command, status, where):
            done = subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=work, env=env,
                                  capture_output=True, text=True, timeout=600)
            if done.returncode != status:
                failures.append(f"{where}: `{command}` exited {done.returncode}, expected "
                                f"{status}:\n{done.stderr[-2000:]}")

        program = []
        ran = 0
        for block in blocks(page):
            if block.skip:
                continue
            where = f"{os.path.relpath(page, source)}:{block.line}"
            for command in block.before:
                shell(command, 0, where)
            if block.kind == "console":
                for command in block.commands():
                    shell(command, block.status, where)
                    ran += 1
            else:
                program.append(f"# {where}\n{block.text}\n")
        if program:
            script = os.path.join(work, ".examples.py")
            with open(script, "w", encoding="utf-8") as out:
                out.write("\n".join(program))
            done = subprocess.run(["/usr/bin/python3", script], cwd=work, env=env,
                                  capture_output=True, text=True, timeout=600)
            if done.returncode != 0:
                failures.append(f"{os.path.relpath(page, source)}: the python blocks failed:\n"
                                f"{done.stderr[-3000:]}")
            ran += len(program)
    print(f"{os.path.relpath(page, source)}: {ran} examples, {len(failures)} failed", flush=True)
    return failures


def main(argv):
    if len(argv) < 4:
        sys.exit("usage: run_examples.py SOURCE_DIR BUILD_DIR PAGE.md...")
    source, build = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    failures = []
    for page in argv[3:]:
        failures += run_page(source, build, os.path.abspath(page))
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
