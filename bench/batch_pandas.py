#!/usr/bin/env python3
"""The yardstick for `lumetra --batch`: the same formulas with pandas, the way a researcher's
script would do them (read_csv, vectorised arithmetic, to_csv), rounded the same way, so that
its output is byte for byte the program's."""
import sys

import numpy as np
import pandas as pd

TITLES = np.array([
    "Нет описания.",
    "Замедленное старение.",
    "Замедленное старение.",
    "Соответствие биологического возраста календарному.",
    "Ускоренное старение.",
    "Ускоренное старение.",
])


def main(source, target):
    df = pd.read_csv(source, dtype={"sex": str, "statements": str})
    answers = np.frombuffer(df["statements"].to_numpy().astype("S27").tobytes(),
                            dtype=np.uint8).reshape(-1, 27) - ord("0")
    score = (answers[:, :24].sum(axis=1) + (1 - answers[:, 24:]).sum(axis=1)
             + (df["rating"].to_numpy() > 1)).astype(float)
    male = (df["sex"] == "m").to_numpy()
    age = df["age"].to_numpy(dtype=float)
    mass = df["mass"].to_numpy(dtype=float)
    systolic = df["systolic"].to_numpy(dtype=float)
    pulse = (df["systolic"] - df["diastolic"]).to_numpy(dtype=float)
    breath = df["breath_hold"].to_numpy(dtype=float)
    balance = df["balance"].to_numpy(dtype=float)

    bio_male = score * 0.72 + ((systolic * 0.22 + 27) - breath * 0.15) - balance * 0.15
    bio_female = score * 0.7 + ((pulse * 0.42 - 1.46) + mass * 0.25) - balance * 0.14
    # Ten-thousandths, rounded half to even (numpy's rint), as the program's fixed point.
    bio = np.rint(np.where(male, bio_male, bio_female) * 10000).astype(np.int64)
    due = np.rint(np.where(male, age * 0.629 + 18.6, age * 0.581 + 17.3) * 10000).astype(np.int64)
    diff = bio - due
    year = 10000
    band = np.select(
        [(diff >= -30 * year) & (diff <= -9 * year), (diff > -9 * year) & (diff <= -3 * year),
         (diff > -3 * year) & (diff < 3 * year), (diff >= 3 * year) & (diff < 9 * year),
         (diff >= 9 * year) & (diff < 30 * year)], [1, 2, 3, 4, 5], 0)

    df["biological_age"] = bio / year
    df["due_biological_age"] = due / year
    df["difference"] = diff / year
    df["band"] = band
    df["verdict"] = TITLES[band]
    df.to_csv(target, index=False, float_format="%.4f")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
