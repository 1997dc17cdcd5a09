#!/usr/bin/env python3
"""Every procedure's whole solve of its worked example (bench-solve_all:
request JSON text to answer JSON text, with the unit reading, the second run
and the answer writing) beside CPython running only the procedure's body on
the same inputs, in instructions (callgrind) and in CPU time (median of
ROUNDS), worst ratio first, so that the weakest solve is always in view.

The CPython bodies are the ones the topic scripts carry (solve_*_ratio.py,
their CASES); a procedure without one is listed after them with its own
figures only. Instructions: callgrind counts the solves of one request
(the inclusive cost of answer_request_text, COUNT solves less one, so the
first solve's one-time work drops out) and CPython's body in its steady
state: PY_WARMUP calls first, so that its adaptive interpreter has
specialised the body's instructions, then PY_COUNT calls less one, under a
fixed hash seed. (Counting 21 calls from cold under a random seed measured
the interpreter's start-up and specialisation as much as the body: the same
small body read anywhere from 10 K to 32 K instructions from one run to the
next.) CPU time: both in process time, one round of our solve and one of
CPython's body in turn, ROUNDS times, so that a burst of load on the shared
machine falls on both. A ratio above 1 means the whole solve costs less than
CPython's body alone; the target is 1.3 in instructions and above 1 in CPU
time for every procedure.

Usage: solve_all_ratio.py [bench-solve_all] [merged pack.json]
       (defaults build/bin/bench-solve_all, build/human-physiology/pack.json)
Pin it to two cores on a loaded machine: taskset -c 0,1 bench/solve_all_ratio.py
"""
import importlib
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
import timeit

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

ROUNDS = 5
COUNT = 21
PY_WARMUP = 100
PY_COUNT = 1001
UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
TOPIC_SCRIPTS = ["solve_cardio_cardiac_ratio", "solve_cardio_vascular_ratio", "solve_metabolism_ratio",
                 "solve_nerve_muscle_ratio", "solve_renal_ratio"]


def peers():
    """key -> (module name, body name, inputs, expected) for every body the topic scripts carry."""
    out = {}
    for name in TOPIC_SCRIPTS:
        module = importlib.import_module(name)
        # The scripts' cases differ in their leading labels; each ends in
        # body, inputs, expected, and a body is named <key>_body.
        for case in module.CASES:
            body, inputs, expected = case[-3:]
            out[body.__name__.removesuffix("_body")] = (name, body.__name__, inputs, expected)
    aa = importlib.import_module("solve_aa_gradient_ratio")
    out["hp_aa_gradient"] = ("solve_aa_gradient_ratio", "hp_aa_gradient_body", aa.INPUTS, aa.EXPECTED)
    return out


def worked_examples(pack_path):
    """One request JSON line per procedure, from its structured example solve('key', name=value, ...)."""
    def solve(key, **inputs):
        return {"key": key, "inputs": inputs, "target": None}
    with open(pack_path, encoding="utf-8") as f:
        pack = json.load(f)
    lines = []
    for procedure in pack["procedures"]:
        example = procedure.get("structured_example")
        if example:
            lines.append(json.dumps(eval(example, {"solve": solve}), ensure_ascii=False))
    return lines


def callgrind_ir(command, within=None, env=None):
    """The instructions callgrind counts for a command; with `within`, only
    those of the calls to the function of that name (their inclusive cost,
    which --toggle-collect misses when the function tail-calls)."""
    with tempfile.NamedTemporaryFile(suffix=".cg", delete=False) as f:
        out_file = f.name
    try:
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}"] + command,
                       check=True, capture_output=True, env=env)
        with open(out_file) as f:
            lines = f.read().split("\n")
    finally:
        os.unlink(out_file)
    if within is None:
        for line in lines:
            m = re.match(r"(?:summary|totals): (\d+)", line)
            if m:
                return int(m.group(1))
        sys.exit("callgrind gave no total for " + " ".join(command))
    names, callee, total = {}, None, 0
    for i, line in enumerate(lines):
        m = re.match(r"c?fn=\((\d+)\)(?: (.*))?", line)
        if m:
            if m.group(2):
                names[m.group(1)] = m.group(2)
            if line.startswith("cfn="):
                callee = names.get(m.group(1), "")
            continue
        # The function itself, not its lambdas (whose names begin the same).
        if line.startswith("calls=") and callee is not None and "::{lambda" not in callee and \
                callee.split("(")[0].removesuffix("[abi:cxx11]") == within:
            total += int(lines[i + 1].split()[1])
    return total


def our_instructions(binary, requests_file, key):
    run = lambda n: callgrind_ir([binary, f"--requests={requests_file}", f"--only={key}", f"--count={n}"],
                                 "dwem::answer_request_text")
    return (run(COUNT) - run(1)) / (COUNT - 1)


def python_instructions(module, body, inputs):
    code = (f"import sys; sys.path.insert(0, {HERE!r}); import {module} as m; body = m.{body}; "
            f"inputs = {inputs!r}\nfor _ in range({PY_WARMUP}): body(*inputs)\n"
            f"for _ in range(int(sys.argv[1])): body(*inputs)")
    # The start-up's string hashing and dict layouts follow the hash seed;
    # one seed for both runs keeps their difference to the calls alone.
    env = dict(os.environ, PYTHONHASHSEED="0")
    run = lambda n: callgrind_ir([sys.executable, "-c", code, str(n)], env=env)
    return (run(PY_COUNT) - run(1)) / (PY_COUNT - 1)


def our_cpu_ns(binary, requests_file, key=None):
    """Median CPU time per solve of every request, or of KEY's alone (one
    repetition, for the rounds that alternate with CPython's)."""
    options = [f"--benchmark_repetitions={ROUNDS}", "--benchmark_report_aggregates_only=true"]
    if key is not None:
        options = [f"--benchmark_filter=^BM_Solve/{key}$"]
    out = subprocess.run(
        [binary, f"--requests={requests_file}", "--benchmark_format=json", "--benchmark_min_time=0.1"] + options,
        check=True, capture_output=True, text=True).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        if key is not None or b.get("aggregate_name") == "median":
            times[b["run_name"].split("/", 1)[1]] = b["cpu_time"] * UNIT_NS[b["time_unit"]]
    return times


def paired_cpu_ns(binary, requests_file, key, module, body_name, inputs, expected):
    """Our solve's and CPython's body's median CPU time per call, their rounds
    alternating so that both meet the same load of a shared machine; CPython's
    in process time, as ours is, not in wall time."""
    body = getattr(importlib.import_module(module), body_name)
    if body(*inputs) != expected:
        sys.exit(f"CPython's {body_name} does not give the worked example's answer")
    timer = timeit.Timer("body(*inputs)", timer=time.process_time, globals={"body": body, "inputs": inputs})
    number, _ = timer.autorange()
    ours, theirs = [], []
    for _ in range(ROUNDS):
        ours.append(our_cpu_ns(binary, requests_file, key)[key])
        theirs.append(timer.timeit(number) / number * 1e9)
    return statistics.median(ours), statistics.median(theirs)


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/bin/bench-solve_all"
    pack = sys.argv[2] if len(sys.argv) > 2 else "build/human-physiology/pack.json"
    lines = worked_examples(pack)
    known = peers()
    with tempfile.NamedTemporaryFile("w", suffix=".jsonl", delete=False, encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
        requests_file = f.name
    try:
        cpu = our_cpu_ns(binary, requests_file)
        rows = []
        for line in lines:
            key = json.loads(line)["key"]
            ir = our_instructions(binary, requests_file, key)
            row = {"key": key, "ir": ir, "ns": cpu.get(key)}
            if key in known:
                module, body, inputs, expected = known[key]
                row["py_ir"] = python_instructions(module, body, inputs)
                row["ns"], row["py_ns"] = paired_cpu_ns(binary, requests_file, key, module, body, inputs, expected)
            rows.append(row)
    finally:
        os.unlink(requests_file)

    paired = sorted((r for r in rows if "py_ir" in r), key=lambda r: r["py_ir"] / r["ir"])
    alone = sorted((r for r in rows if "py_ir" not in r), key=lambda r: -r["ir"])
    print(f"{'procedure':<34}{'solve Ir':>10}{'body Ir':>10}{'Ir ratio':>9}"
          f"{'solve ns':>10}{'body ns':>10}{'CPU ratio':>10}")
    for r in paired:
        print(f"{r['key']:<34}{r['ir']:>10.0f}{r['py_ir']:>10.0f}{r['py_ir'] / r['ir']:>9.2f}"
              f"{r['ns']:>10.0f}{r['py_ns']:>10.0f}{r['py_ns'] / r['ns']:>10.2f}")
    if paired:
        print(f"median ratio: {statistics.median(r['py_ir'] / r['ir'] for r in paired):.2f} in instructions, "
              f"{statistics.median(r['py_ns'] / r['ns'] for r in paired):.2f} in CPU time "
              f"(target: every one at least 1.3 and above 1)")
    print(f"\nwithout a CPython body in the topic scripts ({len(alone)}), most instructions first:")
    for r in alone:
        ns = f"{r['ns']:>10.0f}" if r["ns"] is not None else f"{'-':>10}"
        print(f"{r['key']:<34}{r['ir']:>10.0f}{'':>19}{ns}")


if __name__ == "__main__":
    main()
