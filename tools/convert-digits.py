#!/usr/bin/env python3
"""Converts the 8x8 handwritten digits (digits.csv.gz, as Debian's
python3-sklearn package ships it) into Quorvel's files:

  digits.trn       training set, the first TRAINING images: 64 inputs
                   (pixel / 16) and 10 targets (1 for the digit, 0 for
                   the others) per line
  digits-test.trn  the other images, held out, in the same form
  digits.pro       production file: the inputs of the first held-out
                   image of each digit, 0 to 9 in that order

A training set much larger than TRAINING does not learn with the
simulator's batch updates: the summed gradient of every pair at the
smallest eta (0.01) drives every output into saturation.

Usage: convert-digits.py [DIGITS.CSV.GZ [OUTPUT-FOLDER]]
"""
import csv
import gzip
import os
import sys

DEFAULT = "/usr/lib/python3/dist-packages/sklearn/datasets/data/digits.csv.gz"
TRAINING = 1000


def pixels(row):
    return " ".join("%g" % (int(v) / 16) for v in row[:64])


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else DEFAULT
    folder = sys.argv[2] if len(sys.argv) > 2 else "."
    with gzip.open(source, "rt") as f:
        rows = [r for r in csv.reader(f) if r]
    assert len(rows) == 1797 and all(len(r) == 65 for r in rows)
    train, held = rows[:TRAINING], rows[TRAINING:]

    def write_set(name, part):
        with open(os.path.join(folder, name), "w") as out:
            for r in part:
                digit = int(r[64])
                targets = " ".join("1" if d == digit else "0" for d in range(10))
                out.write("%s   %s\n" % (pixels(r), targets))

    write_set("digits.trn", train)
    write_set("digits-test.trn", held)
    with open(os.path.join(folder, "digits.pro"), "w") as out:
        for digit in range(10):
            first = next(r for r in held if int(r[64]) == digit)
            out.write(pixels(first) + "\n")

if __name__ == "__main__":
    main()
