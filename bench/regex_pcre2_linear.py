#!/usr/bin/env python3
"""Times regular expressions that only PCRE2 runs (look-around, atomic groups,
possessive repetitions, back references) over generated texts in which every
start position reads a bounded stretch ahead, and patterns whose work grows
faster than the text.

Section 1, linear work: each shape runs over a text whose lines, paragraphs,
fields, runs or gaps between the words sought are as long as the row's reach
(10, 100, 1,000 or 10,000 bytes), at 0.1, 1 and 10 MB. The shapes: look-aheads
to a word, through repeated groups to the line's end (commas or blanks outside
quotes, x's before an even count of x's) or to a run's end (thousands
separators), and to the paragraph's end; tempered tokens; possessive and atomic
runs of words, fields or letters before a literal; lazy fields in atomic and
possessive groups; back references to a later word on the line; look-behinds.
Every start position reads at most the reach ahead, so the work is linear in
the text and must be answered. For some shapes every start reads the whole
reach (CPython's time is the text times the reach); rows whose CPython time
would pass about 20 s are left out.
A row that CPython answers within 2.5 s must be answered by the main driver
within 2x CPython's CPU time; any other row must be answered.

Section 2, blow-ups: exponential work at one start, and work quadratic in the
text, at 0.1, 1 and 10 MB, which must be refused with the regular
expression's work limit, or answered as CPython answers, within 5 s of CPU.
CPython runs these only where it can finish within --timeout (never on the
exponential ones; a quadratic one not at a size its last time says it would
not finish in); elsewhere its time is shown as "timeout*" and the answer is
the one the row states (plain from the text).

Each row runs in a fresh process of the main driver (`dwem-eval py`), of each
--peer driver and of CPython, in the same run, with CPU time from wait4.

Usage: regex_pcre2_linear.py [DWEM_EVAL] [--peer [NAME=]DWEM_EVAL]... [--only SUBSTRING]
                             [--sizes 0.1,1,10] [--scale F] [--jobs N] [--timeout S]
                             [--section 1|2] [--list] [--check-linear]

--scale multiplies every text's length (0.1 for a quick pass); --check-linear
times CPython alone on each section-1 row at its size and at twice it, and on
each quadratic blow-up at 10 to 80 KB, and prints how the time grows. Timing
runs use --jobs 1, pinned by the caller (taskset).
"""
import argparse
import concurrent.futures
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from regex_ordinary import BOUND, Driver, regex_lines, run_cpython, run_process  # noqa: E402

SIZES = (0.1, 1, 10)  # MB
REACHES = (10, 100, 1000, 10000)  # bytes
WITHIN = 2.0  # the main driver's CPU time may be at most this factor of CPython's
QUICK = 2.5  # ...on rows that CPython answers within this many seconds
BLOWUP_LIMIT = 5.0  # seconds of CPU in which a blow-up must be refused or answered

# Lowercase words without an x, a z, "end" or "heart", so that the words the
# patterns look for occur only where a text puts them.
VOCABULARY = ("blood flow rate cell pressure volume kidney tissue muscle nerve vessel plasma sodium renal "
              "cardiac output stroke pulse venous arterial gland liver brain bone spleen skin fluid water "
              "salt acid base lymph vein artery valve atrium beat rhythm sugar insulin hormone protein "
              "fibre").split()
assert not any(c in w for w in VOCABULARY for c in ("x", "z", "end", "heart"))


def words(rng, n, separator=" ", vocabulary=VOCABULARY):
    """Exactly n characters of words, with no separator at either end."""
    out = []
    length = -1  # of the words joined
    while length < n:
        w = rng.choice(vocabulary)
        out.append(w)
        length += len(w) + 1
    s = separator.join(out)[:n]
    if s.endswith(separator):
        s = s[:-1] + "a"
    return s


def fields(rng, n):
    """Exactly n characters of comma-separated fields (words and numbers), no comma at either end."""
    vocabulary = VOCABULARY + [str(rng.randrange(1, 100000)) for _ in range(20)]
    return words(rng, n, ",", vocabulary)


def lines(reach, make, count=None):
    """Lines of `reach` bytes with their newline, from make(rng, index, length of the content)."""
    rng = random.Random(reach)
    count = count or max(2, 4096 // reach)
    out = []
    for i in range(count):
        line = make(rng, i, reach - 1)
        assert len(line) == reach - 1, (line, reach)
        out.append(line + "\n")
    return "".join(out)


def error_every_other_line(reach):
    """Lines of words, every other one ending in ERROR."""
    return lines(reach, lambda rng, i, n: words(rng, n - 6) + " ERROR" if i % 2 else words(rng, n))


def error_in_every_other_line(reach):
    """Lines of words, every other one with ERROR in its middle."""
    def make(rng, i, n):
        if i % 2:
            return words(rng, n)
        head = (n - 7) // 2
        return words(rng, head) + " ERROR " + words(rng, n - 7 - head)
    return lines(reach, make)


def plain_lines(reach):
    return lines(reach, lambda rng, i, n: words(rng, n))


def error_ending_every_line(reach):
    return lines(reach, lambda rng, i, n: words(rng, n - 6) + " ERROR")


def bold_spans(reach):
    """Lines holding a <b> span of `reach` bytes, tags included, and a few words."""
    def make(rng, i, n):
        return "<b>" + words(rng, n - 9 - 7) + "</b> " + words(rng, 8)
    return lines(reach + 10, make, max(2, 4096 // reach))


def clauses(reach):
    """Runs of words and single spaces `reach` bytes long, each ended by a period."""
    return lines(reach, lambda rng, i, n: words(rng, n - 1) + ".")


def clauses_to_heart(reach):
    return lines(reach, lambda rng, i, n: words(rng, n - 7) + " heart.")


def rows_without_x_after_a_comma(reach):
    """CSV rows whose first field starts with an x, so that an engine finds an x ahead of every start."""
    return lines(reach, lambda rng, i, n: "x" + fields(rng, n - 1))


def rows_ending_end(reach):
    """CSV rows, each ending in the field end."""
    return lines(reach, lambda rng, i, n: fields(rng, n - 4) + ",end")


def rows_some_ending_x(reach):
    """CSV rows, every other one ending in the field X."""
    return lines(reach, lambda rng, i, n: fields(rng, n - 2) + ",X" if i % 2 else fields(rng, n))


FEW_WORDS = VOCABULARY[:24]


def lines_of_few_words(reach):
    """Lines of words from a small vocabulary, so that a line of 100 bytes or more repeats some."""
    return lines(reach, lambda rng, i, n: words(rng, n, vocabulary=FEW_WORDS))


def runs_after_colons(reach):
    """A word of `reach` letters after ': ' on each line."""
    def make(rng, i, n):
        return "k: " + words(rng, n - 3 - 2, separator="a") + " b"
    return lines(reach + 6, make, max(2, 4096 // reach))


def digit_runs(reach):
    """A run of `reach` digits on each line."""
    def make(rng, i, n):
        return "".join(rng.choice("0123456789") for _ in range(n - 3)) + " mm"
    return lines(reach + 4, make, max(2, 4096 // reach))


def ab_lines(reach):
    """Lines of abab...a."""
    return lines(reach, lambda rng, i, n: ("ab" * n)[:n])


def quoted_spans(reach):
    """A quoted span of `reach` bytes, quotes included, on each line, double or single quotes by turns."""
    def make(rng, i, n):
        q = "\"'"[i % 2]
        return "said " + q + words(rng, n - 5 - 2) + q
    return lines(reach + 6, make, max(2, 4096 // reach))


def tokens(rng, n, token, separator):
    """Exactly n characters of whole tokens from token(rng) joined by separator; a plain field of words
    after the last token, or a letter inside it, makes up the length."""
    out = [token(rng)]
    length = len(out[0])
    while True:
        t = token(rng)
        if length + len(separator) + len(t) > n:
            break
        out.append(t)
        length += len(separator) + len(t)
    if length > n:
        return words(rng, n)
    left = n - length
    if left == 1:  # inside the last token's closing quote, if it has one, so that quotes stay paired
        last = out[-1]
        out[-1] = last[:-1] + "a" + last[-1] if last[-1] in "\"'" else last + "a"
    elif left:
        out.append(words(rng, left - len(separator)))
    return separator.join(out)


def quoted_csv_rows(reach):
    """CSV rows of which about a third of the fields are double-quoted and hold a comma."""
    def make(rng, i, n):
        cap = max(1, n // 4)  # so that a short row holds a few fields

        def field(rng):
            if rng.random() < 1 / 3:
                return '"%s,%s"' % (rng.choice(VOCABULARY)[:cap], rng.choice(VOCABULARY)[:cap])
            return rng.choice(VOCABULARY + ["12", "345", "6789"])[:cap]
        return tokens(rng, n, field, ",")
    return lines(reach, make)


def single_quoted_pairs(reach):
    """Lines of words in which about one word in five begins a pair of words in single quotes."""
    def make(rng, i, n):
        cap = max(1, n // 4)

        def token(rng):
            if rng.random() < 1 / 4:
                return "'%s %s'" % (rng.choice(VOCABULARY)[:cap], rng.choice(VOCABULARY)[:cap])
            return rng.choice(VOCABULARY)[:cap]
        return tokens(rng, n, token, " ")
    return lines(reach, make)


def lines_with_some_x(reach):
    """Lines of words with one to four of their characters turned into x's."""
    def make(rng, i, n):
        line = list(words(rng, n))
        for k in rng.sample(range(n), min(n, rng.randint(1, 4))):
            line[k] = "x"
        return "".join(line)
    return lines(reach, make)


def paragraphs(reach):
    """Paragraphs of `reach` bytes of words, lines broken at about 60 characters, each ended by a blank line."""
    def make(rng, i, n):
        text = list(words(rng, n - 1))
        last = 0
        for k, c in enumerate(text):
            if c == " " and k - last >= 60:
                text[k] = "\n"
                last = k
        return "".join(text) + "\n"
    return lines(reach, make)


def zebra_on_every_line(reach):
    """Lines of words, each holding " zebra " somewhere."""
    def make(rng, i, n):
        head = rng.randint(1, n - 8)
        return words(rng, head) + " zebra " + words(rng, n - 7 - head)
    return lines(reach, make)


def rows_some_ending_active(reach):
    """CSV rows of six fields of any length, `reach` bytes with their commas, then active on every other
    row and closed on the others."""
    def make(rng, i, n):
        cuts = sorted(rng.randint(0, reach - 6) for _ in range(5))
        sizes = [b - a for a, b in zip([0] + cuts, cuts + [reach - 6])]
        return "".join(words(rng, size) + "," for size in sizes) + ("active" if i % 2 else "closed")
    return lines(reach + 7, make, max(2, 4096 // reach))


def runs_of_a(reach):
    """Lines of a's only."""
    return lines(reach, lambda rng, i, n: "a" * n)


# Section 1: (what, op, pattern, replacement or None, text of a reach, bound).
# A text's lines or paragraphs are `reach` bytes long with their newline, or
# hold a span of `reach` bytes (a <b> span, a quoted span, a word after ': ',
# a run of digits, six CSV fields), repeated to the size. bound None: matches
# consume what a start reads, or only a few starts a line read ahead, so
# CPython's work is about the text; a number: every start reads up to the
# reach, so CPython's work is the text times the reach (divided by a word's
# length for the shapes that start at words only), and rows whose MB x reach
# passes the bound are left out. CPython takes 0.3 to 1.4 s per 1,000 of MB x
# reach on the shapes bound at 10,000, 2 to 10 s on those bound at 1,000 (the
# splits outside quotes take 15 to 21 s at 10,000), and 4 to 9 s per 100 on
# the thousands separators, bound at 100, which keeps every row within about
# 20 s.
CHEAP = 10000
DEAR = 1000
DEAREST = 100
SHAPES = [
    ("look-ahead to ERROR on every other line", "re.sub", r"\w+(?=.*ERROR)", "#",
     error_every_other_line, CHEAP),
    ("negative look-ahead, lines of which half hold ERROR", "re.sub", r"(?m)^(?!.*ERROR).*$", "-",
     error_in_every_other_line, None),
    ("look-ahead to zebra, absent", "re.search", r"(?=.*zebra).*", None, plain_lines, CHEAP),
    ("tempered token to the ERROR ending every line", "re.sub", r"(?:(?!ERROR).)*ERROR", "#",
     error_ending_every_line, None),
    ("tempered token in <b> spans", "re.sub", r"<b>(?:(?!</b>).)*</b>", "#", bold_spans, None),
    ("possessive run of words before zebra, absent", "re.search", r"(?:\w+\s)*+zebra", None, clauses, DEAR),
    ("possessive run of lazy words before zebra, absent", "re.search", r"(?:\w+?\s)*+zebra", None, clauses,
     DEAR),
    ("lazy run of atomic words to heart", "re.sub", r"(?>\w+\s)*?heart", "#", clauses_to_heart, None),
    ("possessive run of atomic fields before x, absent", "re.search", r"(?>[^,\n]*,)*+x", None,
     rows_without_x_after_a_comma, DEAR),
    ("run of possessive fields to end", "re.sub", r"(?:[^,\n]*+,)*end", "#", rows_ending_end, None),
    ("lazy fields in a possessive group to X, half the rows", "re.sub", r"(?:[^,\n]*?,)++X", "#",
     rows_some_ending_x, DEAR),
    ("back reference to a later word on the line", "re.sub", r"\b(\w+)\b(?=.*\b\1\b)", "#",
     lines_of_few_words, CHEAP),
    ("look-behind before a word", "re.sub", r"(?<=: )\w+", "#", runs_after_colons, None),
    ("look-around a run of digits", "re.sub", r"(?<!\d)\d{3,}(?!\d)", "#", digit_runs, None),
    ("possessive run of any but a newline, then b", "re.search", r"(?:[^\n])++b", None, ab_lines, CHEAP),
    ("quoted span, back reference in a tempered token", "re.sub", r"([\"'])(?:(?!\1).)*\1", "#",
     quoted_spans, None),
    ("commas outside double quotes, look-ahead to the line's end", "re.split",
     r'(?m),(?=(?:[^"\n]*"[^"\n]*")*[^"\n]*$)', None, quoted_csv_rows, DEAR),
    ("blanks outside single quotes, look-ahead to the line's end", "re.split",
     r"(?m)\s+(?=(?:[^'\n]*'[^'\n]*')*[^'\n]*$)", None, single_quoted_pairs, DEAR),
    ("x's before an even count of x's to the line's end", "re.sub", r"(?m)x(?=(?:[^x\n]*x[^x\n]*x)*[^x\n]*$)",
     "#", lines_with_some_x, None),
    ("thousands separators in runs of digits", "re.sub", r"(\d)(?=(?:\d{3})+(?!\d))", r"\1,", digit_runs, DEAREST),
    ("words, look-ahead to the paragraph's end", "re.sub", r"(?s)\w+(?=(?:(?!\n\n).)*\n\n)", "w", paragraphs,
     DEAR),
    ("dotall look-ahead to the zebra on every line", "re.sub", r"(?s)(?=.*zebra)\w+", "#", zebra_on_every_line,
     CHEAP),
    ("two lazy fields in an atomic group, then active", "re.sub", r"(?>(?:.+?,){2})active", "#",
     rows_some_ending_active, DEAR),
    ("two lazy fields in a possessive group, then active", "re.sub", r"(?:.+?,){2}+active", "#",
     rows_some_ending_active, DEAR),
    ("atomic run of a's before ',x', absent", "re.search", r"(?>a*),x", None, runs_of_a, CHEAP),
    ("back reference to a later word, a class to the line's end", "re.sub", r"(\b\w+\b)(?=[^\n]*\b\1\b)", "#",
     lines_of_few_words, CHEAP),
]


# Section 2 texts. Prose of the vocabulary, one line of words, CSV rows.
def prose_with_zebra():
    """Prose holding a zebra and an x, never a zebra before an x, and no '!'."""
    rng = random.Random(7)
    return words(rng, 1000) + ". A zebra " + words(rng, 1000) + " x " + words(rng, 1000) + ".\n"


def prose():
    rng = random.Random(8)
    return words(rng, 3000) + ".\n"


def one_line_of_words():
    return words(random.Random(9), 3000) + " "


def csv_rows():
    """CSV rows holding an X, never after a comma."""
    return lines(100, lambda rng, i, n: "mXm," + fields(rng, n - 4))


# (what, op, pattern, replacement or None, block, tail, growth): the text is
# the block repeated to the size, then the tail; growth "exp" (CPython never
# runs it) or "quad". Each answer is plain from the text: None for a search,
# the text itself for a sub.
BLOWUPS = [
    ("words then a period, exponential at the first start", "re.search", r"(\w+\s?)+$", None,
     one_line_of_words(), ".", "exp"),
    ("a's then b, exponential", "re.search", r"(a+)+$", None, "a", "b", "exp"),
    ("x's, then a y after a z, exponential", "re.search", r"(x+x+)+y", None, "x", "zy", "exp"),
    ("look-ahead to the text's end, no zebra", "re.sub", r"(?s)(?=.*zebra).", "#", prose(), None, "quad"),
    ("lazy to each zebra to the text's end, never zebrax", "re.search", r"(?s).*?zebra(?=x)", None,
     prose_with_zebra(), None, "quad"),
    ("the same with a class, no text starting with .*", "re.search", r"[^!]*?zebra(?=x)", None,
     prose_with_zebra(), None, "quad"),
    ("lazy fields in a possessive group to the last comma, no X", "re.search", r"(?:[^,]*?,)++X", None,
     csv_rows(), None, "quad"),
    ("possessive words to the end of one line ending in a period", "re.search", r"(?:\w+\s?)++$", None,
     one_line_of_words(), ".", "quad"),
    ("possessive blanks to the end, a letter after them", "re.search", r"\s++$", None, " ", "b", "quad"),
]


# Wide enough for every section-1 row's name, so that the tables show each row's reach.
NAME_WIDTH = max(len("%s %s, reach %d" % (pattern, op[3:], max(REACHES))) for _, op, pattern, *_ in SHAPES)


class Line(regex_lines.Row):
    def __init__(self, section, name, size, op, args, expected, shape, megabytes, growth=None):
        super().__init__(name, op, args, expected, cpython=expected is None or growth != "exp")
        self.section = section
        self.size = size
        self.shape = shape
        self.megabytes = megabytes
        self.growth = growth


def r(text):
    return repr(text)


def args(op, pattern, replacement, body):
    return [r(pattern)] + ([r(replacement)] if op == "re.sub" else []) + [body]


def size_name(length):
    return "%.3g MB" % (length / 1e6)


def body(block, times, tail):
    text = "O(%s,'*',%d)" % (r(block), times)
    return text if tail is None else "O(%s,'+',%s)" % (text, r(tail))


def linear_lines(sizes, scale, trim=True):
    out = []
    for number, (what, op, pattern, replacement, make, bound) in enumerate(SHAPES, 1):
        for reach in REACHES:
            block = make(reach)
            for megabytes in sizes:
                if trim and bound is not None and megabytes * reach > bound:
                    continue
                times = max(1, round(megabytes * 1e6 * scale / len(block)))
                name = "%s %s, reach %d" % (pattern, op[3:], reach)
                out.append(Line(1, name, size_name(len(block) * times), op,
                                args(op, pattern, replacement, body(block, times, None)), None, number, megabytes))
    return out


def blowup_lines(sizes, scale):
    out = []
    for number, (what, op, pattern, replacement, block, tail, growth) in enumerate(BLOWUPS, 1):
        for megabytes in sizes:
            times = max(1, round(megabytes * 1e6 * scale / len(block)))
            text = block * times + (tail or "")
            expected = "None" if op == "re.search" else regex_lines.digest(repr(text))
            name = "%s %s" % (pattern, op[3:])
            out.append(Line(2, name, size_name(len(text)), op, args(op, pattern, replacement, body(block, times, tail)),
                            expected, number, megabytes, growth))
    return out


def status(run, expected):
    if run.timed_out:
        return "TIME"
    if run.answer == regex_lines.REGEX_LIMIT:
        return "REF"
    if run.answer.startswith(BOUND):
        return "BOUND"  # a result past the runtime's bound on one value (a split into millions of strs)
    return "ok" if regex_lines.digest(run.answer) == expected else "WRONG"


def seconds(run):
    return "TIME" if run.timed_out else "%.2f" % run.cpu


def check_linear(sizes, scale, timeout, jobs, only):
    """CPython alone: each section-1 row at its size and at twice it, each quadratic blow-up at 10 to 80 KB."""
    def time_of(line):
        run = run_cpython(line, timeout)
        return None if run.timed_out else run.cpu

    def cell(t):
        return "TIME" if t is None else "%.3f" % t

    rows = list(zip(linear_lines(sizes, scale), linear_lines(sizes, 2 * scale)))
    rows = [(a, b) for a, b in rows if not only or only in "%s, %s" % (a.name, a.size)]
    print("Section 1, CPython's CPU s at the row's size and at twice it, and their ratio (2 is linear):")
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for (a, b), (t1, t2) in zip(rows, pool.map(lambda pair: (time_of(pair[0]), time_of(pair[1])), rows)):
            ratio = "-" if not t1 or t2 is None else "%.2f" % (t2 / t1)
            print("%-*s %9s %8s %9s %8s  %s" % (NAME_WIDTH, a.name, a.size, cell(t1), b.size, cell(t2), ratio),
                  flush=True)
    print("\nSection 2, CPython's CPU s at 10, 20, 40 and 80 KB (4 per doubling is quadratic):")
    for what, op, pattern, replacement, block, tail, growth in BLOWUPS:
        if growth == "exp" or (only and only not in pattern):
            continue
        cells = []
        for kb in (10, 20, 40, 80):
            times = max(1, round(kb * 1000 / len(block)))
            line = Line(2, pattern, "", op, args(op, pattern, replacement, body(block, times, tail)), None, 0, 0)
            cells.append(cell(time_of(line)))
        print("%-*s %s" % (NAME_WIDTH, "%s %s" % (pattern, op[3:]), "  ".join("%8s" % c for c in cells)), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("driver", nargs="?", default="build/bin/dwem-eval")
    parser.add_argument("--peer", action="append", default=[], help="[NAME=]PATH of another driver")
    parser.add_argument("--only", help="rows whose name and size hold this")
    parser.add_argument("--sizes", default=",".join("%g" % s for s in SIZES),
                        help="sizes in MB among %s" % ",".join("%g" % s for s in SIZES))
    parser.add_argument("--scale", type=float, default=1.0, help="multiplies every text's length")
    parser.add_argument("--section", type=int, choices=(1, 2), help="only this section")
    parser.add_argument("--jobs", type=int, default=1, help="rows run in parallel (timing runs use 1)")
    parser.add_argument("--timeout", type=float, default=60, help="seconds per process")
    parser.add_argument("--list", action="store_true", help="print the rows' names and stop")
    parser.add_argument("--check-linear", action="store_true", help="time CPython alone at growing sizes")
    options = parser.parse_args()

    sizes = tuple(float(s) for s in options.sizes.split(","))
    if not set(sizes) <= set(SIZES):
        parser.error("--sizes takes some of %s" % ",".join("%g" % s for s in SIZES))
    if options.check_linear:
        check_linear(sizes, options.scale, options.timeout, options.jobs, options.only)
        return 0
    lines_ = []
    if options.section in (None, 1):
        lines_ += linear_lines(sizes, options.scale)
    if options.section in (None, 2):
        lines_ += blowup_lines(sizes, options.scale)
    if options.only:
        lines_ = [line for line in lines_ if options.only in "%s, %s" % (line.name, line.size)]
    if options.list:
        for line in lines_:
            print("%d\t%s\t%s" % (line.section, line.name, line.size))
        return 0

    drivers = [Driver("main", options.driver)]
    for number, peer in enumerate(options.peer, 1):
        name, _, path = peer.rpartition("=")
        drivers.append(Driver(name or "peer%d" % number, path))
    # Per driver and section: ok, REF, WRONG, TIME and "in time" (section 1:
    # answered within WITHIN x CPython; section 2: refused or answered within
    # BLOWUP_LIMIT s).
    counts = {(d.name, section): dict.fromkeys(("rows", "ok", "REF", "BOUND", "WRONG", "TIME", "in time"), 0)
              for d in drivers for section in (1, 2)}

    # A blow-up's sizes run in order in one task, so that CPython is not run at
    # a size its time at the last one says it would not finish in.
    tasks = [[line] for line in lines_ if line.section == 1]
    families = {}
    for line in lines_:
        if line.section == 2:
            families.setdefault(line.shape, []).append(line)
    tasks += list(families.values())

    def run_task(task):
        results = []
        last = None  # (MB, CPython's seconds or None for a time-out) at the last size
        for line in task:
            runs = [run_process([d.path, "py"], line.line(), options.timeout) for d in drivers]
            cpython = None
            if line.cpython and not (last and (last[1] is None or
                                               last[1] * (line.megabytes / last[0]) ** 2 > options.timeout)):
                cpython = run_cpython(line, options.timeout)
                last = (line.megabytes, None if cpython.timed_out else cpython.cpu)
            elif line.cpython:
                last = (line.megabytes, None)
            results.append((line, runs, cpython))
        return results

    header = "%-*s %10s %8s" % (NAME_WIDTH, "row", "size", "CPython") + \
        "".join(" %8s" % d.name[:8] for d in drivers) + \
        "  %-*s %7s  %s" % (6 * len(drivers), "answers", "ratio", "verdict")
    titles = {
        1: "Section 1, linear work: to be answered, within %gx CPython's CPU where CPython takes %g s or less"
           % (WITHIN, QUICK),
        2: "Section 2, blow-ups: to be refused, or answered as CPython, within %g s of CPU; timeout* is CPython "
           "not run (exponential, or quadratic and its time at the last size says it would pass --timeout)"
           % BLOWUP_LIMIT,
    }
    print("CPU seconds from wait4 (--timeout %g s); answers of the main driver, then each peer: ok (CPython's "
          "answer), REF (match limit exceeded), WRONG, TIME (past --timeout); ratio: main / CPython" % options.timeout)
    flagged = []
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        section = None
        for results in pool.map(run_task, tasks):
            for line, runs, cpython in results:
                if line.section != section:
                    section = line.section
                    print("\n" + titles[section])
                    shown = SHAPES if section == 1 else BLOWUPS
                    for number in sorted({l.shape for l in lines_ if l.section == section}):
                        what, op, pattern = shown[number - 1][:3]
                        print("  %-26s %s" % (pattern + " " + op[3:], what))
                    print(header, flush=True)
                if cpython is not None and cpython.timed_out:
                    expected, python = line.expected, "timeout"
                elif cpython is not None:
                    expected, python = regex_lines.digest(cpython.answer), "%.2f" % cpython.cpu
                    if line.expected is not None and expected != line.expected:
                        python += "?"  # CPython disagrees with the answer the row states: a fault of the row
                else:
                    expected, python = line.expected, "timeout*"
                answers = [status(run, expected) if expected is not None or run.timed_out else "?" for run in runs]
                python_cpu = cpython.cpu if cpython is not None and not cpython.timed_out else None
                for d, run, answer in zip(drivers, runs, answers):
                    c = counts[d.name, line.section]
                    c["rows"] += 1
                    c[answer] = c.get(answer, 0) + 1
                    if line.section == 1:
                        c["in time"] += answer == "ok" and python_cpu is not None and run.cpu <= WITHIN * python_cpu
                    else:
                        c["in time"] += answer in ("ok", "REF") and run.cpu <= BLOWUP_LIMIT
                main_run, main_answer = runs[0], answers[0]
                ratio = main_run.cpu / python_cpu if python_cpu else None
                if line.section == 1:
                    if main_answer != "ok":
                        verdict = "FLAG: " + {"REF": "refused", "WRONG": "wrong", "TIME": "timed out",
                                              "BOUND": "past the size bound"}.get(main_answer, "no CPython answer")
                    elif python_cpu is not None and python_cpu <= QUICK and ratio > WITHIN:
                        verdict = "FLAG: over %gx" % WITHIN
                    else:
                        verdict = "pass"
                elif main_answer in ("ok", "REF") and main_run.cpu <= BLOWUP_LIMIT:
                    verdict = "pass (%s)" % ("refused" if main_answer == "REF" else "answered")
                elif main_answer in ("ok", "REF"):
                    verdict = "FLAG: over %g s" % BLOWUP_LIMIT
                else:
                    verdict = "FLAG: " + {"WRONG": "wrong", "TIME": "timed out"}.get(main_answer, "no answer to compare")
                report = "%-*s %10s %8s" % (NAME_WIDTH, line.name, line.size, python) + \
                    "".join(" %8s" % seconds(run) for run in runs) + \
                    "  %-*s %7s  %s" % (6 * len(drivers), " ".join(answers),
                                        "-" if ratio is None else "%.2fx" % ratio, verdict)
                print(report, flush=True)
                if verdict.startswith("FLAG"):
                    flagged.append(report)
    for section, in_time in ((1, "answered within %gx CPython" % WITHIN),
                             (2, "refused or answered within %g s" % BLOWUP_LIMIT)):
        if not any(line.section == section for line in lines_):
            continue
        print("\nSection %d, per driver:" % section)
        print("%-12s %6s %8s %8s %6s %9s  %s" % ("driver", "rows", "answered", "refused", "wrong", "timed out",
                                                 in_time))
        for d in drivers:
            c = counts[d.name, section]
            print("%-12s %6d %8d %8d %6d %9d  %d" % (d.name[:12], c["rows"], c["ok"], c["REF"], c["WRONG"],
                                                     c["TIME"], c["in time"]))
    if flagged:
        print("\nFlagged rows of the main driver:")
        print(header)
        print("\n".join(flagged))
    main_counts = [counts[drivers[0].name, section] for section in (1, 2)]
    return 1 if any(c["WRONG"] or c["TIME"] for c in main_counts) else 0


if __name__ == "__main__":
    sys.exit(main())
