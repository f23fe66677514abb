#!/usr/bin/env python3
"""Writes a CSV table of random people within the inputs' ranges, for the batch benchmark."""
import argparse
import random


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("rows", type=int)
    ap.add_argument("path")
    ap.add_argument("--seed", type=int, default=2026)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    with open(args.path, "w", encoding="utf-8", newline="\n") as f:
        f.write("sex,age,mass,systolic,diastolic,breath_hold,balance,rating,statements\n")
        lines = []
        for _ in range(args.rows):
            answers = format(rng.getrandbits(27), "027b")
            lines.append(
                f"{rng.choice('mf')},{rng.randint(5, 90)},{rng.randint(10, 200)},"
                f"{10 * rng.randint(4, 36)},{10 * rng.randint(4, 24)},{rng.randint(5, 300)},"
                f"{rng.randint(1, 60)},{rng.randint(0, 3)},{answers}\n")
            if len(lines) == 10000:
                f.writelines(lines)
                lines.clear()
        f.writelines(lines)


if __name__ == "__main__":
    main()
