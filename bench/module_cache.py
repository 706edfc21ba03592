#!/usr/bin/env python3
"""Cold build against warm rebuild of a program of many imported modules.

Writes a program of --modules modules of about --lines lines each into a
scratch folder, then builds it --runs times with an empty object cache (cold)
and, after each, once more on the cache it filled (warm), and prints the
median and spread of both and their ratio.

    bench/module_cache.py --vevez build/release/bin/vevez [--modules 20] [--lines 500] [--runs 5]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def module_text(index, lines):
    out = [f"// Module {index} of the cache benchmark.", ""]
    out += [
        f"export struct Acc{index} {{",
        "    int total",
        "    int count",
        "",
        "    fun mean() : int {",
        "        if (self.count == 0) {",
        "            return 0",
        "        }",
        "        return self.total / self.count",
        "    }",
        "}",
        "",
    ]
    fn = 0
    while len(out) < lines - 12:
        out += [
            f"fun step{index}_{fn}(int n) : int {{",
            "    int acc = 0",
            "    int i = 0",
            "    while (i < n) {",
            f"        if (i % {fn % 5 + 2} == 0) {{",
            f"            acc = acc + i * {fn + 1}",
            "        } else {",
            f"            acc = acc - {index + 1}",
            "        }",
            "        i = i + 1",
            "    }",
            f"    return acc % {1000 + fn}",
            "}",
            "",
        ]
        fn += 1
    out += [f"export fun run{index}(int n) : int {{", "    int sum = 0"]
    out += [f"    sum = sum + step{index}_{k}(n)" for k in range(fn)]
    out += [f"    Acc{index} a = Acc{index} {{ total: sum, count: {fn} }}", "    return a.mean()", "}", ""]
    return "\n".join(out)


def write_program(folder, modules, lines):
    main = []
    for i in range(modules):
        main.append(f'import {{ run{i} }} from "mods/m{i}"')
    main += ["", "fun main() {", "    int total = 0"]
    main += [f"    total = total + run{i}({10 + i})" for i in range(modules)]
    main += ["    println(total)", "}", ""]
    os.makedirs(os.path.join(folder, "mods"))
    with open(os.path.join(folder, "main.vesk"), "w") as f:
        f.write("\n".join(main))
    total = 0
    for i in range(modules):
        text = module_text(i, lines)
        total += text.count("\n") + 1
        with open(os.path.join(folder, "mods", f"m{i}.vesk"), "w") as f:
            f.write(text)
    return total


def build(vevez, folder, cache):
    env = dict(os.environ, XDG_CACHE_HOME=cache)
    env.pop("VESK_NO_OBJ_CACHE", None)
    start = time.perf_counter()
    done = subprocess.run([vevez, "compile", "main.vesk", "-o", "prog"], cwd=folder, env=env,
                          capture_output=True, text=True)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("build failed:\n" + done.stderr)
    return elapsed


def summary(name, times):
    return (f"{name}: median {statistics.median(times):.3f} s, min {min(times):.3f} s, "
            f"max {max(times):.3f} s over {len(times)} runs")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vevez", required=True)
    parser.add_argument("--modules", type=int, default=20)
    parser.add_argument("--lines", type=int, default=500)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    vevez = os.path.abspath(args.vevez)
    scratch = tempfile.mkdtemp(prefix="vesk_cache_bench_")
    try:
        lines = write_program(scratch, args.modules, args.lines)
        print(f"{args.modules} modules, {lines} lines in all")
        cold, warm = [], []
        for run in range(args.runs):
            cache = os.path.join(scratch, f"cache{run}")
            cold.append(build(vevez, scratch, cache))
            warm.append(build(vevez, scratch, cache))
            shutil.rmtree(cache)
        check = subprocess.run([os.path.join(scratch, "prog")], capture_output=True, text=True)
        print(f"program prints {check.stdout.strip()}")
        print(summary("cold", cold))
        print(summary("warm", warm))
        print(f"warm rebuild {statistics.median(cold) / statistics.median(warm):.1f} times faster (medians)")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
