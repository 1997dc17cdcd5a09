#!/usr/bin/env python3
"""A differential of two builds of the regular-expression runtime: every
pattern the project has, run through `dwem-eval py` of an OLD and a NEW build
with the same lines; every line whose answers differ is reported with its
pattern, operation and both answers, and counted per source. A refactor of
the module must leave the report empty.

Usage: scripts/regex-differential.py OLD_DWEM_EVAL NEW_DWEM_EVAL [--jobs N] [--timeout S]
           [--max-text N] [--max-blowup-text N] [--family-tokens N] [--family-sample F]
           [--corpus DIR]... [--engines-corpus DIR]... [--show N] [--report FILE] [--list]
           [--cases] [--atomic-forms] [--pcre2-quirks] [--test-literals] [--lines-rows]
           [--ordinary-rows] [--pcre2-linear-rows] [--fuzz-seeds] [--family]

Sources, all by default, or those flagged (a corpus given alone runs alone):
the test data regex_cases.txt, regex_atomic_forms.txt and
regex_pcre2_quirks.txt; the string literals of the C++ tests and fuzz targets
that compile patterns, each over a few short texts; the rows of
tests/regex_lines.py (those of bench/regex_lines.py), bench/regex_ordinary.py
and bench/regex_pcre2_linear.py, texts shrunk to --max-text code points
(50,000; --max-blowup-text, 5,000, where the work grows faster than the
text); the fuzz seeds and any corpus, decoded as fuzz/regex.cpp
(--corpus) or fuzz/regex_engines.cpp (--engines-corpus) decode an input; and
every pattern of up to --family-tokens (3) of TOKENS over FAMILY_TEXTS. Each
build is one long-lived process per job; a line unanswered within --timeout
(20 s), or that kills the process, is reported and the process restarted.
All sources take about 90 s with --jobs 2. Exit status 1 on any difference
or failure.

The driver answers only re.search (span and groups), re.sub and re.split, so
match and fullmatch at a position are written as a search behind
(?<=\\A(?s:.){pos}) or \\A (and before \\Z), global flags kept in front,
search at a position behind (?<=(?s:.){pos}), all matches as a sub whose
template writes every group; a split's maxsplit cannot be written. These
forms answer as CPython's match, fullmatch and pos do.
"""
import argparse
import ast
import concurrent.futures
import hashlib
import itertools
import json
import os
import re
import select
import subprocess
import sys
import tempfile
import threading
import time
import warnings
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TESTS = os.path.join(ROOT, "dwem-engine", "tests")
DATA = os.path.join(TESTS, "data")
BENCH = os.path.join(ROOT, "bench")
FUZZ = os.path.join(ROOT, "fuzz")


# ---------------------------------------------------------------- lines

def lit(text):
    """A str in the driver's literal syntax (Python 3.11's): repr escapes
    every character that a line cannot hold as it stands."""
    return repr(text)


def valid(text):
    """Whether the str is valid UTF-8 text (no lone surrogates)."""
    try:
        text.encode("utf-8")
        return True
    except UnicodeEncodeError:
        return False


def decoded(data):
    """bytes as a str, or None where they are not valid UTF-8."""
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return None


FLAG_GROUP = re.compile(r"\(\?[aiLmsux]+\)")
BLANKS = re.compile(r"\s+")


def global_flags(pattern):
    """The settings of global flags that open the pattern, and the blanks
    between them once verbose mode is on, as Python reads them."""
    end = 0
    verbose = False
    while True:
        m = FLAG_GROUP.match(pattern, end) or (BLANKS.match(pattern, end) if verbose else None)
        if not m:
            return pattern[:end]
        verbose |= "x" in m.group()
        end = m.end()


def wrapped(pattern, mode, pos=0):
    """The pattern as a search that answers `mode` (search, match or
    fullmatch) at code point `pos`: its leading global flags stay in front,
    as Python wants them there; a verbose pattern's comment is ended before
    the closing parenthesis, and a quote (\\Q) too."""
    flags = global_flags(pattern)
    body = pattern[len(flags):]
    if "\\Q" in body:
        body += "\\E"
    if "x" in flags:
        body += "\n"
    if mode == "search":
        head = "(?<=(?s:.){%d})" % pos if pos > 0 else ""
    else:
        head = "(?<=\\A(?s:.){%d})" % pos if pos > 0 else "\\A"
    return flags + head + "(?:" + body + ")" + ("\\Z" if mode == "fullmatch" else "")


_readings = {}
_readings_lock = threading.Lock()


def cpython_reading(pattern):
    """(groups, error) as CPython compiles the pattern: groups None where it
    does not (PCRE2's own syntax, which the runtime takes, among others)."""
    with _readings_lock:
        if pattern in _readings:
            return _readings[pattern]
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            reading = (re.compile(pattern).groups, None)
    except re.error as e:
        reading = (None, e.msg)
    except Exception as e:  # noqa: BLE001 - any refusal means: not known
        reading = (None, type(e).__name__)
    with _readings_lock:
        if len(_readings) > 100000:
            _readings.clear()
        _readings[pattern] = reading
    return reading


def group_count(pattern):
    return cpython_reading(pattern)[0]


MOST_GROUPS_WRITTEN = 20


def every_group_template(pattern):
    """A template writing group 0 and every group (the first twenty and the
    last), which makes a sub show all the matches' groups."""
    count = group_count(pattern)
    if not count:
        return "<\\g<0>>"
    groups = list(range(min(count, MOST_GROUPS_WRITTEN) + 1))
    if count > MOST_GROUPS_WRITTEN:
        groups.append(count)
    return "<" + "|".join("\\g<%d>" % g for g in groups) + ">"


def search_line(pattern, text):
    return "re.search %s %s" % (lit(pattern), lit(text))


def sub_line(pattern, template, text):
    return "re.sub %s %s %s" % (lit(pattern), lit(template), lit(text))


def split_line(pattern, text):
    return "re.split %s %s" % (lit(pattern), lit(text))


def at_pos(mode, pattern, text, pos):
    """(op, line) of search, match or fullmatch at pos, clamped as Python clamps it."""
    pos = max(0, min(pos, len(text)))
    label = mode if pos == 0 else "%s@%d" % (mode, pos)
    # A stray ")" would close the group written around the pattern; it is an
    # error in any operation, which the plain search answers.
    if (mode == "search" and pos == 0) or cpython_reading(pattern)[1] == "unbalanced parenthesis":
        return label, search_line(pattern, text)
    return label, search_line(wrapped(pattern, mode, pos), text)


def generic_lines(pattern, text):
    """(op, line) of search, match, fullmatch, all matches and split."""
    yield "search", search_line(pattern, text)
    yield at_pos("match", pattern, text, 0)
    yield at_pos("fullmatch", pattern, text, 0)
    yield "findall", sub_line(pattern, every_group_template(pattern), text)
    yield "split", split_line(pattern, text)


class Case:
    """One line and what it asks, for the report: the pattern and the text
    as the report shows them (in the driver's syntax)."""
    __slots__ = ("op", "pattern", "text", "line")

    def __init__(self, op, pattern, text, line):
        self.op, self.pattern, self.text, self.line = op, pattern, text, line


def cases_of(pattern, text, lines):
    for op, line in lines:
        yield Case(op, lit(pattern), lit(text), line)


# ---------------------------------------------------------------- data files

def json_rows(name):
    with open(os.path.join(DATA, name), encoding="utf-8") as f:
        for line in f:
            if line.startswith("["):
                yield json.loads(line)


def source_cases():
    """regex_cases.txt: [operation, pattern, text, argument, expected, note]."""
    for op, pattern, text, arg, _expected, _note in json_rows("regex_cases.txt"):
        if not (valid(pattern) and valid(text)):
            continue
        if op in ("search", "match", "fullmatch"):
            label, line = at_pos(op, pattern, text, int(arg))
        elif op == "findall":
            label, line = "findall", sub_line(pattern, every_group_template(pattern), text)
        elif op == "split":
            label, line = "split" if int(arg) == 0 else "split (maxsplit %d not written)" % int(arg), \
                split_line(pattern, text)
        elif op == "sub":
            if not valid(arg):
                continue
            label, line = "sub", sub_line(pattern, arg, text)
        else:
            raise ValueError("regex_cases.txt: unknown operation %r" % op)
        yield Case(label, lit(pattern), lit(text), line)


def pattern_text_rows(name):
    """regex_atomic_forms.txt and regex_pcre2_quirks.txt: [pattern, text, expected...]."""
    for row in json_rows(name):
        pattern, text = row[0], row[1]
        if valid(pattern) and valid(text):
            yield from cases_of(pattern, text, generic_lines(pattern, text))


def source_atomic_forms():
    return pattern_text_rows("regex_atomic_forms.txt")


def source_pcre2_quirks():
    return pattern_text_rows("regex_pcre2_quirks.txt")


# ---------------------------------------------------------------- C++ literals

CPP_ESCAPES = {"n": 10, "t": 9, "r": 13, "a": 7, "b": 8, "f": 12, "v": 11, "\\": 92, "'": 39, '"': 34, "?": 63}
RAW_START = re.compile(r'(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(')
STRING_START = re.compile(r'(?:u8|u|U|L)?"')
IDENTIFIER = re.compile(r"[A-Za-z_0-9]*")


def cpp_unescape(body):
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("utf-8")
            i += 1
            continue
        e = body[i + 1]
        i += 2
        if e in CPP_ESCAPES:
            out.append(CPP_ESCAPES[e])
        elif e in "01234567":
            j = i
            while j < len(body) and j < i + 2 and body[j] in "01234567":
                j += 1
            out.append(int(body[i - 1:j], 8) & 0xFF)
            i = j
        elif e == "x":
            j = i
            while j < len(body) and body[j] in "0123456789abcdefABCDEF":
                j += 1
            out.append(int(body[i:j], 16) & 0xFF)
            i = j
        elif e in "uU":
            n = 4 if e == "u" else 8
            out += chr(int(body[i:i + n], 16)).encode("utf-8", "surrogatepass")
            i += n
        else:
            out += e.encode("utf-8")
    return bytes(out)


def cpp_literals(source):
    """The string literals of C++ source, adjacent ones joined, each as
    (bytes, start, end) in the source; comments and character literals
    passed over."""
    out = []
    i, n = 0, len(source)
    pending = None  # [bytes, start, end] of the literal that the next may continue
    while i < n:
        c = source[i]
        if source.startswith("//", i):
            i = source.find("\n", i)
            i = n if i < 0 else i
            continue
        if source.startswith("/*", i):
            i = source.find("*/", i + 2)
            i = n if i < 0 else i + 2
            continue
        if c.isspace():
            i += 1
            continue
        if c == "#" and not source[source.rfind("\n", 0, i) + 1:i].strip():
            i = source.find("\n", i)  # a preprocessor line: #include "x.h" is no pattern
            i = n if i < 0 else i
            continue
        previous = source[i - 1] if i > 0 else " "
        word_start = not (previous.isalnum() or previous == "_")
        m = RAW_START.match(source, i) if word_start else None
        value = None
        if m:
            close = ")" + m.group(1) + '"'
            end = source.find(close, m.end())
            if end < 0:
                break
            value = source[m.end():end].encode("utf-8")
            stop = end + len(close)
        else:
            m = STRING_START.match(source, i) if word_start or c == '"' else None
            if m:
                j = m.end()
                while j < n and source[j] != '"':
                    j += 2 if source[j] == "\\" else 1
                value = cpp_unescape(source[m.end():j])
                stop = j + 1
        if value is not None:
            stop = IDENTIFIER.match(source, stop).end()  # a suffix such as sv
            if pending is not None:
                pending[0] += value
                pending[2] = stop
            else:
                pending = [value, i, stop]
            i = stop
            continue
        if pending is not None:
            out.append(tuple(pending))
            pending = None
        if c == "'" and not previous.isdigit():  # a character literal, not a digit separator
            j = i + 1
            while j < n and source[j] != "'":
                j += 2 if source[j] == "\\" else 1
            i = j + 1
            continue
        m = IDENTIFIER.match(source, i)
        i = max(m.end(), i + 1)
    if pending is not None:
        out.append(tuple(pending))
    return out


REGEX_CALL = re.compile(r"\b(re_compile|re_match|re_sub|re_split|re_find_all|RuntimeRegex|fixed_pattern)\b")
PATTERN_CONTEXT = re.compile(r"re_compile|RuntimeRegex|fixed_pattern|\bpattern\(|\bcompile\(|Patterns?\b|kForms")


def literal_files():
    """C++ files that compile patterns: all literals of those named for
    regular expressions, the literals of a pattern's statement in the others."""
    dirs = [TESTS, FUZZ, os.path.join(FUZZ, "common"), BENCH, os.path.join(ROOT, "dwem-engine", "src", "coerce")]
    for d in dirs:
        for name in sorted(os.listdir(d)):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(d, name)
            with open(path, encoding="utf-8", errors="surrogateescape") as f:
                source = f.read()
            if REGEX_CALL.search(source):
                yield path, source, "regex" in name


def short_texts(pattern, neighbour):
    """The texts a literal pattern runs over: empty, abc, its own characters
    (metacharacters left out), itself, and the literal after it in its row."""
    own = "".join(c for c in pattern if c not in "\\()[]{}?*+|^$.")
    texts = ["", "abc", own, own + " " + own, pattern]
    if neighbour is not None and len(neighbour) <= 300:
        texts.append(neighbour)
    seen = []
    for t in texts:
        if t not in seen:
            seen.append(t)
    return seen


def literal_patterns():
    """(pattern, neighbour) of every literal used as a pattern, once each."""
    seen = set()
    for path, source, all_literals in literal_files():
        literals = cpp_literals(source)
        for k, (value, start, end) in enumerate(literals):
            if not all_literals:
                statement_start = max(source.rfind(";", 0, start), source.rfind("}", 0, start), start - 2000)
                if not PATTERN_CONTEXT.search(source, statement_start, start):
                    continue
            pattern = decoded(value)
            if pattern is None or len(pattern) > 2000:
                continue
            neighbour = None
            if k + 1 < len(literals):
                nvalue, nstart, _ = literals[k + 1]
                between = source[end:nstart]
                if ";" not in between and "}" not in between:
                    neighbour = decoded(nvalue)
            key = (pattern, neighbour)
            if key not in seen:
                seen.add(key)
                yield pattern, neighbour


def source_test_literals():
    done = set()
    for pattern, neighbour in literal_patterns():
        for text in short_texts(pattern, neighbour):
            if (pattern, text) in done:
                continue
            done.add((pattern, text))
            yield from cases_of(pattern, text, generic_lines(pattern, text))


# ---------------------------------------------------------------- rows over long texts

class Shrinker:
    """A text argument in the driver's literal syntax (Python's, with O and M),
    shrunk to at most `limit` code points: the largest repetition count is
    halved until the text fits, and a string literal longer than the limit
    alone keeps its head."""

    def __init__(self, limit):
        self.limit = limit

    @staticmethod
    def is_repeat(node):
        return (isinstance(node, ast.Call) and isinstance(node.func, ast.Name) and node.func.id == "O"
                and len(node.args) == 3 and isinstance(node.args[1], ast.Constant) and node.args[1].value == "*"
                and isinstance(node.args[2], ast.Constant) and isinstance(node.args[2].value, int))

    def length(self, node):
        if isinstance(node, ast.Constant) and isinstance(node.value, str):
            return len(node.value)
        if self.is_repeat(node):
            return self.length(node.args[0]) * node.args[2].value
        if isinstance(node, ast.Call) and node.func.id == "O" and node.args[1].value == "+":
            return self.length(node.args[0]) + self.length(node.args[2])
        raise ValueError("not a text: %s" % ast.dump(node)[:100])

    def emit(self, node):
        if isinstance(node, ast.Constant):
            return lit(node.value) if isinstance(node.value, str) else repr(node.value)
        if isinstance(node, ast.Call):
            return "%s(%s)" % (node.func.id, ",".join(self.emit(a) for a in node.args))
        raise ValueError("cannot write %s" % ast.dump(node)[:100])

    def shrink(self, text):
        tree = ast.parse(text, mode="eval").body
        for _ in range(200):
            total = self.length(tree)
            if total <= self.limit:
                break
            repeats = [node for node in ast.walk(tree) if self.is_repeat(node) and node.args[2].value > 1]
            if repeats:
                node = max(repeats, key=lambda r: r.args[2].value)
                node.args[2].value = max(1, node.args[2].value // 2)
                continue
            strings = [node for node in ast.walk(tree)
                       if isinstance(node, ast.Constant) and isinstance(node.value, str)]
            longest = max(strings, key=lambda s: len(s.value))
            if len(longest.value) <= 1:
                break
            longest.value = longest.value[:max(1, len(longest.value) - (total - self.limit))]
        return self.emit(tree)


def row_cases(rows, options, blows_up=lambda row: False):
    """Cases of regex_lines.Row-like rows (op, args), the text argument
    shrunk: to --max-blowup-text where the row's work grows faster than the
    text (the meter's refusals cost seconds over the texts of linear rows),
    else to --max-text."""
    linear, blowup = Shrinker(options.max_text), Shrinker(options.max_blowup_text)
    for row in rows:
        if row.op not in ("re.search", "re.sub", "re.split"):
            continue
        args = list(row.args)
        args[-1] = (blowup if blows_up(row) else linear).shrink(args[-1])
        pattern = args[0] if len(args[0]) <= 300 else args[0][:300] + "..."
        yield Case("%s (%s)" % (row.op[3:], row.name), pattern, args[-1][:300], " ".join([row.op] + args))


def import_benches():
    # tests/regex_lines.py, not bench/regex_lines.py (its benchmark), is the module of rows.
    for path in (BENCH, TESTS):
        if path in sys.path:
            sys.path.remove(path)
        sys.path.insert(0, path)
    import regex_lines  # noqa: E402
    import regex_ordinary  # noqa: E402
    import regex_pcre2_linear  # noqa: E402
    return regex_lines, regex_ordinary, regex_pcre2_linear


def source_lines_rows(options):
    regex_lines = import_benches()[0]
    rows = regex_lines.rows(os.path.join(DATA, "regex_lines.txt"))
    return row_cases(rows, options, lambda row: row.expected == regex_lines.REGEX_LIMIT or not row.cpython)


def source_ordinary_rows(options):
    regex_ordinary = import_benches()[1]
    scale = options.max_text / 1e6
    # The hand-over blocks (gaps and matches of up to 400,000 bytes) do not
    # follow the scale: shrunk here by it, as the other texts are.
    regex_ordinary.HAND_OVER_SHAPES = sorted({(max(16, round(gap * scale)), max(16, round(length * scale)),
                                               round(group * scale))
                                              for gap, length, group in regex_ordinary.HAND_OVER_SHAPES})
    return row_cases(regex_ordinary.table(scale, (1,)), options)


def source_pcre2_linear_rows(options):
    linear = import_benches()[2]
    scale = options.max_text / 1e5
    rows = linear.linear_lines((0.1,), scale) + linear.blowup_lines((0.1,), scale)
    return row_cases(rows, options, lambda row: row.section == 2)


# ---------------------------------------------------------------- fuzz inputs

def utf8_width(data, pos):
    b = data[pos]
    n = 1 if b < 0xC0 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
    return n if pos + n <= len(data) else 1


def read_regex_input(data):
    """fuzz/common/regex_outcomes.h: (op, pattern, text) or None."""
    if len(data) < 2:
        return None
    rest = data[1:]
    zero = rest.find(b"\0")
    if zero < 0:
        return None
    return data[0], rest[:zero], rest[zero + 1:] * ((data[0] >> 6) + 1)


def leading_literal(p):
    """fuzz/common/regex_outcomes.h's leading_literal, over bytes: (from, to, text)."""
    i = 0
    while True:
        if p.startswith(b"\\A", i):
            i += 2
        elif p.startswith(b"^", i):
            i += 1
        elif p.startswith(b"(?m:^)", i):
            i += 6
        elif p.startswith(b"(?", i):
            k = i + 2
            while k < len(p) and chr(p[k]).isascii() and chr(p[k]).isalpha():
                k += 1
            if k == i + 2 or k == len(p) or p[k] != ord(")"):
                break
            i = k + 1
        else:
            break
    start = i
    text = bytearray()
    last, last_width = i, 0
    while i < len(p):
        width = 1
        matched = p[i:i + 1]
        if p[i] == ord("\\"):
            if i + 1 == len(p):
                break
            e = p[i + 1]
            punctuation = e < 0x80 and not chr(e).isalnum()
            matched = {ord("n"): b"\n", ord("r"): b"\r", ord("t"): b"\t"}.get(e, p[i + 1:i + 2] if punctuation else b"")
            if not matched:
                break
            width = 2
        elif p[i] >= 0x80:
            width = utf8_sequence_length(p, i)
            if width == 0:
                break
            matched = p[i:i + width]
        elif chr(p[i]) in ".^$*+?{}[]()|":
            break
        text += matched
        last, last_width = i, len(matched)
        i += width
    to = i
    if i < len(p) and text and chr(p[i]) in "*+?{":
        to = last
        del text[len(text) - last_width:]
    return start, to, bytes(text)


def utf8_sequence_length(p, i):
    c = p[i]
    lo, hi = 0x80, 0xBF
    if 0xC2 <= c <= 0xDF:
        n = 2
    elif 0xE0 <= c <= 0xEF:
        n = 3
        lo = 0xA0 if c == 0xE0 else lo
        hi = 0x9F if c == 0xED else hi
    elif 0xF0 <= c <= 0xF4:
        n = 4
        lo = 0x90 if c == 0xF0 else lo
        hi = 0x8F if c == 0xF4 else hi
    else:
        return 0
    if len(p) - i < n or not lo <= p[i + 1] <= hi:
        return 0
    return n if all(p[k] & 0xC0 == 0x80 for k in range(i + 2, i + n)) else 0


def lengthen_leading_literal(pattern, text, length, most_text, ending=b"", assertion=b""):
    start, to, literal = leading_literal(pattern)
    if not literal:
        return pattern, text
    longer = literal + ending
    written = pattern[start:to] + ending
    while len(longer) < length:
        longer += longer
        written += written
    pattern = pattern[:start] + written + assertion + pattern[to:]
    if longer == literal:
        return pattern, text
    out = bytearray()
    frm = 0
    at = text.find(literal)
    while at >= 0:
        room = len(out) + (at - frm) + len(longer) + (len(text) - at - len(literal)) <= most_text
        out += text[frm:at] + (longer if room else literal)
        frm = at + len(literal)
        at = text.find(literal, frm)
    return pattern, bytes(out + text[frm:])


ENDINGS = [b"", b"-", b",", b":", b" ", b"\n", b"\r\n", "é".encode(), "一".encode(), "😀".encode()]
ASSERTIONS = [b"", b"\\b", b"\\B", b"(?:x|\\b)", b"x?\\b", b"(y|)\\b", b"$", b"(?m:$)", b"\\Z"]
MASK64 = (1 << 64) - 1


def grown_text(seed, control):
    """fuzz/regex_engines.cpp's grown_text, over bytes."""
    most = 512 << ((control >> 2) & 7)
    scale = control >> 5
    points = []
    i = 0
    while i < len(seed):
        w = utf8_width(seed, i)
        points.append(seed[i:i + w])
        i += w
    out = bytearray()
    if not points:
        return b""

    def append_up_to(piece, times):
        for _ in range(times):
            if len(out) + len(piece) > most:
                return False
            out.extend(piece)
        return True

    kind = control & 3
    if kind == 0:
        while append_up_to(seed, 1):
            pass
        for point in points:
            if not append_up_to(point, 1):
                break
        return bytes(out)
    if kind in (1, 3):
        while True:
            before = len(out)
            k = 0
            while k + 1 < len(seed):
                count = seed[k]
                times = count if count < 0x80 else (count - 0x7F) << (3 + scale)
                point = seed[k + 1:k + 1 + utf8_width(seed, k + 1)]
                if not append_up_to(point, times):
                    return bytes(out)
                k += 1 + len(point)
            if len(out) == before or kind != 3:
                return bytes(out)
    state = 0xCBF29CE484222325 ^ control
    for c in seed:
        state = ((state ^ c) * 0x100000001B3) & MASK64

    def rand():
        nonlocal state
        state ^= (state << 13) & MASK64
        state ^= state >> 7
        state ^= (state << 17) & MASK64
        return state

    while True:
        point = points[rand() % len(points)]
        if not append_up_to(point, 1 + rand() % (1 << scale)):
            return bytes(out)


def regex_input(data):
    """fuzz/regex.cpp: (op, pattern, text, lines) or None."""
    got = read_regex_input(data)
    if got is None:
        return None
    op, pattern, text = got
    pattern, text = decoded(pattern), decoded(text)
    if pattern is None or text is None:
        return None
    pos = op & 7 if op & 8 else 0
    lines = [at_pos(mode, pattern, text, pos) for mode in ("search", "match", "fullmatch")]
    lines.append(("findall", sub_line(pattern, every_group_template(pattern), text)))
    lines.append(("split", split_line(pattern, text)))
    template = "<\\g<0>>" if op & 64 else ""
    lines.append(("sub %r" % template, sub_line(pattern, template, text)))
    return pattern, text, lines


def engines_input(data):
    """fuzz/regex_engines.cpp: (op, pattern, text, lines) or None."""
    size = len(data)
    control = 0
    if size > 0 and data[0] & 0x20:
        zero, last_zero = data.find(b"\0", 1), data.rfind(b"\0")
        if zero >= 0 and last_zero > zero:
            if last_zero + 1 < size:
                control = data[last_zero + 1]
            data = data[:last_zero]
    got = read_regex_input(data)
    if got is None:
        return None
    op, pattern, text = got
    if len(pattern) >= 2 and pattern[0] == 0xFF:
        text = grown_text(text, pattern[1])
        pattern = pattern[2:]
    if op & 0x20:
        pattern, text = lengthen_leading_literal(pattern, text, 32 << (op & 3), 1 << 16,
                                                 ENDINGS[(control & 15) % len(ENDINGS)],
                                                 ASSERTIONS[(control >> 4) % len(ASSERTIONS)])
    pattern, text = decoded(pattern), decoded(text)
    if pattern is None or text is None:
        return None
    lines = []
    for mode in ("search", "match", "fullmatch"):
        lines.append(at_pos(mode, pattern, text, 0))
        if op & 7:
            lines.append(at_pos(mode, pattern, text, op & 7))
    lines.append(("findall", sub_line(pattern, every_group_template(pattern), text)))
    lines.append(("split", split_line(pattern, text)))
    groups = group_count(pattern)
    templates = ["<\\g<0>>"]
    if groups is not None:
        templates += ["[\\g<%d>]" % groups, "<" + "".join("\\g<%d>|" % g for g in range(groups + 1))]
    for template in templates:
        lines.append(("sub %r" % template, sub_line(pattern, template, text)))
    return pattern, text, lines


def fuzz_cases(directory, reader):
    for name in sorted(os.listdir(directory)):
        path = os.path.join(directory, name)
        if not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            got = reader(f.read())
        if got is None:
            continue
        pattern, text, lines = got
        for op, line in lines:
            yield Case(op, lit(pattern), "%s (%s, %d code points)" % (lit(text[:100]), name, len(text)), line)


def source_fuzz_seeds():
    yield from fuzz_cases(os.path.join(FUZZ, "seeds", "regex"), regex_input)
    yield from fuzz_cases(os.path.join(FUZZ, "seeds", "regex_engines"), engines_input)


def source_corpus(options):
    for d in options.corpus:
        yield from fuzz_cases(d, regex_input)
    for d in options.engines_corpus:
        yield from fuzz_cases(d, engines_input)


# ---------------------------------------------------------------- the generated family

TOKENS = ["a", "b", ".", "\\w", "[ab]", "(", ")", "(?:", "(?=", "(?!", "(?<=", "(?>", "|", "*", "+", "?", "*?",
          "+?", "{2}", "{0,2}", "^", "$", "\\b", "\\1", "(?i)", "(?x)", " ", "#", "\\Q", "\\E", "{", "}"]
FAMILY_TEXTS = ["", "a", "ab", "aab", "ba\n", "abab", "A b#"]


def source_family(options):
    """Every pattern of up to --family-tokens tokens, over the short texts; a
    fixed fraction of them with --family-sample. With three tokens no
    pattern nests two unbounded repetitions, so none explodes."""
    keep = int(options.family_sample * (1 << 32))
    seen = set()
    for n in range(options.family_tokens + 1):
        for tokens in itertools.product(TOKENS, repeat=n):
            pattern = "".join(tokens)
            if pattern in seen:
                continue
            seen.add(pattern)
            if options.family_sample < 1 and zlib.crc32(pattern.encode()) >= keep:
                continue
            for text in FAMILY_TEXTS:
                yield from cases_of(pattern, text, generic_lines(pattern, text))


# ---------------------------------------------------------------- the two processes

class Driver:
    """One long-lived `dwem-eval py` process, restarted after a line it does
    not answer within the timeout or dies on."""

    def __init__(self, path, timeout):
        self.path = path
        self.timeout = timeout
        self.process = None
        self.stderr = None

    def start(self):
        self.stderr = tempfile.TemporaryFile()
        self.process = subprocess.Popen([self.path, "py"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self.stderr)
        os.set_blocking(self.process.stdin.fileno(), False)

    def stop(self):
        if self.process is None:
            return
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        for stream in (self.process.stdin, self.process.stdout):
            try:
                stream.close()
            except OSError:
                pass
        self.stderr.close()
        self.process = None

    def stderr_tail(self):
        self.stderr.seek(0, os.SEEK_END)
        size = self.stderr.tell()
        self.stderr.seek(max(0, size - 300))
        return self.stderr.read().decode("utf-8", "replace").strip().replace("\n", " | ")

    def answer(self, lines):
        """The answers to the lines, and the longest seconds one took; a line
        that failed has a marker answer starting with '!! '."""
        answers = []
        slowest = (0.0, None)
        while len(answers) < len(lines):
            if self.process is None:
                self.start()
            got, failure, slow = self.run(lines[len(answers):])
            if slow[0] > slowest[0]:
                slowest = (slow[0], len(answers) + slow[1])
            answers += got
            if failure is not None:
                answers.append(failure)
                self.stop()
        return answers, slowest

    def run(self, lines):
        data = memoryview("".join(line + "\n" for line in lines).encode("utf-8"))
        wfd, rfd = self.process.stdin.fileno(), self.process.stdout.fileno()
        written = 0
        buffer = bytearray()
        scanned = 0
        got = []
        last = time.monotonic()
        slowest = (0.0, 0)
        writing = True
        while len(got) < len(lines):
            remaining = last + self.timeout - time.monotonic()
            if remaining <= 0:
                return got, "!! no answer within %g s" % self.timeout, slowest
            wait_write = [wfd] if writing and written < len(data) else []
            readable, writable, _ = select.select([rfd], wait_write, [], remaining)
            if writable:
                try:
                    written += os.write(wfd, data[written:written + (1 << 16)])
                except BlockingIOError:
                    pass
                except (BrokenPipeError, ConnectionResetError):
                    writing = False
            if readable:
                chunk = os.read(rfd, 1 << 20)
                if not chunk:
                    status = self.process.wait()
                    return got, "!! died (exit status %d): %s" % (status, self.stderr_tail()), slowest
                buffer += chunk
                while True:
                    newline = buffer.find(b"\n", scanned)
                    if newline < 0:
                        scanned = len(buffer)
                        break
                    got.append(buffer[:newline].decode("utf-8", "surrogateescape"))
                    del buffer[:newline + 1]
                    scanned = 0
                    now = time.monotonic()
                    if now - last > slowest[0]:
                        slowest = (now - last, len(got) - 1)
                    last = now
        return got, None, slowest


class Workers:
    """--jobs pairs of OLD and NEW processes, one pair a thread."""

    def __init__(self, options):
        self.options = options
        self.local = threading.local()
        self.all = []
        self.lock = threading.Lock()

    def pair(self):
        if not hasattr(self.local, "pair"):
            self.local.pair = (Driver(self.options.old, self.options.timeout),
                               Driver(self.options.new, self.options.timeout))
            with self.lock:
                self.all.append(self.local.pair)
        return self.local.pair

    def run(self, cases):
        old, new = self.pair()
        lines = [c.line for c in cases]
        old_answers, old_slow = old.answer(lines)
        new_answers, new_slow = new.answer(lines)
        return cases, old_answers, new_answers, max(old_slow, new_slow, key=lambda slow: slow[0])

    def close(self):
        for pair in self.all:
            for driver in pair:
                driver.stop()


def chunks(cases, most_lines=1000, most_bytes=1 << 21):
    chunk, size = [], 0
    for case in cases:
        chunk.append(case)
        size += len(case.line)
        if len(chunk) >= most_lines or size >= most_bytes:
            yield chunk
            chunk, size = [], 0
    if chunk:
        yield chunk


def short(text, most=300):
    return text if len(text) <= most else "%s... (%d chars, sha256 %s)" % (
        text[:most], len(text), hashlib.sha256(text.encode("utf-8", "surrogatepass")).hexdigest()[:16])


class Tally:
    def __init__(self, name):
        self.name = name
        self.lines = self.differ = self.failed_old = self.failed_new = self.duplicates = 0
        self.seconds = 0.0
        self.slowest = (0.0, "")


def run_source(name, cases, workers, options, report, shown):
    tally = Tally(name)
    started = time.monotonic()
    seen = set()

    def unique():
        for case in cases:
            key = hash(case.line)
            if key in seen:
                tally.duplicates += 1
                continue
            seen.add(key)
            yield case

    def handle(result):
        chunk, old_answers, new_answers, (slow_seconds, slow_index) = result
        tally.lines += len(chunk)
        if slow_index is not None and slow_seconds > tally.slowest[0]:
            tally.slowest = (slow_seconds, chunk[slow_index].line)
        for case, a, b in zip(chunk, old_answers, new_answers):
            tally.failed_old += a.startswith("!! ")
            tally.failed_new += b.startswith("!! ")
            failed = a.startswith("!! ") or b.startswith("!! ")
            if a == b and not failed:
                continue
            tally.differ += a != b
            kind = "DIFFERS" if a != b else "FAILED IN BOTH"
            if report is not None:
                report.write(json.dumps({"source": name, "kind": kind, "op": case.op, "pattern": case.pattern,
                                         "text": case.text, "line": case.line, "old": a, "new": b}) + "\n")
            if shown[name] < options.show:
                shown[name] += 1
                print("%s [%s] %s, pattern %s, text %s\n  line: %s\n  old:  %s\n  new:  %s" % (
                    kind, name, case.op, short(case.pattern, 200), short(case.text, 100),
                    short(case.line), short(a), short(b)), flush=True)

    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        pending = set()
        for chunk in chunks(unique()):
            pending.add(pool.submit(workers.run, chunk))
            if len(pending) >= 4 * options.jobs:
                done, pending = concurrent.futures.wait(pending, return_when=concurrent.futures.FIRST_COMPLETED)
                for future in done:
                    handle(future.result())
        for future in concurrent.futures.as_completed(pending):
            handle(future.result())
    tally.seconds = time.monotonic() - started
    return tally


SOURCES = [
    ("cases", "regex_cases.txt", lambda o: source_cases()),
    ("atomic-forms", "regex_atomic_forms.txt", lambda o: source_atomic_forms()),
    ("pcre2-quirks", "regex_pcre2_quirks.txt", lambda o: source_pcre2_quirks()),
    ("test-literals", "string literals of the C++ tests and fuzz targets as patterns",
     lambda o: source_test_literals()),
    ("lines-rows", "rows of tests/regex_lines.py (bench/regex_lines.py)", source_lines_rows),
    ("ordinary-rows", "rows of bench/regex_ordinary.py", source_ordinary_rows),
    ("pcre2-linear-rows", "rows of bench/regex_pcre2_linear.py", source_pcre2_linear_rows),
    ("fuzz-seeds", "fuzz/seeds/regex and fuzz/seeds/regex_engines", lambda o: source_fuzz_seeds()),
    ("family", "generated patterns of up to --family-tokens tokens", source_family),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old", help="the OLD build's dwem-eval")
    parser.add_argument("new", help="the NEW build's dwem-eval")
    parser.add_argument("--jobs", type=int, default=2, help="pairs of processes run in parallel (2)")
    parser.add_argument("--timeout", type=float, default=20, help="seconds a line may take (20)")
    parser.add_argument("--max-text", type=int, default=50000,
                        help="code points of a row's text at most, after shrinking (50000)")
    parser.add_argument("--max-blowup-text", type=int, default=5000,
                        help="the same for rows whose work grows faster than the text (5000)")
    parser.add_argument("--family-sample", type=float, default=1.0, help="fraction of the family kept (1)")
    parser.add_argument("--family-tokens", type=int, default=3, help="tokens of a family pattern at most (3)")
    parser.add_argument("--corpus", action="append", default=[], help="a corpus in fuzz/regex.cpp's format")
    parser.add_argument("--engines-corpus", action="append", default=[],
                        help="a corpus in fuzz/regex_engines.cpp's format")
    parser.add_argument("--show", type=int, default=20, help="differences printed per source (20)")
    parser.add_argument("--report", help="every difference and failure as JSON lines in this file")
    parser.add_argument("--list", action="store_true", help="print the lines of the chosen sources and stop")
    for name, what, _ in SOURCES:
        parser.add_argument("--" + name, action="store_true", help=what)
    options = parser.parse_args()

    chosen = [(name, make) for name, _, make in SOURCES if getattr(options, name.replace("-", "_"))]
    corpus = bool(options.corpus or options.engines_corpus)
    if not chosen and not corpus:
        chosen = [(name, make) for name, _, make in SOURCES]
    if corpus:
        chosen.append(("corpus", source_corpus))

    if options.list:
        for name, make in chosen:
            for case in make(options):
                print("%s\t%s" % (name, case.line))
        return 0

    for path in (options.old, options.new):
        if not os.access(path, os.X_OK):
            parser.error("not an executable: %s" % path)
    report = open(options.report, "w", encoding="utf-8") if options.report else None
    workers = Workers(options)
    shown = {name: 0 for name, _ in chosen}
    tallies = []
    started = time.monotonic()
    try:
        for name, make in chosen:
            tally = run_source(name, make(options), workers, options, report, shown)
            tallies.append(tally)
            print("%-18s %8d lines %6d differ  %4d failed (old) %4d failed (new)  %7.1f s  slowest line %.2f s"
                  % (name, tally.lines, tally.differ, tally.failed_old, tally.failed_new, tally.seconds,
                     tally.slowest[0]), flush=True)
    finally:
        workers.close()
        if report is not None:
            report.close()
    total = time.monotonic() - started
    print("\n%-18s %8s %8s %8s %8s %8s  %s" % ("source", "lines", "differ", "fail old", "fail new", "seconds",
                                               "slowest line (s, line)"))
    for t in tallies:
        print("%-18s %8d %8d %8d %8d %8.1f  %.2f %s" % (t.name, t.lines, t.differ, t.failed_old, t.failed_new,
                                                         t.seconds, t.slowest[0], short(t.slowest[1], 100)))
    print("%-18s %8d %8d %8d %8d %8.1f" % ("all", sum(t.lines for t in tallies), sum(t.differ for t in tallies),
                                           sum(t.failed_old for t in tallies), sum(t.failed_new for t in tallies),
                                           total))
    bad = any(t.differ or t.failed_old or t.failed_new for t in tallies)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
