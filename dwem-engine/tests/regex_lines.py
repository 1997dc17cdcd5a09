"""Regular-expression and strip lines over long texts, shared by the test
driver_regex_lines.py and the benchmark bench/regex_lines.py: ordinary work
that must be answered with CPython's answer, and work that grows faster than
the text, which must be refused with the regular expression's work limit.

A row's arguments are written in the driver's literal syntax, which is also
Python's once O and M are defined (see python_answer).
"""
import hashlib
import re

REGEX_LIMIT = "error Other: re.error: match limit exceeded"
TIMED = "timed"  # refused here; CPython's time is shown beside ours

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


class Row:
    """op: re.search, re.sub, re.split or len; args: literal texts; expected:
    the answer line, or sha256:HEX:LENGTH of it for a long one; cpython: True
    when CPython's answer is the expected one, TIMED when the line is refused
    but CPython answers it in reasonable time, False when CPython takes hours
    (the benchmark runs CPython on the first two)."""

    def __init__(self, name, op, args, expected, cpython=True):
        self.name = name
        self.op = op
        self.args = args
        self.expected = expected
        self.cpython = cpython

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
    # Work that no callout would see, or a budget grown with the pattern: refused.
    ("literal of 30,000 a's and [bc], 10 MB", "re.search", [literal(30000, "[bc]"), "O('a','*',10000000)"], TIMED),
    ("class of 10,000 CJK, 10 MB between", "re.search", [WIDE_CLASS, BETWEEN], TIMED),
    ("5,000 words over 10 MB of w", "re.search", [numbered_words(5000), "O('w','*',10000000)"], False),
    ("(a|aa)+c beside 5,000 x{65535}", "re.search",
     ["O('(a|aa)+c|','+',O('x{65535}','*',5000))", "O('a','*',44)"], False),
    ("3,000 words w\\d* beside (a|aa)+c", "re.search",
     [numbered_words(3000).replace("|", "\\\\d*|")[:-1] + "\\\\d*|(a|aa)+c'",
      "O(O(O('a','*',20),'+','b'),'*',47620)"], False),
    ("(\\w+) zzz over a long word", "re.search", ["'(\\\\w+) zzz'", "O(O('a','*',1000000),'+',' zz')"], False),
    ("(?i)(a+)\\1b over 3 MB of A", "re.search", ["'(?i)(a+)\\\\1b'", "O('A','*',3000000)"], False),
    ("[^x]*x beside 10,000 a+, 1 MB", "re.search",
     ["O('[^x]*x','+',O('a+','*',10000))", "O(O('a','*',1000000),'+','b')"], False),
    ("literal of 10,000 a's and [bc], split, 3 MB", "re.split",
     [literal(10000, "[bc]"), "O('a','*',3000000)"], TIMED),
    # Work that grows faster than the text: refused.
    ("(a|aa)+c|b at every match", "re.sub", ["'(a|aa)+c|b'", "''", "O('aaaaaaaaaaaaaaaaaaaaaaaaaaaab','*',1000)"],
     False),
    ("(a+)+$ backtracking", "re.search", ["'(a+)+$'", literal(40, "b")], False),
    ("(?:a|b)*[cd] from every start", "re.search", ["'(?:a|b)*[cd]'", "O('ab','*',50000)"], False),
    ("(a|aa)+$ at every match", "re.sub", ["'(a|aa)+$'", "'-'", "O(O('b','+',O('a','*',60)),'+','b')"], False),
    ("long tail after each give-back", "re.search",
     ["O(O('(a*)','+',O('a','*',5000)),'+','[bc]')", "O('a','*',30000)"], False),
    ("recursion that never returns", "re.search", ["'a(?R)'", "O('a','*',100000)"], False),
    ("group call that never returns", "re.search", ["'(a(?1))'", "O('a','*',100000)"], False),
    ("(a|aa)+c|b with \\Q\\E at every match", "re.sub",
     ["'(a|aa)+c|b\\\\Q\\\\E'", "''", "O('aaaaaaaaaaaaaaaaaaaaaaaaaaaaab','*',1000)"], False),
    ("1,500 words beside (a|aa)+c|b", "re.sub",
     [numbered_words(1500)[:-1] + "|(a|aa)+c|b'", "''", "O('aaaaaaaaaaaaaaaaaaaaaaaaaaaaab','*',3000)"], False),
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
    return [Row(name, op, args, expected.get(name, REGEX_LIMIT), cpython) for name, op, args, cpython in TABLE]
