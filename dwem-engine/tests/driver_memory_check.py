#!/usr/bin/env python3
"""The engine driver under a memory limit: a line that runs out of memory is
answered with an error line (in the py mode Python's MemoryError, in the
mode's error form) and the driver goes on with the next line, in every mode.
So is a line that cannot be held while it is read, and a line past the
driver's longest line (128 MiB) is refused without being held whatever the
memory left.

The limit is the address space the driver holds while it waits for input,
plus a margin that every line but the hungry one fits in. Not run under the
address sanitizer, which cannot work under an address-space limit.

Usage: driver_memory_check.py DWEM_EVAL
"""
import resource
import subprocess
import sys
import time

from driver_support import long_line, run_driver

MARGIN = 160 * 2**20  # bytes of address space beyond the idle driver's


def idle_address_space(driver, args):
    """VmSize of the driver with these arguments waiting for its first line, in bytes."""
    proc = subprocess.Popen([driver, *args], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    try:
        size = 0
        for _ in range(100):  # the model modes build their model first; wait until the size settles
            time.sleep(0.05)
            with open("/proc/%d/status" % proc.pid) as status:
                now = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))
            if now == size:
                break
            size = now
        return size
    finally:
        proc.kill()
        proc.wait()


def run_limited(driver, args, lines):
    limit = idle_address_space(driver, args) + MARGIN

    def limit_memory():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    run = run_driver(driver, args, lines, timeout=300, keep=200, preexec_fn=limit_memory)
    return run.status, run.answers, run.stderr[-300:]


def main():
    driver = sys.argv[1]
    failures = []

    # py: a 60 MB text repeated in a list is within the size bound, but its
    # repr needs more memory than the margin leaves.
    hungry = "repr O([M('a', 'rjust', 60000000)], '*', 2)"
    # A line of 120 MB is within the longest line but more than the margin
    # holds while it is read; one of 700 MB is past the longest line.
    status, out, err = run_limited(driver, ["py"], ["op 1 + 2", hungry, "op 2 + 3", hungry, "len 'abc'",
                                                  long_line(b"len '", 120_000_000, b"a"), "op 3 + 4",
                                                  long_line(b"len '", 700 << 20, b"a"), "op 4 + 5"])
    expected = ["3", "error MemoryError: ", "5", "error MemoryError: ", "3",
                "error MemoryError: ", "7", "error Overflow: ", "9"]
    if status != 0 or out != expected:
        failures.append("py: status %d, answers %r, expected %r; %s" % (status, out, expected, err))

    # solve and figures: a request of ten million numbers, whose JSON tree
    # alone needs far more than the margin. The figure builds read a still
    # clock, so that the lists compared do not depend on how busy the machine is.
    big_request = '{"key":"hp_aa_gradient","inputs":{"FiO2":[' + ",".join(["0"] * 10_000_000) + "]}}"
    request = ('{"key":"hp_aa_gradient","inputs":{"FiO2":"0.21","Patm":"101325 Pa","PH2O":"6266.15 Pa",'
               '"PaCO2":"5332.9 Pa","PaO2":"11999 Pa","RQ":"0.8"}}')
    for args in (["solve"], ["figures", "--still-clock"]):
        status, out, err = run_limited(driver, args, [request, big_request, request,
                                                      long_line(big_request.encode(), 700 << 20), request])
        if (status != 0 or len(out) != 5 or out[0] != out[2] or not out[1] or out[3] != "error Overflow: "
                or out[4] != out[0]):
            failures.append("%s: status %d, %d answers for 5 lines: %r; %s"
                            % (" ".join(args), status, len(out), [line[:80] for line in out], err))

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
