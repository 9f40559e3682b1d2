#!/usr/bin/env python3
"""Writes a straight-line Zivran script of N lines mixing declarations,
outputs and small blocks: the lexer, parser, cache files and validator at
scale. Usage: gen_big.py N OUT"""
import sys


def main():
    n, path = int(sys.argv[1]), sys.argv[2]
    lines = []
    k = 0
    while len(lines) < n:
        lines += [
            f"let a_{_letters(k)}: int = {k};",
            f'let s_{_letters(k)}: string = "text {k}";',
            f"let f_{_letters(k)}: float = {k}.5;",
            f"output a_{_letters(k)};",
            f'output "value ", s_{_letters(k)}, " and ", f_{_letters(k)};',
            f"let m_{_letters(k)}: int = {k} * 2 + 1;",
            f"if a_{_letters(k)} > 5 {{",
            f"    output m_{_letters(k)};",
            "}",
            f"output {k} + 1;",
        ]
        k += 1
    with open(path, "w") as f:
        f.write("\n".join(lines[:n]) + "\n")


def _letters(k):
    # Names may not hold digits outside order references, so number the
    # variables in letters: 0 -> a, 25 -> z, 26 -> ba, ...
    s = ""
    while True:
        s = chr(ord("a") + k % 26) + s
        k //= 26
        if k == 0:
            return s


if __name__ == "__main__":
    main()
