"""Running the engine driver on lines of any length for the driver's script
tests: a long line is written in pieces, never built whole, and an answer is
kept only up to a length, so that neither side of the pipe holds what the
driver must not hold."""
import os
import subprocess
import threading
import time

PIECE = 1 << 20


def long_line(head, length, fill=b" ", newline=True):
    """The pieces of one line of `length` bytes before its newline: head, then fill bytes."""
    yield head
    left = length - len(head)
    block = fill * (PIECE // len(fill))
    while left > 0:
        piece = block[:left]
        yield piece
        left -= len(piece)
    if newline:
        yield b"\n"


def pieces_of(lines):
    """The pieces of lines, each a text (written with its newline) or a sequence of pieces."""
    for line in lines:
        if isinstance(line, str):
            yield line.encode() + b"\n"
        else:
            yield from line


class Run:
    def __init__(self, status, answers, lengths, stderr, max_rss, seconds, timed_out):
        self.status = status  # the exit status, negative for a signal
        self.answers = answers  # each answer line, cut after `keep` bytes
        self.lengths = lengths  # each answer line's whole length
        self.stderr = stderr
        self.max_rss = max_rss  # peak resident memory, bytes
        self.seconds = seconds
        self.timed_out = timed_out


def run_driver(driver, args, lines, timeout, keep=4096, preexec_fn=None, env=None):
    """Runs `driver args` on the lines, killing it after `timeout` seconds."""
    start = time.monotonic()
    proc = subprocess.Popen([driver, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, preexec_fn=preexec_fn, env=env)
    killed = threading.Event()

    def kill():
        killed.set()
        proc.kill()

    def write():
        try:
            for piece in pieces_of(lines):
                proc.stdin.write(piece)
            proc.stdin.close()
        except (BrokenPipeError, ValueError):
            pass

    def read_stderr():
        errors.append(proc.stderr.read()[-2000:])

    errors = []
    guard = threading.Timer(timeout, kill)
    guard.start()
    writer = threading.Thread(target=write)
    writer.start()
    error_reader = threading.Thread(target=read_stderr)
    error_reader.start()
    answers, lengths = [], []
    line, length = bytearray(), 0
    while True:
        chunk = proc.stdout.read(PIECE)
        if not chunk:
            break
        parts = chunk.split(b"\n")
        for i, part in enumerate(parts):
            if len(line) < keep:
                line += part[:keep - len(line)]
            length += len(part)
            if i < len(parts) - 1:
                answers.append(line.decode("utf-8", "replace"))
                lengths.append(length)
                line, length = bytearray(), 0
    if length:
        answers.append(line.decode("utf-8", "replace"))
        lengths.append(length)
    _, wait_status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(wait_status)
    guard.cancel()
    writer.join()
    error_reader.join()
    proc.stdout.close()
    proc.stderr.close()
    return Run(proc.returncode, answers, lengths, errors[0].decode("utf-8", "replace"), usage.ru_maxrss * 1024,
               time.monotonic() - start, killed.is_set())
