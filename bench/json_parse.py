#!/usr/bin/env python3
"""Parse throughput of the runtime's JSON reader beside Python's json module.

Generates a document of about 50 MB (objects, arrays, strings with escapes
and non-ASCII text, integers and floats), builds the reader at -O2 with
clang, and times both readers on it several runs each. Prints the median
and the spread (min..max) in seconds and MB/s.

  bench/json_parse.py [--mb 50] [--runs 7] [--cc clang-19]
"""
import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def make_document(target_bytes):
    rng = random.Random(7)
    words = ["alpha", "beta", "gamma", "delta", "caf\u00e9", "na\u00efve", "\u65e5\u672c", "line\nbreak", 'q"uote',
             "tab\there", "emoji \U0001f600"]
    records = []
    size = 2
    i = 0
    while size < target_bytes:
        rec = {
            "id": i,
            "name": rng.choice(words) + str(i),
            "score": rng.random() * 1000,
            "ratio": rng.choice([0.1, 1e300, -0.0, 2.5e-8, 3.0]),
            "active": rng.random() < 0.5,
            "tags": [rng.choice(words) for _ in range(rng.randint(0, 5))],
            "nested": {"a": [rng.randint(-10**9, 10**9) for _ in range(4)], "b": None},
        }
        text = json.dumps(rec, ensure_ascii=(i % 2 == 0))
        records.append(text)
        size += len(text.encode()) + 1
        i += 1
    return ("[" + ",".join(records) + "]").encode()


def summary(name, times, mb):
    med = statistics.median(times)
    return (f"{name:<22} median {med:.3f} s ({mb / med:7.1f} MB/s)   spread {min(times):.3f}..{max(times):.3f} s"
            f"   runs {len(times)}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mb", type=float, default=50)
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--cc", default="clang-19")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        doc = make_document(int(args.mb * 1e6))
        path = os.path.join(tmp, "doc.json")
        with open(path, "wb") as f:
            f.write(doc)
        mb = len(doc) / 1e6
        exe = os.path.join(tmp, "json_parse_main")
        subprocess.run([args.cc, "-O2", "-std=c17", "-o", exe, os.path.join(ROOT, "bench", "json_parse_main.c"),
                        os.path.join(ROOT, "lib", "vesk", "runtime", "vesk_json.c")], check=True)
        out = subprocess.run([exe, path, str(args.runs)], check=True, capture_output=True, text=True).stdout
        ours = [float(x) for x in out.split()]
        theirs = []
        for _ in range(args.runs):
            a = time.perf_counter()
            value = json.loads(doc)
            theirs.append(time.perf_counter() - a)
            del value
        print(f"document: {mb:.1f} MB")
        print(summary("vesk_json.c (-O2)", ours, mb))
        print(summary(f"python3 {sys.version.split()[0]} json", theirs, mb))
        print(f"ratio (python / vesk, medians): {statistics.median(theirs) / statistics.median(ours):.2f}")


if __name__ == "__main__":
    main()
