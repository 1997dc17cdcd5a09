#!/usr/bin/env python3
"""The engine driver's line reading, the same in every mode: a line of up to
128 MiB before its newline is answered, a longer one 'error Overflow: '
without being held (the driver stays far below the line's size), the last
line may lack its newline, and a failure to read the input ends the driver
with a message and status 1.

Usage: driver_lines_check.py DWEM_EVAL
"""
import os
import subprocess
import sys

from driver_support import long_line, run_driver

LIMIT = 1 << 27  # the longest line, in bytes before its newline
TOO_LONG = "error Overflow: "
TIMEOUT = 300  # a hang guard only


def main():
    driver = sys.argv[1]
    failures = []

    def check(args, lines, expected, max_rss=None, env=None):
        run = run_driver(driver, args, lines, TIMEOUT, env=env)
        mode = " ".join(args)
        if run.status != 0 or run.answers != expected:
            failures.append("%s: status %d, answers %r, expected %r, %.1f s; %s"
                            % (mode, run.status, [a[:80] for a in run.answers], [e[:80] for e in expected],
                               run.seconds, run.stderr))
        if max_rss is not None and run.max_rss > max_rss:
            failures.append("%s: %d MiB resident, more than %d MiB" % (mode, run.max_rss >> 20, max_rss >> 20))

    # py: blanks after a case are read past, so a line of any length can be a
    # short case; the limit counts the bytes before the newline, a carriage
    # return included.
    sum_case = b"op 1 + 2"
    check(["py"], [long_line(sum_case, LIMIT), "op 2 + 3", long_line(sum_case, LIMIT + 1), "op 4 + 5",
                   long_line(sum_case, LIMIT - 1, newline=False), [b"\r\n"], long_line(sum_case, LIMIT, newline=False)],
          ["3", "5", TOO_LONG, "9", "3", "3"])
    # A line of 1 GiB is never held: the driver stays far below its size. The
    # address sanitizer's quarantine, which keeps up to 256 MiB of freed
    # blocks that are not the driver's, is kept small for this run (a build
    # without the sanitizer ignores the setting). A too-long last line without
    # its newline is answered too.
    small_quarantine = dict(os.environ)
    small_quarantine["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "quarantine_size_mb=16"]))
    check(["py"], ["op 1 + 2", long_line(b"repr '", 1 << 30, b"a"), "op 2 + 3",
                   long_line(b"repr '", LIMIT + 1, b"a", newline=False)],
          ["3", TOO_LONG, "5", TOO_LONG], max_rss=640 << 20, env=small_quarantine)

    # The model modes answer a line at the limit as they answer its start with
    # a few blanks after it; the line after a too-long one is answered as usual.
    # The figure builds read a still clock, so that their lists do not depend
    # on how busy the machine is.
    request = ('{"key":"hp_aa_gradient","inputs":{"FiO2":"0.21","Patm":"101325 Pa","PH2O":"6266.15 Pa",'
               '"PaCO2":"5332.9 Pa","PaO2":"11999 Pa","RQ":"0.8"}}')
    for args in (["solve"], ["figures", "--still-clock"], ["ask"]):
        line = request if args != ["ask"] else "A-a gradient: FiO2 = 0.21, Patm = 760 mmHg, PH2O = 47 mmHg"
        alone = run_driver(driver, args, [line, line + " " * 3000], TIMEOUT).answers
        check(args, [long_line(line.encode(), LIMIT), line, long_line(line.encode(), LIMIT + 1), line],
              alone[1:] + alone[:1] + [TOO_LONG] + alone[:1])

    # Input that cannot be read (a directory): a message and status 1, not
    # silence with status 0.
    for mode in ("py", "solve"):
        directory = os.open("/", os.O_RDONLY)
        try:
            run = subprocess.run([driver, mode], stdin=directory, capture_output=True, text=True, timeout=TIMEOUT)
        finally:
            os.close(directory)
        if run.returncode != 1 or not run.stderr.startswith("dwem-eval: cannot read the input"):
            failures.append("%s on a directory: status %d, stderr %r" % (mode, run.returncode, run.stderr))

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
