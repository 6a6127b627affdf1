#!/usr/bin/env python3
"""Writes a tree of noisy netlists, circuits and libraries, to try the batch
modes on what old trees hold:

    python3 bench/noisy_tree.py DIR COUNT [SEED] [--clean]

The statements are those of the golden cases' inputs (tests/e2e/cases),
taken at random, in random case, with tabs, blank lines, comments, CR LF
line ends and continuation lines mixed in; libraries wrap them in
subcircuits. Some files are named as the other kind than their content, a
few carry a statement already converted (partly converted files), and a
few one whose quotes or braces are not closed (files that cannot be
converted). --clean leaves those two kinds out.
"""

import os
import random
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
CASES = os.path.join(ROOT, "tests", "e2e", "cases")
SKIPPED_CASES = ("help", "option_", "version", "reader_nul", "reader_empty")


def statements_of(text):
    """A netlist's statements after its title: a line with the continuation
    lines after it."""
    statements = []
    for line in text.split("\n")[1:]:
        if line.startswith("+") and statements:
            statements[-1] += "\n" + line
        elif line.strip():
            statements.append(line.rstrip("\r"))
    return statements


def pools():
    plain, open_ended, converted = [], [], []
    for case in sorted(os.listdir(CASES)):
        path = os.path.join(CASES, case, "in")
        if case.startswith(SKIPPED_CASES) or not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            text = f.read().decode("latin-1").replace("\r\n", "\n")
        for statement in statements_of(text):
            head = statement.split()[0].upper() if statement.split() else ""
            if head in (".END", ".SUBCKT", ".ENDS") or "\x00" in statement:
                continue
            if case.startswith("unterminated"):
                open_ended.append(statement)
            else:
                plain.append(statement)
        converted_path = os.path.join(CASES, case, "out")
        if os.path.isfile(converted_path) and not case.startswith("unterminated"):
            with open(converted_path, "rb") as f:
                text = f.read().decode("latin-1").replace("\r\n", "\n")
            converted += [s for s in statements_of(text) if "$G_DPWR" in s and s.split()[0].upper().startswith("U")]
    return plain, open_ended, converted


def noisy(statement, rng):
    if rng.random() < 0.2:
        statement = statement.lower()
    elif rng.random() < 0.1:
        statement = statement.upper()
    if rng.random() < 0.15:
        statement = statement.replace(" ", "\t", 1)
    if rng.random() < 0.1:
        statement += "   "
    if rng.random() < 0.1:
        parts = statement.split(" ")
        if len(parts) > 3:
            cut = rng.randrange(2, len(parts))
            statement = " ".join(parts[:cut]) + "\n+ " + " ".join(parts[cut:])
    return statement


def body(rng, pool, count, extra):
    lines = []
    for _ in range(count):
        if rng.random() < 0.08:
            lines.append(rng.choice(["* a comment", "*", "", "; old note", "*** section ***"]))
        lines.append(noisy(rng.choice(pool), rng))
    for statement in extra:
        lines.insert(rng.randrange(len(lines) + 1), statement)
    return lines


def netlist(rng, pools_, library, clean):
    plain, open_ended, converted = pools_
    extra = []
    if not clean and rng.random() < 0.05:
        extra.append(rng.choice(converted))
    if not clean and rng.random() < 0.03:
        extra.append(rng.choice(open_ended))
    lines = ["noisy netlist " + str(rng.randrange(10**6))]
    if library:
        for n in range(rng.randrange(1, 4)):
            pins = " ".join("P%d" % i for i in range(rng.randrange(1, 5)))
            lines.append(".SUBCKT CELL%d %s" % (n, pins))
            lines += body(rng, plain, rng.randrange(1, 12), extra if n == 0 else [])
            lines.append(".ENDS")
    else:
        lines += body(rng, plain, rng.randrange(1, 25), extra)
        if rng.random() < 0.7:
            lines.append(".END")
    end = "\r\n" if rng.random() < 0.1 else "\n"
    text = end.join(lines)
    return text + end if rng.random() < 0.95 else text


def main():
    args = [a for a in sys.argv[1:] if a != "--clean"]
    clean = "--clean" in sys.argv[1:]
    if len(args) not in (2, 3):
        sys.exit(__doc__)
    out, count = args[0], int(args[1])
    rng = random.Random(int(args[2]) if len(args) == 3 else 1)
    pools_ = pools()
    for i in range(count):
        library = rng.random() < 0.4
        named_as_library = library if rng.random() < 0.85 else not library
        suffix = rng.choice([".lib", ".inc", ".sub"] if named_as_library else [".cir", ".net", ".ckt", ".CIR"])
        folder = os.path.join(out, "d%d" % (i % 7), "s%d" % (i % 3))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "f%04d%s" % (i, suffix)), "wb") as f:
            f.write(netlist(rng, pools_, library, clean).encode("latin-1"))


if __name__ == "__main__":
    main()
