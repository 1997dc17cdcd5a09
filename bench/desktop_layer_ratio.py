#!/usr/bin/env python3
"""The instructions of one loop iteration of BM_ComputeAnswer and of its peer
BM_SolveCapability (bench/desktop_layer.cpp), by callgrind, and what the
desktop adds to the engine call in instructions.

Each benchmark runs twice under callgrind with different minimum times; the
difference of the two totals over the difference of the calls made in the
loop is the cost of one iteration, everything in it included (the request
built, the view built and released, the result filed or released), while
the one-time work (the model loaded, the form built) drops out. CPU time is
bench-desktop_layer's own ratio line; pin both to two cores on a loaded
machine: taskset -c 0,1 bench/desktop_layer_ratio.py

Usage: desktop_layer_ratio.py [bench-desktop_layer]
       (default build/bin/bench-desktop_layer)
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
# Benchmark -> the function its loop calls once per iteration.
LOOPS = {"BM_ComputeAnswer": "qelmor::compute_answer", "BM_SolveCapability": "dwem::solve_capability"}
MIN_TIMES = ("0.02", "0.2")


def callgrind_run(bench, name, min_time, counted):
    """(total instructions, calls of `counted`) of one run of one benchmark."""
    with tempfile.NamedTemporaryFile(suffix=".cg", delete=False) as f:
        out_file = f.name
    try:
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}", bench,
                        f"--benchmark_filter=^{name}$", f"--benchmark_min_time={min_time}"],
                       check=True, capture_output=True)
        with open(out_file) as f:
            lines = f.read().split("\n")
    finally:
        os.unlink(out_file)
    total, calls, names, callee = None, 0, {}, None
    for line in lines:
        m = re.match(r"(?:summary|totals): (\d+)", line)
        if m:
            total = int(m.group(1))
            continue
        m = re.match(r"(c?fn)=\((\d+)\)(?: (.*))?", line)
        if m:
            if m.group(3):
                names[m.group(2)] = m.group(3)
            callee = names.get(m.group(2), "") if m.group(1) == "cfn" else None
            continue
        if line.startswith("calls=") and callee is not None and callee.split("(")[0] == counted:
            calls += int(line.split("=")[1].split()[0])
    if total is None or calls == 0:
        sys.exit(f"callgrind gave no total or no calls of {counted} for {name}")
    return total, calls


def per_iteration(bench, name):
    counted = LOOPS[name]
    (t1, c1), (t2, c2) = (callgrind_run(bench, name, m, counted) for m in MIN_TIMES)
    if c2 <= c1:
        sys.exit(f"{name}: the longer run made no more calls")
    return (t2 - t1) / (c2 - c1)


def main():
    bench = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "bin", "bench-desktop_layer")
    desktop = per_iteration(bench, "BM_ComputeAnswer")
    engine = per_iteration(bench, "BM_SolveCapability")
    print(f"BM_ComputeAnswer    {desktop:9.0f} instructions per iteration")
    print(f"BM_SolveCapability  {engine:9.0f} instructions per iteration")
    print(f"the desktop adds {desktop - engine:.0f} instructions, {100 * (desktop / engine - 1):.0f}% "
          "(target under 30%)")


if __name__ == "__main__":
    main()
