#!/usr/bin/env python3
"""Summary of bench_klib: the class the factory chooses against VOLK's kernel for a processor
with AVX2 and FMA (no AVX-512), VOLK's own choice on this processor and a plain loop, at 2,048
and 16 M elements. Times are medians over the repetitions; each cell shows every run given,
separated by " / ". Ratios are the chosen class's time over the other's: 1.00 or less means
the chosen class is at least as fast.

    build/bench/bench_klib --benchmark_filter='/(chosen|plain|VOLK.*)/' \\
        --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true \\
        --benchmark_format=json > run1.json        (and again for run2.json)
    bench/klib_table.py run1.json run2.json
"""
import json
import statistics
import sys


def load(path):
    with open(path) as f:
        data = json.load(f)
    times = {}
    order = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        op, impl, n = b.get("run_name", b["name"]).rsplit("/", 2)
        order[op] = min(order.get(op, b.get("family_index", 0)), b.get("family_index", 0))
        if impl.startswith("VOLK-AVX2 "):
            times.setdefault((op, "kernel", int(n)), []).append(impl[len("VOLK-AVX2 "):])
            impl = "VOLK-AVX2"
        times.setdefault((op, impl, int(n)), []).append(b["cpu_time"] * 1000.0)  # us -> ns
    chosen = data.get("context", {}).get("chosen_class", "?")
    times["order"] = sorted(order, key=order.get)
    return chosen, {k: (v if k == "order" or k[1] == "kernel" else statistics.median(v)) for k, v in times.items()}


def main():
    runs = [load(p) for p in sys.argv[1:]]
    if not runs:
        sys.exit(__doc__)
    results = [r for _, r in runs]
    first = results[0]
    ops = [op for op in first["order"] if op != "copy"]

    def cells(values, fmt):
        return " / ".join(fmt.format(v) if v is not None else "-" for v in values)

    def get(r, op, impl, n):
        return r.get((op, impl, n))

    print(f"chosen class: {', '.join(c for c, _ in runs)}")
    print("| operation | n | chosen ns | VOLK-AVX2 kernel | VOLK-AVX2 ns | VOLK own ns | plain ns "
          "| chosen/VOLK-AVX2 | chosen/VOLK own | chosen/plain |")
    print("|" + "---|" * 10)
    for op in ops:
        for n in (2048, 16 << 20):
            if (op, "chosen", n) not in first:
                continue
            t = {impl: [get(r, op, impl, n) for r in results] for impl in ("chosen", "VOLK-AVX2", "VOLK", "plain")}

            def ratio(impl):
                return [c / o if c and o else None for c, o in zip(t["chosen"], t[impl])]

            kernel = (first.get((op, "kernel", n)) or ["-"])[0]
            print(f"| {op} | {n:,} | {cells(t['chosen'], '{:.0f}')} | {kernel} | {cells(t['VOLK-AVX2'], '{:.0f}')} "
                  f"| {cells(t['VOLK'], '{:.0f}')} | {cells(t['plain'], '{:.0f}')} "
                  f"| {cells(ratio('VOLK-AVX2'), '{:.2f}')} | {cells(ratio('VOLK'), '{:.2f}')} "
                  f"| {cells(ratio('plain'), '{:.2f}')} |")


if __name__ == "__main__":
    main()
