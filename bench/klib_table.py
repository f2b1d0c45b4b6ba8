#!/usr/bin/env python3
"""Summary of bench_klib: best class of the family against VOLK in cache, and its share of
the copy bandwidth at 16 M elements.

    bench/klib_table.py build/bench/bench_klib --benchmark_min_time=0.1 --benchmark_repetitions=3
    bench/klib_table.py results.json
"""
import json
import subprocess
import sys

FAMILY = ["SSE2", "SSSE3", "AVX", "FMA3", "AVX2"]


def load(args):
    if args[0].endswith(".json"):
        with open(args[0]) as f:
            return json.load(f)
    out = subprocess.run([args[0], "--benchmark_format=json"] + args[1:],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def main():
    data = load(sys.argv[1:])
    results = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        op, impl, n = b.get("run_name", b["name"]).rsplit("/", 2)
        key = (op, impl, int(n))
        # With repetitions, the fastest run stands for each benchmark.
        if key not in results or b["cpu_time"] < results[key]["cpu_time"]:
            results[key] = b
    small, big = 2048, 16 << 20
    copy = results[("copy", "memcpy", big)]["bytes_per_second"]
    ops = []
    for (op, _, _) in results:
        if op != "copy" and op not in ops:
            ops.append(op)

    print("| operation | best class (2,048) | ns | VOLK pinned | ns | best/pinned | VOLK own | ns | best/own "
          "| plain loop ns | best class (16 M) | GB/s | % of copy |")
    print("|" + "---|" * 13)
    for op in ops:
        def t(impl, n):
            return results[(op, impl, n)]["cpu_time"] * 1000.0  # microseconds -> ns
        family = [i for i in FAMILY if (op, i, small) in results]
        best = min(family, key=lambda i: t(i, small))
        pinned = next(i for (o, i, n) in results if o == op and n == small and i.startswith("VOLK "))
        bestBig = max(family, key=lambda i: results[(op, i, big)]["bytes_per_second"])
        bw = results[(op, bestBig, big)]["bytes_per_second"]
        print(f"| {op} | {best} | {t(best, small):.0f} | {pinned[5:]} | {t(pinned, small):.0f} "
              f"| {t(pinned, small) / t(best, small):.2f} | VOLK | {t('VOLK', small):.0f} "
              f"| {t('VOLK', small) / t(best, small):.2f} | {t('plain', small):.0f} "
              f"| {bestBig} | {bw / 1e9:.1f} | {100.0 * bw / copy:.0f} % |")
    print(f"\ncopy (memcpy, 16 M floats, read + write): {copy / 1e9:.1f} GB/s")
    print("best/pinned and best/own: VOLK's time divided by the family's (above 1: the family is faster).")


if __name__ == "__main__":
    main()
