#!/usr/bin/env python3
"""Times the substring searches of text_search_cases.txt in the runtime
(BM_TextSearch/<name> of bench-text_search) and, in the same run, in CPython
on the same texts and needles, and prints both times and their ratio per
case. Long and periodic needles are where a plain scan turns quadratic; the
target is the same order of time as CPython there, and no slower than CPython
for short needles. Beside them, the search alone (BM_Search/<name>) and the
same search by std::string_view::find (BM_OldFind/<name>), the search the
runtime used before: the target is no slower than it for short needles.

Usage: text_search_ratio.py [path of bench-text_search]
       (default build/bin/bench-text_search)
"""
import json
import pathlib
import subprocess
import sys
import timeit

ROUNDS = 5
UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
HERE = pathlib.Path(__file__).resolve().parent


def cases():
    """(name, method, text, needle) per line of text_search_cases.txt."""
    out = []
    for line in (HERE / "text_search_cases.txt").read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        name, method, unit, times, tail, n_unit, n_times, n_tail = line.split("|")
        out.append((name, method, unit * int(times) + tail, n_unit * int(n_times) + n_tail))
    return out


def runtime_ns(binary):
    """The best of ROUNDS repetitions of every case, in ns per search, by
    benchmark family (TextSearch, Search, OldFind) and case name. The
    repetitions are interleaved, so that a busy moment of the machine falls
    on the search and its peer alike."""
    out = subprocess.run(
        [binary, "--benchmark_filter=^BM_(TextSearch|Search|OldFind)/", "--benchmark_format=json",
         f"--benchmark_repetitions={ROUNDS}", "--benchmark_min_time=0.1",
         "--benchmark_enable_random_interleaving=true"],
        check=True, capture_output=True, text=True).stdout
    best = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        key = tuple(b["run_name"][len("BM_"):].split("/", 1))
        ns = b["real_time"] * UNIT_NS[b["time_unit"]]
        best[key] = min(best.get(key, ns), ns)
    return best


def cpython_ns(method, text, needle):
    """The best of ROUNDS timeit rounds of the same search."""
    statement = "needle in text" if method == "in" else f"text.{method}(needle)"
    timer = timeit.Timer(statement, globals={"text": text, "needle": needle})
    number, _ = timer.autorange()
    return min(timer.repeat(repeat=ROUNDS, number=number)) / number * 1e9


def shown(ns):
    return f"{ns / 1e6:.3f} ms" if ns >= 1e5 else f"{ns:.0f} ns"


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/bin/bench-text_search"
    ours = runtime_ns(binary)
    print(f"{'case':22} {'runtime':>12} {'CPython ' + sys.version.split()[0]:>16} {'ratio':>8}"
          f" {'search':>12} {'old find':>12} {'ratio':>8}")
    for name, method, text, needle in cases():
        peer = cpython_ns(method, text, needle)
        run, search = ours[("TextSearch", name)], ours[("Search", name)]
        old = ours.get(("OldFind", name))  # none for the long needles
        versus_old = f" {shown(old):>12} {old / search:>7.2f}x" if old else f" {'-':>12} {'-':>8}"
        print(f"{name:22} {shown(run):>12} {shown(peer):>16} {peer / run:>7.2f}x {shown(search):>12}{versus_old}")
    print("ratio: the peer's time over ours (above 1: ours is faster); runtime and CPython answer the")
    print("method, search and old find only find the occurrences (TextSearch, std::string_view::find)")


if __name__ == "__main__":
    main()
