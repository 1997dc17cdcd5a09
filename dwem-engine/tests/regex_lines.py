"""Regular-expression and strip lines over long texts, shared by the test
driver_regex_lines.py and the benchmark bench/regex_lines.py: ordinary work
that must be answered with CPython's answer, and work that grows faster than
the text, which must be refused with the regular expression's work limit.

A row's arguments are written in the driver's literal syntax, which is also
Python's once O and M are defined (see python_answer).
"""
import functools
import hashlib
import random
import re

REGEX_LIMIT = "error Other: re.error: match limit exceeded"

PROSE = "'The quick brown fox jumps over the lazy dog, 3.14 and 2.71; lorem ipsum dolor sit amet. '"


def prose(times):
    """The prose line repeated: 113636 times is 10 MB."""
    return "O(%s,'*',%d)" % (PROSE, times)


NATO = ("alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike november oscar papa "
        "quebec romeo sierra tango uniform victor whiskey xray yankee zulu").split()
MORE = ("amber basil cedar dune ember fjord gale heron iris jade kelp lotus maple nectar onyx pearl quartz "
        "raven sage thyme umber vale willow xenon yarrow zephyr birch coral flint").split()
WORDS20 = repr("|".join(NATO[:20]))
WORDS50 = repr("|".join((NATO + MORE)[:50]))


def numbered_words(count):
    return repr("|".join("w%04d" % i for i in range(count)))


def literal(count, tail):
    return "O(O('a','*',%d),'+','%s')" % (count, tail)


def after_299_a(tail):
    """299 a's, then the tail, in the driver's syntax."""
    return "O(O('a','*',299),'+',%r)" % tail


class Row:
    """op: re.search, re.sub, re.split or len; args: literal texts; expected:
    the answer line, or sha256:HEX:LENGTH of it for a long one; cpython: True
    when CPython's answer is the expected one, False when CPython takes hours
    (the benchmark runs CPython on the first); bench_only: a row of
    BENCH_ONLY, too slow for the test."""

    def __init__(self, name, op, args, expected, cpython=True, bench_only=False):
        self.name = name
        self.op = op
        self.args = args
        self.expected = expected
        self.cpython = cpython
        self.bench_only = bench_only

    def line(self):
        return " ".join([self.op] + self.args)


def digest(answer):
    """The answer as rows hold it: whole when short, else its hash and length."""
    data = answer.encode("utf-8", "surrogatepass")
    if len(data) <= 200:
        return answer
    return "sha256:%s:%d" % (hashlib.sha256(data).hexdigest(), len(data))


def python_answer(row):
    """CPython's answer line for a row, as the driver writes it."""
    env = {
        "O": lambda a, op, b: a * b if op == "*" else a + b,
        "M": lambda receiver, name, *args: getattr(receiver, name)(*args),
    }
    args = [eval(a, env) for a in row.args]  # noqa: S307 - the table's own literals
    if row.op == "re.search":
        m = re.search(args[0], args[1])
        return repr((m.span(), m.groups())) if m else "None"
    if row.op == "re.sub":
        return repr(re.sub(args[0], args[1], args[2]))
    if row.op == "re.split":
        return repr(re.split(args[0], args[1]))
    if row.op == "len":
        return str(len(args[0]))
    raise ValueError(row.op)


ALPHABET = "O('abcdefghij','*',%d)"
FOX = "O('The quick brown fox jumps over the lazy dog. ','*',%d)"
RUNS = "O('de','*',%d)"
WIDE_CLASS = repr("[" + "".join(chr(0x4E00 + 2 * k) for k in range(10000)) + "]")
BETWEEN = "O(%r,'*',333)" % "".join(chr(0x4E01 + 2 * k) for k in range(10000))  # 10 MB between its members

QUOTED = "O(O('\"','+',O('ab\\\\\"c','*',200000)),'+','\"')"  # "ab\"cab\"c...": 1 MB inside quotes
LAZY_QUOTED = "O(O('\"','+',O('ab','*',10000000)),'+','\"')"  # "abab...ab": 20 MB inside quotes
LOG = ("O(O('2024-01-02 ERROR disk full\\n','+',O('2024-01-03 WARN cpu hot\\n','*',3)),'*',40000)")  # 4 MB
SHORT_LINES = "O(O(O('a','*',70),'+','\\n'),'*',150000)"  # 10 MB of 70-character lines
PROSE_LINES = "O(%r,'*',22000)" % (PROSE[1:-1] + "\n")  # 2 MB of 90-character lines
PROSE_LINES_1MB = "O(%r,'*',11000)" % (PROSE[1:-1] + "\n")
CSV = "O('1234,john doe,active,42\\n1235,jane roe,inactive,17\\n','*',40000)"  # 2 MB of CSV rows
LOG21 = "O(O(O(%r,'*',20),'+',%r),'*',750)" % (  # 1 MB of log lines, one in 21 an ERROR
    "2026-12-16 04:00:00 INFO worker-3 handled request 4711 in 12 ms\n",
    "2026-12-16 04:00:01 ERROR worker-5 failed request 4712: disk full\n")
HEART = "O(%r,'*',12000)" % "The heart beats and the blood flows through the body, then the kidney filters it. "
WORDS_THEN_PERIOD = "O(O('word ','*',199999),'+','word.')"

# (name, op, args, cpython); the expected answers are in data/regex_lines.txt.
TABLE = [
    # Alternations of words, tried at every position.
    ("20 words, sub, 10 MB", "re.sub", [WORDS20, "'X'", prose(113636)], True),
    ("50 words, sub, 10 MB", "re.sub", [WORDS50, "'X'", prose(113636)], True),
    ("20 words, search, 10 MB", "re.search", [WORDS20, prose(113636)], True),
    ("50 words, sub, 1 MB", "re.sub", [WORDS50, "'X'", prose(11364)], True),
    ("(cat|dog|bird), sub, 1 MB", "re.sub", ["'(cat|dog|bird)'", "'X'", prose(11364)], True),
    ("3,000 words, search, 1.2 MB", "re.search", [numbered_words(3000), prose(13636)], True),
    ("2,000 words, search, 20 KB", "re.search", [numbered_words(2000), prose(227)], True),
    # Groups that repeat, a counted repetition, a loop over a quoted text, a back reference.
    ("three \\w+ groups, search, 10 MB", "re.search", ["'(\\\\w+) (\\\\w+) (\\\\w+) zzz'", prose(113636)], True),
    ("\\W+, split, 1 MB", "re.split", ["'\\\\W+'", prose(11364)], True),
    (".{80,} over short lines, 10 MB", "re.search", ["'.{80,}'", SHORT_LINES], True),
    ("quoted text, search, 1 MB", "re.search", ["'\"(?:[^\"\\\\\\\\]|\\\\\\\\.)*\"'", QUOTED], True),
    ("back reference, sub, 1 MB", "re.sub", ["'(\\\\w)\\\\1'", "'X'", prose(11364)], True),
    ("a*b over a run of a's and b", "re.search", ["'a*b'", "O(O('a','*',3000000),'+','b')"], True),
    # Case-insensitive words, whose other case is not in the text.
    ("(?i) word, sub, 10 MB", "re.sub", ["'(?i)LOREM'", "'X'", prose(113636)], True),
    ("(?i) word, split, 10 MB", "re.split", ["'(?i)QUICK'", prose(113636)], True),
    ("(?i) word, sub, 50 MB", "re.sub", ["'(?i)LOREM'", "'X'", prose(568180)], True),
    ("(?i) three words, sub, 1 MB", "re.sub", ["'(?i)error|warning|fatal'", "'X'", prose(11364)], True),
    # Literal patterns of 1, 31, 33, 41 and 1,001 bytes, and periodic ones.
    ("literal of 1 byte, sub, 10 MB", "re.sub", ["'o'", "'0'", prose(113636)], True),
    ("literal of 31 bytes, sub, 10 MB", "re.sub", ["'lorem ipsum dolor sit amet. The'", "'X'", prose(113636)], True),
    ("literal of 33 bytes, split, 10 MB", "re.split", ["'lorem ipsum dolor sit amet. The q'", prose(113636)], True),
    ("literal of 41 bytes, search", "re.search", [literal(40, "b"), literal(10000000, "b")], True),
    ("literal of 1,001 bytes, search", "re.search", [literal(1000, "b"), literal(10000000, "b")], True),
    ("literal of 30,001 bytes, split", "re.split",
     [literal(30000, "b"), "O(%s,'+',O('a','*',4900000))" % literal(30000, "b")], True),
    ("periodic literal, split", "re.split", ["O('ab','*',500)", "O('ab','*',5000000)"], True),
    # strip with a long argument.
    ("strip, 1 MB by 100 KB", "len", ["M(O('x','*',1000000),'strip',O('y','*',100000))"], True),
    ("strip, 100 MB by 10 MB", "len", ["M(O('x','*',100000000),'strip',O('y','*',10000000))"], True),
    ("strip, both ends", "len", ["M(O(O('y','*',1000000),'+',O('x','*',1000000)),'strip',O('yz','*',100000))"], True),
    # One match longer than PCRE2's own limit at a start position, in linear work.
    ("lazy quoted text, search, 20 MB", "re.search", ["'\"(.*?)\"'", LAZY_QUOTED], True),
    ("lazy quoted pairs, search, 20 MB", "re.search", ["'\"((?:ab)*?)\"'", LAZY_QUOTED], True),
    ("lazy group loop, search, 10 MB", "re.search", ["'(?:(a)|b)*?c'", "O(O('ab','*',5000000),'+','c')"], True),
    # Multi-line anchors over a log.
    ("(?m) log lines, sub, 4 MB", "re.sub",
     ["'(?m)^(\\\\d{4}-\\\\d{2}-\\\\d{2}) (ERROR|WARN) (.*)$'", "'\\\\2: \\\\3'", LOG], True),
    # A short pattern tried at every position, a search for every byte.
    (".?z absent, 10 MB", "re.search", ["'.?z'", ALPHABET % 1000000], True),
    (".{0,3}z absent, 10 MB", "re.search", ["'.{0,3}z'", ALPHABET % 1000000], True),
    (".?o, sub, 10 MB", "re.sub", ["'.?o'", "'X'", FOX % 230000], True),
    ("a+|b+|c+|d+|e+, sub, 20 MB", "re.sub", ["'a+|b+|c+|d+|e+'", "''", RUNS % 10000000], True),
    (".?z absent, 50 MB", "re.search", ["'.?z'", ALPHABET % 5000000], True),
    (".?o, sub, 52 MB", "re.sub", ["'.?o'", "'X'", FOX % 1150000], True),
    ("a+|b+|c+|d+|e+, sub, 50 MB", "re.sub", ["'a+|b+|c+|d+|e+'", "''", RUNS % 25000000], True),
    # Large patterns whose items are each tried once at each byte, and patterns
    # that a backtracking engine tries again from every start or at every
    # match: linear on the linear-time engine, and answered (the rows marked
    # False take CPython hours; their answers are plain from the texts).
    ("literal of 30,000 a's and [bc], 10 MB", "re.search", [literal(30000, "[bc]"), "O('a','*',10000000)"], True),
    ("class of 10,000 CJK, 10 MB between", "re.search", [WIDE_CLASS, BETWEEN], True),
    ("5,000 words over 10 MB of w", "re.search", [numbered_words(5000), "O('w','*',10000000)"], False),
    ("3,000 words w\\d* beside (a|aa)+c", "re.search",
     [numbered_words(3000).replace("|", "\\\\d*|")[:-1] + "\\\\d*|(a|aa)+c'",
      "O(O(O('a','*',20),'+','b'),'*',47620)"], False),
    ("(\\w+) zzz over a long word", "re.search", ["'(\\\\w+) zzz'", "O(O('a','*',1000000),'+',' zz')"], False),
    ("[^x]*x beside 10,000 a+, 1 MB", "re.search",
     ["O('[^x]*x','+',O('a+','*',10000))", "O(O('a','*',1000000),'+','b')"], False),
    ("literal of 10,000 a's and [bc], split, 3 MB", "re.split",
     [literal(10000, "[bc]"), "O('a','*',3000000)"], True),
    ("(a|aa)+c|b at every match", "re.sub", ["'(a|aa)+c|b'", "''", "O('aaaaaaaaaaaaaaaaaaaaaaaaaaaab','*',1000)"],
     False),
    ("(?:a|b)*[cd] from every start", "re.search", ["'(?:a|b)*[cd]'", "O('ab','*',50000)"], False),
    ("long tail after each give-back", "re.search",
     ["O(O('(a*)','+',O('a','*',5000)),'+','[bc]')", "O('a','*',30000)"], False),
    ("(a|aa)+c|b with \\Q\\E at every match", "re.sub",
     ["'(a|aa)+c|b\\\\Q\\\\E'", "''", "O('aaaaaaaaaaaaaaaaaaaaaaaaaaaaab','*',1000)"], False),
    ("1,500 words beside (a|aa)+c|b", "re.sub",
     [numbered_words(1500)[:-1] + "|(a|aa)+c|b'", "''", "O('aaaaaaaaaaaaaaaaaaaaaaaaaaaaab','*',3000)"], False),
    # Work that grows faster than the text on PCRE2, where the pattern needs
    # a backtracking engine or RE2 reads it otherwise (a "$" before a final
    # newline, counts over 1,000, case folding, a reference, a call): refused.
    ("(a|aa)+c$|b at every match", "re.sub",
     ["'(a|aa)+c$|b'", "''", "O('aaaaaaaaaaaaaaaaaaaaaaaaaaaab','*',1000)"], False),
    ("(?:a|b)*[cd]$ from every start", "re.search", ["'(?:a|b)*[cd]$'", "O('ab','*',50000)"], False),
    ("(a+)+$ backtracking", "re.search", ["'(a+)+$'", literal(40, "b")], False),
    ("(a|aa)+$ at every match", "re.sub", ["'(a|aa)+$'", "'-'", "O(O('b','+',O('a','*',60)),'+','b')"], False),
    ("(a|aa)+c beside 5,000 x{65535}", "re.search",
     ["O('(a|aa)+c|','+',O('x{65535}','*',5000))", "O('a','*',44)"], False),
    ("(?i)(a+)\\1b over 3 MB of A", "re.search", ["'(?i)(a+)\\\\1b'", "O('A','*',3000000)"], False),
    # A condition written as PCRE2's assertion, in a pattern too long for a
    # callout before each of its items: the meter still sees the items in it.
    ("(?(*pla:(a|a)+b)c) beside 20,000 x", "re.search",
     ["O('(?(*pla:(a|a)+b)c)','+',O('x','*',20000))", "O(O('a','*',30),'+',O('x','*',20000))"], False),
    # A counted repetition in a loop: what a start position is granted pays
    # for the repetition's passes once, not for the ways the loop splits
    # the line, which grow faster than the text.
    ("(?:[^\\n]{0,50})*Q over 1 MB", "re.search", ["'(?:[^\\\\n]{0,50})*Q'", prose(11364)], False),
    ("recursion that never returns", "re.search", ["'a(?R)'", "O('a','*',100000)"], False),
    ("group call that never returns", "re.search", ["'(a(?1))'", "O('a','*',100000)"], False),
    # Work that grows faster than the text on RE2: each place a long literal
    # is found read on to the end of the text by a way that fails. RE2
    # spends what it may read, and PCRE2, which cannot give back the
    # repetition, answers.
    ("300 a then (?:\\w*!|\\d) at every a", "re.search",
     ["O(O('a','*',300),'+','(?:\\\\w*!|\\\\d)')", "O('a','*',1000000)"], False),
    # The same after each match, on both engines (an unclosed quote at every
    # other byte): refused.
    ("(a)(?:\\w*!)? read to the end after each a", "re.sub", ["'(a)(?:\\\\w*!)?'", "''", "O('a','*',1000000)"],
     False),
    ("a quoted-string lexer over unclosed quotes", "re.sub",
     ["'(\"(?:[^\"\\\\\\\\]|\\\\\\\\.)*\")|(.)'", "'<\\\\g<0>>'", "O('\\\\\"','*',500000)"], False),
    # A word boundary after a long literal (patterns past 256 bytes), with
    # and without \A; an item repeated zero times, which matches the empty
    # string whatever it holds; a possessive count of lazy loops, which keeps
    # its first way (six single dots) and gives none of it back.
    ("299 a then -\\b[a-c]* over -1", "re.search", [after_299_a(r"-\b[a-c]*"), after_299_a("-1")], True),
    ("299 a then -(?:x|\\b) over -a", "re.search", [after_299_a(r"-(?:x|\b)"), after_299_a("-a")], True),
    ("\\A 299 a then -(?:x|\\b) over -a", "re.search",
     ["O(%r,'+',%s)" % (r"\A", after_299_a(r"-(?:x|\b)")), after_299_a("-a")], True),
    ("(?:\\s|(?=#)x){0}\\w+, sub", "re.sub", [repr(r"(?:\s|(?=#)x){0}\w+"), repr(r"<\g<0>>"), "'ab cd'"], True),
    ("(?:\\.+?){3,6}+0", "re.search", [repr(r"(?:\.+?){3,6}+0"), "'.........0X0'"], True),
    # Atomic groups and possessive repetitions of groups: an item before
    # one that may match nothing, and a repetition at the start that an
    # atomic group keeps from trying its ways; a group repeated no times in
    # a look-behind, which has no length there.
    ("a+(?:b)?+a", "re.search", [repr(r"a+(?:b)?+a"), "'aa'"], True),
    ("\\d+(?:,\\d{3})*+0", "re.search", [repr(r"\d+(?:,\d{3})*+0"), "'100'"], True),
    ("x?(?:a)*+x, sub", "re.sub", [repr(r"x?(?:a)*+x"), repr(r"<\g<0>>"), "'x x'"], True),
    ("\\s*(?:,\\s*)*+\\s, split", "re.split", [repr(r"\s*(?:,\s*)*+\s"), "'a  b'"], True),
    ("x?(?>(?:a)*)x", "re.search", [repr(r"x?(?>(?:a)*)x"), "'x'"], True),
    ("(?>\\w+|\\w)x", "re.search", [repr(r"(?>\w+|\w)x"), "'abx'"], True),
    ("(?>.*|)-, sub", "re.sub", [repr(r"(?>.*|)-"), "'#'", "'b-'"], True),
    ("(?:\\w+|\\w){1}+x", "re.search", [repr(r"(?:\w+|\w){1}+x"), "'abx'"], True),
    ("(?>a+?)b", "re.search", [repr(r"(?>a+?)b"), "'aaaaaab'"], True),
    ("(?<=(?:c|){0}a)b", "re.search", [repr(r"(?<=(?:c|){0}a)b"), "'ab'"], True),
    # Lazy repetitions in atomic groups over a few MB of lines.
    ("(?>.*?zebra) absent, 2 MB", "re.search", [repr(r"(?>.*?zebra)"), PROSE_LINES], True),
    ("(?>.*?zebra) absent, sub, 2 MB", "re.sub", [repr(r"(?>.*?zebra)"), "'#'", PROSE_LINES], True),
    ("(?>.*?zebra) absent, split, 2 MB", "re.split", [repr(r"(?>.*?zebra)"), PROSE_LINES], True),
    ("(?:.+?,){2}+active, sub, 2 MB of CSV", "re.sub", [repr(r"(?:.+?,){2}+active"), repr(r"<\g<0>>"), CSV], True),
    # Sixty lazy passes with a callout each at every start: about a
    # microsecond a byte, within the clock's ceiling on a slow machine too.
    ("(?>.{0,60}?zebra) absent, 1 MB", "re.search", [repr(r"(?>.{0,60}?zebra)"), PROSE_LINES_1MB], True),
    # Linear work whose every start position reads far ahead on PCRE2: a
    # look-ahead to the line's end, a tempered token, a possessive run of
    # words up to a word the text lacks. Each start is granted what it
    # reads ahead, so these are answered at every size of text.
    ("\\w+(?=.*ERROR), sub, 1 MB of log", "re.sub", [repr(r"\w+(?=.*ERROR)"), "'#'", LOG21], True),
    ("(?=.*zebra).* over lines, sub, 2 MB", "re.sub", [repr(r"(?=.*zebra).*"), "'#'", PROSE_LINES], True),
    ("tempered (?:(?!ERROR).)*ERROR, sub, 1 MB of log", "re.sub", [repr(r"(?:(?!ERROR).)*ERROR"), "'#'", LOG21],
     True),
    ("(?:\\w+\\s)*+zebra, sub, 3 MB", "re.sub", [repr(r"(?:\w+\s)*+zebra"), "'#'", prose(34091)], True),
    ("(?:\\w+?\\s)*+zebra, search, 2 MB", "re.search", [repr(r"(?:\w+?\s)*+zebra"), prose(22727)], True),
    ("(?>\\w+\\s)*?heart, sub, 1 MB", "re.sub", [repr(r"(?>\w+\s)*?heart"), "'H'", HEART], True),
    ("(?:[^\\n])++b over ab, 4 KB", "re.search", [repr(r"(?:[^\n])++b"), "O('ab','*',2000)"], True),
    # Blow-ups that reading ahead does not pay for: every start reads to the
    # text's end (CPython: 42 s), or one start reads its line in
    # exponentially many ways: refused.
    ("(?s)(?=.*zebra). from every start, 0.3 MB", "re.sub", [repr(r"(?s)(?=.*zebra)."), "'#'", prose(3409)], False),
    ("(\\w+\\s?)+$ over 200,000 words", "re.search", [repr(r"(\w+\s?)+$"), WORDS_THEN_PERIOD], False),
]


# Blocks of bench/regex_ordinary.py (which takes them from here), repeated up to
# 125 MB below: none holds a 'z', "zebra", "FATAL", a date written dd/dd/dddd or
# a line starting "CHAPTER", so searches for them read the whole text.
PROSE_BLOCK = (
    "In the spring of 1887, Dr. Eleanor Whitfield published her notes on the colour of arterial blood. "
    "She wrote: \"The color changes within seconds, not minutes.\" Her colleague, Prof. Henry Adams, "
    "disagreed; he measured 4.5 litres per minute at rest and 21.3 litres during exercise (see Table 2, "
    "p. 114). The heart beats about 72 times a minute, roughly 100,000 times a day, and pumps 7,200 litres. "
    "Oxygen binds to haemoglobin in the lungs and is released in the tissues, where the partial pressure "
    "is lower. Write to eleanor.whitfield@example.org or visit https://example.org/notes/1887?page=3 for "
    "the full text. On 12 March 1888 the society met again; the minutes were signed by J. K. Brown and "
    "M. O'Neill. Nobody asked whether the kidneys filter 180 litres a day, yet they do, and they return 99 "
    "per cent of it. It was a long meeting -- some said too long -- and the tea was cold!\n"
    "Why, asked the secretary, should the \"colour\" of blood matter at all? Because, answered Whitfield, "
    "a physician who can read it can tell how much oxygen it carries, and that is worth knowing.\n"
)

LOG_BLOCK = (
    "2024-03-15T08:12:01.123Z INFO  [http-8080-3] GET /api/v1/patients/1042 200 12ms client=192.168.10.21 "
    "user=\"alice\"\n"
    "2024-03-15T08:12:01.456Z DEBUG [scheduler] job=renal-sync took 3.2s rows=1520\n"
    "2024-03-15T08:12:02.001Z WARN  [http-8080-1] slow query: SELECT * FROM vitals WHERE patient_id = 1042 "
    "(812 ms)\n"
    "2024-03-15T08:12:02.117Z ERROR [http-8080-7] POST /api/v1/orders 500 87ms client=10.0.4.17 "
    "error=\"timeout after 30s\"\n"
    "2024-03-15T08:12:03.500Z INFO  [auth] login ok user=\"bob\" session=9f2c1e7a\n"
    "2024-03-15T08:12:03.877Z INFO  [http-8080-2] GET /static/app.js 304 1ms client=192.168.10.35\n"
    "2024-03-15T08:12:04.020Z WARN  [gc] pause 145ms heap=812M/1024M   \n"
    "2024-03-15T08:12:04.310Z ERROR [db-pool] connection reset by peer host=db-2.internal port=5432\n"
    "2024-03-15T08:12:05.001Z INFO  [http-8080-3] GET /api/v1/patients/1042/vitals?from=2024-03-01 200 "
    "48ms client=192.168.10.21 user=\"alice\"\n"
    "2024-03-15T08:12:05.642Z DEBUG [cache] hit ratio 0.93 entries=40961 evicted=12\n"
)


def blocks(block, megabytes):
    """The block repeated to about that many MB."""
    return "O(%r,'*',%d)" % (block, round(megabytes * 1e6 / len(block.encode("utf-8"))))


def joined(*texts):
    """The texts one after the other, in the driver's syntax."""
    whole = texts[0]
    for t in texts[1:]:
        whole = "O(%s,'+',%s)" % (whole, t)
    return whole


# A literal of 990 bytes that starts with a letter rare in the prose (2 H's a
# block) and holds no character that means something in a pattern.
HEADING = ("Here the notes turn from the colour of the blood to the work of the heart and the kidneys " * 11)[:990]
HEADED = repr(HEADING + r"(\d+)")
AT_30_MB = joined(blocks(PROSE_BLOCK, 30), repr(HEADING + "42"))
EVERY_10_MB = joined(*[t for n in ("10", "20", "30") for t in (blocks(PROSE_BLOCK, 10), repr(HEADING + n))])
CHAPTER = joined(blocks(PROSE_BLOCK, 62.5), repr("\nCHAPTER 2\n"), blocks(PROSE_BLOCK, 62.5))

# Lexers and patterns of hundreds of groups: a tokenizer of Python code and
# keyword lexers of SQL, where some named group matches at every position once
# the groups before it fail; alternations of named key=value groups; rows of
# many fields. bench/regex_ordinary.py runs them over 1 to 125 MB, BENCH_ONLY
# below at one size each.
PYTHON_BLOCK = '''\
"""Cardiac output from a patient's vitals, with the units the ward writes."""
import math
from dataclasses import dataclass, field

UNITS = {"hr": "beats/min", "sv": "mL", "glucose": "µmol/L", 'temp': '°C'}
LIMITS = (0x3C, 0o777, 1_000, 2.5e-3, 1E6, .5, 7j)


@dataclass(frozen=True)
class Vitals:
    hr: float  # heart rate
    sv: float = 70.0  # stroke volume, mL
    notes: list[str] = field(default_factory=list)

    def output(self) -> float:
        """Litres a minute: hr * sv / 1000.

        A rate outside 30 to 220 is a typo ("beats" typed twice)."""
        if not 30 <= self.hr <= 220:
            raise ValueError(f"heart rate {self.hr!r} out of range [30, 220]")
        return self.hr * self.sv / 1000


def parse(line: str, *, sep=",") -> dict[str, float]:
    r\'\'\'Reads "hr=72, sv=68.5" into {'hr': 72.0, 'sv': 68.5}; a key may be 'quoted'.\'\'\'
    values = {}
    for part in line.split(sep):
        if (eq := part.find("=")) < 0:
            continue  # not a pair: skip it
        key, raw = part[:eq].strip(" '\\"\\t"), part[eq + 1:]
        values[key] = float(raw) if raw.strip() else math.nan
    return values


def summary(readings, width=40):
    total, n = 0.0, 0
    for r in readings:
        total += r.output(); n += 1
    mean = total / n if n \\
        else float("nan")
    label = 'mean output (L/min)'
    bar = "#" * min(width, int(mean * 4)) if mean == mean else ''
    print(f"{label:<24}|{bar:{width}}| {mean:6.2f}", end="\\n")
    return {"n": n, "mean": mean, "ok": n > 0 and mean >= 4.0 and not mean != mean}


if __name__ == "__main__":
    rows = [Vitals(72, 68.5), Vitals(hr=64), Vitals(88, sv=81.0, notes=["after a run", 'it\\'s fine'])]
    result = summary(rows)
    assert result["n"] == 3, result
    flags = sum(1 << i for i, v in enumerate(rows) if v.hr > 70) & 0xFF ^ 0b101
    print(parse('hr=72, sv=68.5, "note"=1'), flags // 2, flags ** 2, -flags % 7, ~flags)
'''

# Comments, strings (triple-quoted first; a lone "" before a third " is not an
# empty string), numbers, names, operators, line ends, blanks and any other
# character, as a highlighter reads Python.
TOKENIZER = "|".join([
    r"(?P<COMMENT>\#[^\n]*)",
    r"(?P<STRING>[rRbBfFuU]{0,2}(?:"
    r'"""(?:[^"\\]|\\[\s\S]|"(?!""))*"""'
    r"|'''(?:[^'\\]|\\[\s\S]|'(?!''))*'''"
    r'|"(?!"")(?:[^"\\\n]|\\.)*"'
    r"|'(?!'')(?:[^'\\\n]|\\.)*'))",
    r"(?P<NUMBER>0[xXoObB][0-9a-fA-F_]+|\d[\d_]*(?:\.\d*)?(?:[eE][+-]?\d+)?j?|\.\d+j?)",
    r"(?P<NAME>[A-Za-z_]\w*)",
    r"(?P<OP>\*\*=?|//=?|<<=?|>>=?|->|:=|[-+*/%&|^@=!<>]=|[-+*/%=<>&|^~@:.,;()\[\]{}])",
    r"(?P<NL>\n)",
    r"(?P<WS>[ \t]+)",
    r"(?P<MISMATCH>.)",
])

SQL_KEYWORDS = (
    "SELECT FROM WHERE AND OR NOT IN IS NULL AS ON JOIN LEFT INNER OUTER GROUP BY ORDER HAVING LIMIT "
    "DISTINCT INSERT INTO VALUES UPDATE SET DELETE CASE WHEN THEN ELSE END BETWEEN LIKE "
    "EXISTS ASC DESC WITH UNION ALL COUNT SUM AVG MIN MAX CAST COALESCE CREATE TABLE INDEX VIEW DROP ALTER "
    "ADD COLUMN PRIMARY KEY FOREIGN REFERENCES UNIQUE CHECK DEFAULT CONSTRAINT INTEGER VARCHAR TEXT DATE "
    "TIMESTAMP BOOLEAN TRUE FALSE BEGIN COMMIT ROLLBACK TRANSACTION GRANT REVOKE TRIGGER PROCEDURE FUNCTION "
    "RETURNS DECLARE CURSOR FETCH NEXT ROWS ONLY OVER PARTITION WINDOW RANGE PRECEDING FOLLOWING CURRENT ROW "
    "INTERVAL EXTRACT RIGHT FULL CROSS NATURAL USING OFFSET RECURSIVE LATERAL FILTER"
).split()

SQL_BLOCK = (
    "SELECT p.id, p.name, AVG(v.hr) AS mean_hr, COUNT(*) AS n\n"
    "FROM patients AS p\n"
    "  INNER JOIN vitals AS v ON v.patient_id = p.id\n"
    "WHERE v.taken_at BETWEEN '2024-03-01' AND '2024-03-31' AND p.ward IN ('renal', 'cardio', 'O''Neill wing')\n"
    "GROUP BY p.id, p.name\n"
    "HAVING COUNT(*) >= 3 AND AVG(v.hr) <> 0\n"
    "ORDER BY mean_hr DESC, p.name ASC\n"
    "LIMIT 50;\n"
    "INSERT INTO vitals (patient_id, hr, sbp, dbp, spo2, taken_at)\n"
    "VALUES (1042, 72, 120, 80, 0.97, '2024-03-15 08:12:01'), (1043, 64, 135, 88, 0.99, NULL);\n"
    "UPDATE patients SET ward = 'renal', weight_kg = weight_kg * 0.98 WHERE id = 1044 AND NOT discharged;\n"
    "WITH recent AS (SELECT patient_id, MAX(taken_at) AS last_seen FROM vitals GROUP BY patient_id)\n"
    "SELECT CASE WHEN r.last_seen IS NULL THEN 'never' ELSE 'seen' END AS status, p.id || ':' || p.name\n"
    "FROM patients p LEFT OUTER JOIN recent r ON r.patient_id = p.id WHERE p.age > 65 OR p.bmi >= 30.5;\n"
    "DELETE FROM vitals WHERE hr < 20 OR hr > 250 OR spo2 NOT BETWEEN 0.5 AND 1.0;\n"
)


def keyword_lexer(groups):
    """A lexer of that many named groups: SQL's keywords (past them, dialect
    keywords that extend them, as CURRENT_DATE extends CURRENT, so that a
    keyword of the text is read again by each of its extensions), then
    identifiers, numbers, strings, blanks, operators and any other character."""
    tail = [r"(?P<IDENT>[A-Za-z_][A-Za-z0-9_]*)", r"(?P<NUMBER>\d+(?:\.\d+)?)", r"(?P<STRING>'(?:[^']|'')*')",
            r"(?P<BLANK>\s+)", r"(?P<OP><>|<=|>=|!=|\|\||[-+*/%=<>(),.;])", r"(?P<OTHER>.)"]
    names = list(SQL_KEYWORDS)
    while len(names) < groups - len(tail):
        names += ["%s_%d" % (k, len(names) // len(SQL_KEYWORDS)) for k in SQL_KEYWORDS]
    return "|".join([r"(?P<K_%s>\b%s\b)" % (k, k) for k in names[:groups - len(tail)]] + tail)


def key_value_groups(groups):
    """(?P<k0>key0=\\d+)|(?P<k1>key1=\\d+)|... of that many groups."""
    return "|".join(r"(?P<k%d>key%d=\d+)" % (i, i) for i in range(groups))


def key_value_block(groups):
    """keyN=N pairs, eight a line, each N of 0 to 1.25 times the groups once, in
    a scattered order: a fifth of the keys have no group."""
    keys = groups + groups // 4
    pairs = ["key%d=%d" % (n, n) for n in ((i * 7919) % keys for i in range(keys))]
    return "".join(pair + ("\n" if i % 8 == 7 else " ") for i, pair in enumerate(pairs)) + "\n"


def fields_pattern(fields):
    """(?m)^(\\d+),(\\d+),...$ of that many fields."""
    return r"(?m)^" + r"(\d+)," * (fields - 1) + r"(\d+)$"


FIELD_ROWS = 8  # rows of a fields block: the fifth lacks a value, so that its line is not matched


def fields_block(fields):
    """FIELD_ROWS rows of that many numbers of one to five digits."""
    rows = []
    for row in range(FIELD_ROWS):
        numbers = [str((row * 7919 + i * 104729) % 10 ** (1 + (row + i) % 5)) for i in range(fields)]
        if row == 4:
            numbers[fields // 2] = ""
        rows.append(",".join(numbers))
    return "\n".join(rows) + "\n"


# Random letters from a fixed seed, for the counted gaps: a DFA meets few
# states over a text of a short period, and these texts are to make one for
# a gap outgrow its memory. A block is repeated to the text's size.
RANDOM_LETTERS = 1000003


@functools.cache
def random_letters(letters, count=RANDOM_LETTERS):
    """That many letters, each as likely, from random bytes, built when first
    asked for: CPython's timed processes import this module and need none."""
    usable = 256 - 256 % len(letters)  # the bytes past the last whole round of letters are dropped
    table = bytes.maketrans(bytes(range(usable)), (letters * (usable // len(letters))).encode())
    rng = random.Random(1887)
    out = b""
    while len(out) < count:
        out += rng.randbytes((count - len(out)) * 257 // usable + 64).translate(table, bytes(range(usable, 256)))
    return out[:count].decode()


def dna_block():
    return random_letters("ACGT")


def protein_block():
    return random_letters("ACDEFGHIKLMNPQRSTVWY")


@functools.cache
def ab_c_block():
    """Random a's and b's with a 'c' after every 96 letters."""
    ab = random_letters("ab")
    return "".join(ab[i:i + 96] + "c" for i in range(0, len(ab), 96))


# Promoter boxes, sites and repeats with the bases between them counted.
DNA_MOTIFS = ("TATAAA[ACGT]{9,19}GG|CCAAT[ACGT]{2,8}GGC|GC[ACGT]{3,12}CCGCGG|TTGACA[ACGT]{15,19}TATAAT|"
              "AGGAGG[ACGT]{5,10}ATG|CACGTG[ACGT]{4,16}CAC|GAATTC[ACGT]{6,14}GGATCC|TGA[ACGT]{2,20}TGAC|"
              "CCA[ACGT]{10,18}TGG|GGGCGG[ACGT]{3,9}CCGC|AATAAA[ACGT]{10,30}CA|TG[ACGT]{4,14}CA")
# 21 letters, the first an a, before each c: a DFA state for each set of a's among the last 21.
A_AB20_C = "a[ab]{20}c|" + "~" * 256


def random_blocks(block, megabytes):
    """The block of random letters repeated to about that many MB (written
    between quotes as it is, as repr would, without repr's copy)."""
    return "O('%s','*',%d)" % (block, round(megabytes * 1e6 / len(block)))


# Rows near the runtime's bound of 2**27 bytes on one value (texts, results and
# their reprs stay under it), or that some builds take seconds or minutes to
# refuse: the benchmark runs them, the test does not.
BENCH_ONLY = [
    ("dd/dd/dddd dd:dd absent, 134 MB", "re.search",
     [repr(r"\d\d/\d\d/\d\d\d\d \d\d:\d\d"), "O(%r,'*',125000)" % PROSE_BLOCK], True),
    ("log timestamps to T, sub, 125 MB", "re.sub",
     [repr(r"T\d\d:\d\d:\d\d\.\d\d\dZ INFO"), "'T'", blocks(LOG_BLOCK, 125)], True),
    ("\\nCHAPTER, split, 125 MB", "re.split", [repr(r"\nCHAPTER [IVX0-9]"), CHAPTER], True),
    ("\\nCHAPTER, search, 125 MB", "re.search", [repr(r"\nCHAPTER [IVX0-9]"), CHAPTER], True),
    ("990-byte heading, search, 30 MB", "re.search", [HEADED, AT_30_MB], True),
    ("\\A 990-byte heading absent, 30 MB", "re.search",
     [repr(r"\A" + HEADING + r"(\d+)"), blocks(PROSE_BLOCK, 30)], True),
    ("(?m)^ 990-byte heading, 30 MB", "re.search", [repr(r"(?m)^" + HEADING + r"(\d+)"), AT_30_MB], True),
    ("990-byte heading, sub, 30 MB", "re.sub", [HEADED, repr(r"H\1"), EVERY_10_MB], True),
    ("990-byte heading, split, 30 MB", "re.split", [HEADED, EVERY_10_MB], True),
    ("\\b, sub, 125 MB", "re.sub", [repr(r"\b"), "''", blocks(PROSE_BLOCK, 125)], True),
    ("x*, sub, 125 MB of a", "re.sub", ["'x*'", "''", "O('a','*',125000000)"], True),
    (". to x, sub, 64 MB of a", "re.sub", ["'.'", "'x'", "O('a','*',64000000)"], True),
    (". to x, sub, 125 MB of a", "re.sub", ["'.'", "'x'", "O('a','*',125000000)"], True),
    # Thousands of groups, which fill PCRE2's heap within one match: answered
    # on the linear-time engine. A template of a million group references at
    # each of 3,001 matches: refused by the steps, on either engine.
    ("b and 6,000 () at each of 100,000 b", "re.sub",
     ["O('b','+',O('()','*',6000))", "''", "O('b','*',100000)"], True),
    ("2,800 (a) over 2,000 a", "re.search", ["O('(a)','*',2800)", "O('a','*',2000)"], True),
    ("(x?) by 1,000,000 \\1 over 3,000 a", "re.sub",
     ["'(x?)'", "O('\\\\1','*',1000000)", "O('a','*',3000)"], False),
    # Lexers and patterns of hundreds of groups, each tried in turn at a match.
    ("tokenizer, \\g<NAME>, sub, 125 MB of Python", "re.sub",
     [repr(TOKENIZER), repr(r"\g<NAME>"), blocks(PYTHON_BLOCK, 125)], True),
    ("40-group keyword lexer, sub, 16 MB of SQL", "re.sub",
     [repr(keyword_lexer(40)), repr(r"<\g<0>>"), blocks(SQL_BLOCK, 16)], True),
    ("100-group keyword lexer, sub, 8 MB of SQL", "re.sub",
     [repr(keyword_lexer(100)), repr(r"<\g<0>>"), blocks(SQL_BLOCK, 8)], True),
    ("200-group keyword lexer, sub, 4 MB of SQL", "re.sub",
     [repr(keyword_lexer(200)), repr(r"<\g<0>>"), blocks(SQL_BLOCK, 4)], True),
    ("300 named key=value groups, sub, 1 MB", "re.sub",
     [repr(key_value_groups(300)), repr(r"[\g<0>]"), blocks(key_value_block(300), 1)], True),
    ("1,000 named key=value groups, sub, 1 MB", "re.sub",
     [repr(key_value_groups(1000)), repr(r"[\g<0>]"), blocks(key_value_block(1000), 1)], True),
    ("600 fields, \\g<600>,\\1, sub, 1,000 rows", "re.sub",
     [repr(fields_pattern(600)), repr(r"\g<600>,\1"), "O(%r,'*',%d)" % (fields_block(600), 1000 // FIELD_ROWS)],
     True),
    # Counted gaps before a literal absent from the prose.
    ("(?i)[^\\n]{0,50}xyz absent, sub, 10 MB", "re.sub",
     [repr(r"(?i)[^\n]{0,50}xyz"), "'<>'", blocks(PROSE_BLOCK, 10)], True),
    ("[^\\n]{0,50}(?=xyz) absent, sub, 10 MB", "re.sub",
     [repr(r"[^\n]{0,50}(?=xyz)"), "'<>'", blocks(PROSE_BLOCK, 10)], True),
    ("[\\s\\S]{0,50}xyz absent, sub, 10 MB", "re.sub",
     [repr(r"[\s\S]{0,50}xyz"), "'<>'", blocks(PROSE_BLOCK, 10)], True),
    ("\\w[\\s\\S]{0,200}?Q absent, 1 MB", "re.search", [repr(r"\w[\s\S]{0,200}?Q"), blocks(PROSE_BLOCK, 1)], True),
    # Bounded scans, which one pass of a DFA answers: a counted run of [^\n]
    # before a character absent from the text, plain and padded past 256
    # bytes; nested counts, which CPython tries every way of; a counted run
    # of any character before a word that the prose repeats.
    ("[^\\n]{0,100}! absent, 10 MB", "re.search", [repr(r"[^\n]{0,100}!"), prose(113636)], True),
    ("[^\\n]{0,1000}! absent, 1 MB", "re.search", [repr(r"[^\n]{0,1000}!"), prose(11364)], True),
    ("[^\\n]{0,1000}! absent, 10 MB", "re.search", [repr(r"[^\n]{0,1000}!"), prose(113636)], True),
    ("(?:[^\\n]{0,300}!)|~{256} absent, 1 MB", "re.search", [repr(r"(?:[^\n]{0,300}!)|" + "~" * 256), prose(11364)],
     True),
    ("(?:(?:[ab]{1,20})*c)|~{256} over 10 MB of ab", "re.search",
     [repr(r"(?:(?:[ab]{1,20})*c)|" + "~" * 256), "O('ab','*',5000000)"], False),
    (".{0,60}amet, sub, 10 MB", "re.sub", [repr(r".{0,60}amet"), "'X'", prose(113636)], True),
]


# The answers of answered rows that take CPython hours, plain from their texts
# (no 'w' followed by digits, no 'c', no ' zzz', no 'x', no '!' or digit;
# every b removed).
PLAIN_ANSWERS = {
    "5,000 words over 10 MB of w": "None",
    "3,000 words w\\d* beside (a|aa)+c": "None",
    "(\\w+) zzz over a long word": "None",
    "[^x]*x beside 10,000 a+, 1 MB": "None",
    "(a|aa)+c|b at every match": digest(repr("a" * 28000)),
    "(?:a|b)*[cd] from every start": "None",
    "long tail after each give-back": "None",
    "(a|aa)+c|b with \\Q\\E at every match": digest(repr("a" * 29000)),
    "1,500 words beside (a|aa)+c|b": digest(repr("a" * 87000)),
    "300 a then (?:\\w*!|\\d) at every a": "None",
    "(?:(?:[ab]{1,20})*c)|~{256} over 10 MB of ab": "None",
}


def random_rows():
    """Rows over random letters, built when asked for, that the benchmark runs:
    gaps of a counted class, whose DFA outgrows its memory over such a text."""
    return [
        ("12 DNA motifs with gaps, sub, 10 MB", "re.sub",
         [repr(DNA_MOTIFS), repr(r"<\g<0>>"), random_blocks(dna_block(), 10)], True),
        ("a[ab]{20}c|~{256}, sub, 10 MB", "re.sub", [repr(A_AB20_C), "'<>'", random_blocks(ab_c_block(), 10)], True),
    ]


def read_expected(path):
    """name -> expected answer (or its digest) from the data file."""
    expected = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                name, answer = line.split("\t", 1)
                expected[name] = answer
    return expected




def rows(expected_path):
    expected = read_expected(expected_path)
    return [Row(name, op, args, expected.get(name, REGEX_LIMIT), cpython,
                bench_only)
            for table, bench_only in ((TABLE, False), (BENCH_ONLY + random_rows(), True))
            for name, op, args, cpython in table]
