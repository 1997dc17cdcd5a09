#!/usr/bin/env python3
"""Times ordinary regular-expression work over texts of 1 to 125 MB: prose, logs,
CSV, JSON lines, HTML, mixed-script text and runs of letters, each with the
patterns a program would use on it (words, dates, numbers, quoted fields, tags,
optional items, alternations of runs, lazy and greedy repetitions, anchors,
case-insensitive words, small back references, named groups), through re.sub,
re.split and re.search; and, through re.sub, lexers (a Python tokenizer and
SQL keyword lexers of 40 to 600 named groups, one of which matches at every
position), alternations of 300 and 1,000 named key=value groups and rows of 300
to 2,000 fields; and, up to 50 MB, bounded gaps: motif sets over random DNA
and protein letters whose gaps are counted repeats of a class, and counted
repeats of any character, or of any but a newline, before words absent from
prose; and, up to 50 MB, bounded scans: counted runs of 3 to 1,000 of any
character, or of any but a newline, before a letter or a word that the prose
lacks, holds once or holds in every block, with (?i) and without, plain and
padded past 256 bytes, nested counts over a's and b's, and counts after an
optional group; and, up to 50 MB, hand-overs between the engines: a lazy
paragraph after gaps of 16 to 400,000 bytes, matches of 16 to 400,000 bytes
and groups of none to half of them, through sub, split and a search with one
match to the text's end. The default sizes make 678 lines, and --sizes
1,10,50,125 804. Each
line runs in a fresh process of the runtime
(`dwem-eval py`), of every --peer driver and of CPython, in the same run; CPython's
answer is the expected one. Per line it prints wall and CPU seconds (the
child's own, from wait4) and whether each driver's answer equals CPython's (a
line that CPython takes exponential time on carries its answer and runs
only in the drivers); at the
end, per driver, how many lines were answered with CPython's answer, refused with
the regular expression's work limit, refused for a result beyond the runtime's
size bound (error Overflow: a split into millions of strs), wrong, or timed out,
and how many were answered or refused within 4x CPython's CPU time.

Usage: regex_ordinary.py [DWEM_EVAL] [--peer [NAME=]DWEM_EVAL]... [--only SUBSTRING]
                         [--limit N] [--sizes 1,10,50] [--scale F] [--jobs N]
                         [--cached] [--list]
       regex_ordinary.py --write-expected  (caches CPython's answers in regex_ordinary_expected.txt)

--scale multiplies every text's length (0.1 for a quick pass); --sizes keeps
the rows of those nominal sizes in MB, of 1, 10, 50 and 125: the default is
1,10,50, and `--sizes 125` (or 1,10,50,125) adds the rows near the runtime's
bound of 128 MiB on one value, whose texts and most results stay under it
(they make a run several times longer). --cached takes the
expected answers from the cache instead of running CPython (no CPython times
then; a line not in the cache still runs CPython). CPython sees no first
character through the group that opens each alternative, so it tries every
alternative at every position: the lexers of hundreds of groups take it minutes
per 10 MB (the 1,000 key=value groups at 50 MB over an hour), and past 1 MB
want --cached or a longer --timeout. Timing runs use --jobs 1, pinned by the
caller (taskset).
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "dwem-engine", "tests")
sys.path.insert(0, TESTS)
import regex_lines  # noqa: E402

EXPECTED = os.path.join(HERE, "regex_ordinary_expected.txt")
SIZES = (1, 10, 50, 125)  # MB; 125 MB of text and its repr stay under the bound of 2**27 bytes on one value
DEFAULT_SIZES = (1, 10, 50)  # the 125 MB rows make a run several times longer: asked for by --sizes
WITHIN = 4.0  # a driver keeps up when its CPU time is within this factor of CPython's
BOUND = "error Overflow"  # the runtime's answer for a result beyond its size bound

# Blocks of a few hundred bytes to a few KB, repeated to the text's size. None
# holds a 'z', "zebra", "FATAL" or the other words the scanning searches look for,
# so those searches read the whole text.
PROSE = regex_lines.PROSE_BLOCK  # shared with the rows of regex_lines.py near 125 MB

LOG = regex_lines.LOG_BLOCK  # shared too

CSV = (
    "1042,\"Whitfield, Eleanor\",eleanor.whitfield@example.org,1961-04-12,F,72,120/80,"
    "\"Hypertension, mild\",2024-03-15\n"
    "1043,\"O'Neill, Michael\",m.oneill@example.com,1978-11-30,M,64,135/88,,2024-03-16\n"
    "1044,\"Brown, J. K.\",jkbrown@example.net,1990-01-05,M,80,118/76,\"He said \"\"fine\"\"\",2024-03-16\n"
    "1045,\"Adams, Henry\",h.adams@example.org,1955-07-21,M,58,142/91,\"Type 2 diabetes; "
    "hypertension\",2024-03-17\n"
    "1046,\"Nakamura, Yuki\",yuki.n@example.jp,1988-02-29,F,66,110/70,,2024-03-18\n"
    "1047,\"Rossi, Giulia\",giulia.rossi@example.it,2001-12-01,F,91,105/65,\"Athlete, resting HR "
    "low\",2024-03-18\n"
    "1048,\"Kowalski, Jan\",jan.k@example.pl,1969-09-09,M,77,128/84,\"Asthma\",2024-03-19\n"
    "1049,\"Dubois, Claire\",c.dubois@example.fr,1993-05-17,F,70 , 121/79 ,\"\",2024-03-19\n"
)

JSON_LINES = (
    "{\"id\": 1042, \"name\": \"Eleanor Whitfield\", \"email\": \"eleanor.whitfield@example.org\", "
    "\"born\": \"1961-04-12\", \"vitals\": {\"hr\": 72, \"bp\": \"120/80\", \"spo2\": 0.97}, "
    "\"tags\": [\"hypertension\", \"follow-up\"], \"active\": true, \"note\": \"said \\\"fine\\\" twice\"}\n"
    "{\"id\": 1043, \"name\": \"Zoë Müller\", \"email\": \"zoe.mueller@example.de\", \"born\": \"1978-11-30\", "
    "\"vitals\": {\"hr\": 64, \"bp\": \"135/88\", \"spo2\": 0.99}, \"tags\": [], \"active\": false, "
    "\"note\": null}\n"
    "{\"id\": 1044, \"name\": \"Jan Kowalski\", \"email\": \"jan.k@example.pl\", \"born\": \"1969-09-09\", "
    "\"vitals\": {\"hr\": 77, \"bp\": \"128/84\", \"spo2\": 0.95, \"temp\": 37.2}, "
    "\"tags\": [\"asthma\"], \"active\": true, \"note\": \"inhaler\\nrenewed\", \"score\": -1.5e-3}\n"
    "{\"id\": 1045, \"name\": \"Yuki Nakamura\", \"email\": \"yuki.n@example.jp\", \"born\": \"1988-02-29\", "
    "\"vitals\": {\"hr\": 66, \"bp\": \"110/70\", \"spo2\": 0.98}, \"tags\": [\"runner\", \"vegan\", "
    "\"follow-up\"], \"active\": true, \"note\": \"\"}\n"
)

HTML = (
    "<div class=\"patient\" id=\"p1042\">\n  <h2>Eleanor Whitfield</h2>\n"
    "  <p>Heart rate: <b>72</b> bpm, blood pressure <i>120/80</i> &amp; SpO<sub>2</sub> 97&nbsp;%.</p>\n"
    "  <a href=\"/patients/1042?tab=vitals&amp;from=2024-03-01\" title=\"Vitals\">vitals</a> "
    "<img src=\"/img/heart.png\" alt=\"heart\"/><br/>\n"
    "  <!-- reviewed 2024-03-15 by J. K. Brown -->\n"
    "  <ul class=\"tags\"><li>hypertension</li><li>follow-up</li></ul>\n"
    "  <p class=\"note\">She said &quot;fine&quot; twice.<br>Next visit in 3 months.</p>\n"
    "  <table><tr><td>Na</td><td>140</td></tr><tr><td>K</td><td>4.1</td></tr></table>\n"
    "</div>\n"
)

MIXED = (
    "Ça va ? Élodie a mangé une crème brûlée à Noël, puis un café. "
    "Größe, Straße und Übermut — Jürgen sagt „genau“. "
    "El niño pidió jamón y piña al señor Núñez. "
    "Η καρδιά χτυπά 72 φορές το λεπτό. Το αίμα κυκλοφορεί σε όλο το σώμα. "
    "Сердце бьётся 72 раза в минуту. Кровь несёт кислород к тканям. "
    "心臓は一分間に七十二回拍動します。血液は酸素を運ぶ。"
    "心脏每分钟跳动七十二次。血液把氧气输送到组织。"
    "심장은 1분에 72번 뛴다. "
    "Heart ❤️ rate 72 🫀 bpm, oxygen 🩸 98% 👍🏽 — ok ✅.\n"
)

FOX = "The quick brown fox jumps over the lazy dog. "


def r(pattern):
    """A string in the driver's literal syntax (Python's)."""
    return repr(pattern)


# Per kind of text: (what, op, pattern, replacement or None, tail or None). The
# tail is written after the repeated block, so that a search that finds it
# reads the whole text first.
PATTERNS = {
    "prose": (PROSE, [
        ("colou?r", "re.sub", r"colou?r", "hue", None),
        ("(?i) colou?r as a word", "re.sub", r"(?i)\bcolou?r\b", "hue", None),
        ("word absent", "re.search", r"\bzebra\b", None, None),
        ("(?i) words absent", "re.search", r"(?i)\bthe end\b", None, None),
        ("words found at the end", "re.search", r"\bTHE END\b", None, " THE END"),
        ("\\w+, many matches", "re.sub", r"\w+", "w", None),
        ("\\s+ to one space", "re.sub", r"\s+", " ", None),
        ("split on \\s*,\\s*", "re.split", r"\s*,\s*", None, None),
        ("split into sentences", "re.split", r"(?<=[.!?])\s+(?=[A-Z])", None, None),
        ("quoted, lazy", "re.sub", r'"(.*?)"', r"«\1»", None),
        ("quoted, class", "re.search", r'"[^"]*zebra[^"]*"', None, None),
        ("thousands separators", "re.sub", r"(\d),(\d{3})\b", r"\1\2", None),
        ("named date groups", "re.sub", r"(?P<day>\d{1,2}) (?P<month>[A-Z][a-z]+) (?P<year>\d{4})",
         r"\g<year> \g<month> \g<day>", None),
        ("capitalised words", "re.sub", r"\b[A-Z][a-z]+\b", "Name", None),
        ("repeated word (back reference)", "re.search", r"\b(\w+)\s+\1\b", None, None),
        ("vowels", "re.sub", r"[aeiou]", "", None),
        (".?z absent", "re.search", r".?z", None, None),
        (".{0,3}z absent", "re.search", r".{0,3}z", None, None),
        ("words ending -ingly", "re.search", r"\b\w+ingly\b", None, None),
        ("email addresses", "re.sub", r"[\w.+-]+@[\w-]+(?:\.[\w-]+)+", "EMAIL", None),
        ("(?m) line ends", "re.sub", r"(?m)([.!?])$", r"\1 [end]", None),
    ]),
    "log": (LOG, [
        ("(?m) errors and warnings", "re.sub", r"(?m)^(\S+) (ERROR|WARN)\s+\[([^\]]+)\] (.*)$", r"\2 \3: \4",
         None),
        ("(?m) FATAL absent", "re.search", r"(?m)^\S+ FATAL\b", None, None),
        ("(?m) FATAL found at the end", "re.search", r"(?m)^(\S+) FATAL \[(\w+)\] (.*)$", None,
         "2024-03-15T08:13:00.000Z FATAL [main] out of memory\n"),
        ("IPv4 addresses", "re.sub", r"\b(?:\d{1,3}\.){3}\d{1,3}\b", "IP", None),
        ("durations", "re.sub", r"(\d+)ms\b", r"\1 ms", None),
        ("split into lines", "re.split", r"\n", None, None),
        ("split at line starts", "re.split", r"(?m)^(?=\d{4}-)", None, None),
        ("quoted user", "re.sub", r'user="([^"]*)"', r"user=<\1>", None),
        ("(?m) panic lines absent", "re.search", r"(?m)^.*\bpanic\b.*$", None, None),
        ("timestamps to times", "re.sub", r"\d{4}-\d{2}-\d{2}T(\d{2}:\d{2}:\d{2})\.\d{3}Z", r"\1", None),
        ("(?i) words absent", "re.search", r"(?i)out of memory", None, None),
        ("(?m) trailing spaces", "re.sub", r"(?m)[ \t]+$", "", None),
        ("quoted error absent", "re.search", r'\berror="[^"]*refused[^"]*"', None, None),
        ("hex session ids", "re.sub", r"session=[0-9a-f]+", "session=?", None),
        ("named level", "re.sub", r"(?P<level>INFO|DEBUG)\s+", r"\g<level> ", None),
        ("404 absent", "re.search", r"GET (/\S+) 404 (\d+)ms", None, None),
        ("runs of space, dash, dot", "re.sub", r" +|-+|\.+", " ", None),
        ("key=value pairs", "re.sub", r"\b(\w+)=(\S+)", r"\1: \2", None),
        ("large row counts absent", "re.search", r"took (\d+(?:\.\d+)?)s rows=(\d{6,})", None, None),
    ]),
    "csv": (CSV, [
        ("quoted fields", "re.sub", r'"((?:[^"]|"")*)"', r"[\1]", None),
        ("dates reordered", "re.sub", r"(\d{4})-(\d{2})-(\d{2})", r"\3/\2/\1", None),
        ("(?m) 2025 rows absent", "re.search", r'(?m)^\d+,"[^"]*",[^,]*,2025-', None, None),
        ("three empty fields absent", "re.search", r",\s*,\s*,", None, None),
        ("blood pressure", "re.sub", r"\b(\d{2,3})/(\d{2,3})\b", r"\1 over \2", None),
        ("(?m) repeated id absent", "re.search", r"(?m)^(\d+),[^\n]*\n\1,", None, None),
        ("email fields", "re.sub", r"[^,\n]+@[^,\n]+", "EMAIL", None),
        ("quoted newline absent", "re.search", r'"[^",]*\n', None, None),
        ("split into lines", "re.split", r"\n", None, None),
        ("(?i) word", "re.sub", r"(?i)hypertension", "HTN", None),
        ("empty fields", "re.sub", r",(?=,)", ",NA", None),
        ("(?m) more than 12 fields absent", "re.search", r"(?m)^(?:[^,\n]*,){12}", None, None),
        ("\\s*,\\s* to comma", "re.sub", r"\s*,\s*", ",", None),
        ("impossible dates absent", "re.search", r"\b(?:19|20)\d{2}-02-3[01]\b", None, None),
        ("(?m) id at line start", "re.sub", r"(?m)^(\d+),", r"#\1;", None),
        ("(?m) last field", "re.sub", r"(?m),([^,\n]*)$", r";\1", None),
        ("doubled quotes", "re.sub", r'""', "'", None),
        ("row of an id found at the end", "re.search", r"(?m)^9999,(.*)$", None, "9999,\"Last, Row\",x@y.z\n"),
    ]),
    "json": (JSON_LINES, [
        ("keys", "re.sub", r'"(\w+)":', r"\1=", None),
        ("large ids absent", "re.search", r'"id": (\d{7,})', None, None),
        ("strings with escapes", "re.sub", r'"(?:[^"\\]|\\.)*"', '""', None),
        ("split into lines", "re.split", r"\n", None, None),
        ("\\s*:\\s* to colon", "re.sub", r"\s*:\s*", ":", None),
        ("null active absent", "re.search", r'"active": null', None, None),
        ("numbers", "re.sub", r"-?\b\d+(?:\.\d+)?(?:[eE][+-]?\d+)?\b", "0", None),
        ("emails without @ absent", "re.search", r'"email": "[^"@]*"', None, None),
        ("literals quoted", "re.sub", r"\b(true|false|null)\b", r'"\1"', None),
        ("deleted key absent", "re.search", r'\{[^{}]*"deleted"', None, None),
        ("tag lists", "re.sub", r'"tags": \[([^\]]*)\]', r'"tags": "\1"', None),
        ("key repeated as value absent", "re.search", r'(?P<key>"\w+"): (?P=key)', None, None),
        ("escaped quotes", "re.sub", r'\\"', "'", None),
        ("spo2 above 1 absent", "re.search", r'"spo2": 1\.\d', None, None),
        ("year of birth", "re.sub", r'"born": "(\d{4})-\d\d-\d\d"', r'"born": "\1"', None),
        ("nested objects", "re.sub", r'\{[^{}]*\}', "{}", None),
        ("object found at the end", "re.search", r'\{"id": (\d+), "name": "Last"[^\n]*\}$', None,
         "{\"id\": 9999, \"name\": \"Last\"}"),
    ]),
    "html": (HTML, [
        ("tags", "re.sub", r"<[^>]+>", "", None),
        ("iframe absent", "re.search", r"<iframe\b[^>]*>", None, None),
        ("entities", "re.sub", r"&(\w+);", r"[\1]", None),
        ("comments, lazy", "re.sub", r"<!--.*?-->", "", None),
        ("(?i) TABLE absent", "re.search", r"(?i)<TABLE\s+border", None, None),
        ("space before tags", "re.sub", r"\s+(?=<)", "", None),
        ("(?i) bold to strong", "re.sub", r"(?i)<(/?)b>", r"<\1strong>", None),
        ("links", "re.sub", r'href="([^"]*)"', 'href="#"', None),
        ("split on <br>", "re.split", r"<br\s*/?>", None, None),
        ("empty element absent (back reference)", "re.search", r"<(\w+)[^>]*></\1>", None, None),
        ("(?s) paragraphs, lazy", "re.sub", r"(?s)<p\b[^>]*>(.*?)</p>", r"\1", None),
        ("img without alt absent", "re.search", r"<img(?![^>]*\balt=)[^>]*>", None, None),
        ("javascript link absent", "re.search", r'(?i)<a\s+[^>]*href="javascript:', None, None),
        ("whitespace between tags", "re.sub", r">\s*<", "><", None),
        ("text nodes", "re.sub", r"(?<=>)[^<>]+(?=<)", "T", None),
        ("attributes", "re.sub", r'\s(\w+)="[^"]*"', r" \1", None),
        ("closing div found at the end", "re.search", r"</div>\s*<footer>(.*?)</footer>", None,
         "</div>\n<footer>end</footer>"),
    ]),
    "mixed": (MIXED, [
        ("\\w+, many matches", "re.sub", r"\w+", "w", None),
        ("(?i) accented word", "re.sub", r"(?i)ÉLODIE", "E.", None),
        ("(?i) Greek words absent", "re.search", r"(?i)ΚΑΡΔΙΆ ΣΤΑΜΑΤΆ", None, None),
        ("Greek words", "re.sub", r"[α-ωάέήίόύώΑ-Ω]+", "G", None),
        ("CJK runs", "re.sub", r"[一-鿿]+", "C", None),
        ("emoji faces absent, \\U escapes", "re.search", r"[\U0001F600-\U0001F64F]", None, None),
        ("split on \\s+", "re.split", r"\s+", None, None),
        ("(?i) Straße", "re.sub", r"(?i)STRASSE|straße", "street", None),
        ("Cyrillic words absent", "re.search", r"\bСердце остановилось\b", None, None),
        ("non-ASCII runs", "re.sub", r"[^\x00-\x7f]+", "?", None),
        ("(?i) Cyrillic vowels", "re.sub", r"(?i)[аеиоуыэюя]", "", None),
        ("numbers as words", "re.sub", r"\b\d+\b", "#", None),
        (".?é", "re.sub", r".?é", "E", None),
        ("repeated word absent (named)", "re.search", r"(?P<word>\w{2,}) (?P=word)\b", None, None),
        ("split into sentences", "re.split", r"[。.!?]\s*", None, None),
        ("Arabic absent, \\u escapes", "re.search", r"[\u0600-\u06ff]+", None, None),
        ("dashes", "re.sub", r"\s*—\s*", " - ", None),
        ("typographic quotes", "re.sub", r"[“„”]", '"', None),
        ("Hangul found at the end", "re.search", r"[가-힣]+ 끝$", None, " 심장 끝"),
    ]),
}

# Runs of a few letters, with explicit counts so that the rows at the middle size
# are the known lines. (what, op, pattern, replacement, block, counts at 1, 10, 50, 125 MB)
LETTERS = [
    (".?z absent", "re.search", ".?z", None, "abcdefghij", (100000, 1000000, 5000000, 12500000)),
    (".{0,3}z absent", "re.search", ".{0,3}z", None, "abcdefghij", (100000, 1000000, 5000000, 12500000)),
    ("[a-j]?z absent", "re.search", "[a-j]?z", None, "abcdefghij", (100000, 1000000, 5000000, 12500000)),
    (".??z absent", "re.search", ".??z", None, "abcdefghij", (100000, 1000000, 5000000, 12500000)),
    (".{0,3}?j", "re.sub", ".{0,3}?j", "J", "abcdefghij", (100000, 1000000, 5000000, 12500000)),
    (".?o", "re.sub", ".?o", "X", FOX, (23000, 230000, 1150000, 2777778)),
    (".{0,3}o", "re.sub", ".{0,3}o", "X", FOX, (23000, 230000, 1150000, 2777778)),
    ("colou?r absent", "re.search", "colou?r", None, FOX, (23000, 230000, 1150000, 2777778)),
    ("a+|b+|c+|d+|e+", "re.sub", "a+|b+|c+|d+|e+", "", "de", (500000, 10000000, 25000000, 62500000)),
    ("a+|b+|c+|d+|e+ in prose", "re.sub", "a+|b+|c+|d+|e+", "-", FOX, (23000, 230000, 1150000, 2777778)),
    ("d+|e+", "re.split", "d+|e+", None, "abcdefghij", (100000, 1000000, 5000000, 12500000)),
]

# Lexers over the texts they read, through re.sub: (what, pattern, replacement,
# block, sizes in MB). At 125 MB the keyword lexers' results (each token in
# <>, 1.9 times the text) and the key=value groups' (1.15 times) pass the bound
# of 2**27 bytes on one value, so they stop at 50 MB.
BELOW_BOUND = (1, 10, 50)
LEXERS = (
    [("Python tokenizer of 8 groups, \\g<NAME>", regex_lines.TOKENIZER, r"\g<NAME>", regex_lines.PYTHON_BLOCK,
      SIZES)]
    + [("%d-group SQL keyword lexer, <\\g<0>>" % n, regex_lines.keyword_lexer(n), r"<\g<0>>",
        regex_lines.SQL_BLOCK, BELOW_BOUND) for n in (40, 100, 200, 600)]
    + [("{:,} named key=value groups, [\\g<0>]".format(n), regex_lines.key_value_groups(n), r"[\g<0>]",
        regex_lines.key_value_block(n), BELOW_BOUND) for n in (300, 1000)]
    + [("{:,} fields, \\g<{}>,\\1".format(n, n), regex_lines.fields_pattern(n), r"\g<%d>,\1" % n,
        regex_lines.fields_block(n), SIZES) for n in (300, 600, 2000)]
)


# Bounded gaps: motif sets over random DNA and protein letters whose gaps are
# counted repeats of a class, and counted repeats of [^\n] and [\s\S] between
# words of the prose and before words absent from it. Over random letters (a
# block of 1,000,003 repeated, not a short period) a DFA for a gap meets new
# states at nearly every byte and outgrows its memory. (what, op, pattern,
# replacement, block, random): a random block is repeated to the size, the
# others are counted.
AMINO = "[ACDEFGHIKLMNPQRSTVWY]"
PROTEIN_MOTIFS = "|".join(m.replace("X", AMINO) for m in [
    "CX{2,4}CX{3}[LIVMFYWC]X{8}HX{3,5}H",  # C2H2 zinc finger
    "[AG]X{4}GK[ST]",  # P-loop
    "LX{6}LX{6}LX{6}L",  # leucine zipper
    "[RK]X{2,3}[DE]X{2,3}Y",  # tyrosine phosphorylation site
    "CX{2}CX{10,24}CX{2}C",  # paired cysteines
])
GAPS = [
    ("DNA, 12 motifs with gaps, <\\g<0>>", "re.sub", regex_lines.DNA_MOTIFS, r"<\g<0>>", regex_lines.dna_block(), True),
    ("DNA, CCAAT, 40-120, TATAAA, 20-40, ATG, <\\g<0>>", "re.sub", "CCAAT[ACGT]{40,120}TATAAA[ACGT]{20,40}ATG",
     r"<\g<0>>", regex_lines.dna_block(), True),
    ("DNA, TATAAA[ACGT]{0,300}N absent", "re.search", "TATAAA[ACGT]{0,300}N", None, regex_lines.dna_block(), True),
    ("protein, 5 motifs with gaps, <\\g<0>>", "re.sub", PROTEIN_MOTIFS, r"<\g<0>>", regex_lines.protein_block(), True),
    ("protein, L(?:X{6}L){6} absent", "re.search", "L(?:%s{6}L){6}" % AMINO, None, regex_lines.protein_block(),
     True),
    ("a[ab]{20}c|~{256}, <>", "re.sub", regex_lines.A_AB20_C, "<>", regex_lines.ab_c_block(), True),
    ("(?i)[^\\n]{0,50}xyz absent, <>", "re.sub", r"(?i)[^\n]{0,50}xyz", "<>", PROSE, False),
    ("[^\\n]{0,50}(?=xyz) absent, <>", "re.sub", r"[^\n]{0,50}(?=xyz)", "<>", PROSE, False),
    ("(?i)colou?r[^\\n]{0,60}blood, <\\g<0>>", "re.sub", r"(?i)colou?r[^\n]{0,60}blood", r"<\g<0>>", PROSE,
     False),
    ("[\\s\\S]{0,50}xyz absent, <>", "re.sub", r"[\s\S]{0,50}xyz", "<>", PROSE, False),
    ("\\w[\\s\\S]{0,200}?Q absent", "re.search", r"\w[\s\S]{0,200}?Q", None, PROSE, False),
]
GAP_SIZES = (1, 10, 50)

# Bounded scans: a counted run of [^\n] or of any character before a letter
# or word, for counts of 3 to 1,000: absent from the prose (the search reads
# it all), found once at its end or near its start, and found in every block
# (sub and split), with (?i) and without, plain and padded past 256 bytes by
# an alternative the text never holds (which keeps the meaning and moves the
# pattern to the engine that takes long ones first); and nested counts over
# a's and b's. (what, op, pattern, replacement, head, block, tail, answer):
# head and tail are written before and after the repeated block; answer is
# None when CPython's answer is the expected one, else the answer itself,
# plain from the text, for a line CPython takes exponential time on (a's and
# b's without a 'c' split every way before each fails): CPython never runs it.
# The prose holds no 'Q', 'q', "zebra" or '~', an '!' and two "blood" a block.
PAD = "|" + "~" * 256
AB = "ab"
SCANS = (
    [("[^\\n]{0,%d}Q absent" % n, "re.search", r"[^\n]{0,%d}Q" % n, None, None, PROSE, None, None)
     for n in (3, 10, 60, 100, 300, 1000)]
    + [("(?i)[^\\n]{0,10}Q absent", "re.search", r"(?i)[^\n]{0,10}Q", None, None, PROSE, None, None),
       ("(?i)[^\\n]{0,100}Q absent, <>", "re.sub", r"(?i)[^\n]{0,100}Q", "<>", None, PROSE, None, None),
       ("(?i)[^\\n]{0,1000}Q absent", "re.search", r"(?i)[^\n]{0,1000}Q", None, None, PROSE, None, None),
       (".{0,3}zebra absent", "re.search", r".{0,3}zebra", None, None, PROSE, None, None),
       (".{0,60}zebra absent", "re.split", r".{0,60}zebra", None, None, PROSE, None, None),
       (".{0,300}zebra absent", "re.search", r".{0,300}zebra", None, None, PROSE, None, None),
       ("(?i).{0,60}ZEBRA absent", "re.search", r"(?i).{0,60}ZEBRA", None, None, PROSE, None, None),
       ("(?i).{0,1000}zebra absent", "re.search", r"(?i).{0,1000}zebra", None, None, PROSE, None, None),
       # Padded.
       ("(?:[^\\n]{0,10}Q)|~{256} absent", "re.search", r"(?:[^\n]{0,10}Q)" + PAD, None, None, PROSE, None, None),
       ("(?:[^\\n]{0,300}Q)|~{256} absent", "re.search", r"(?:[^\n]{0,300}Q)" + PAD, None, None, PROSE, None,
        None),
       ("(?:[^\\n]{0,1000}Q)|~{256} absent, <>", "re.sub", r"(?:[^\n]{0,1000}Q)" + PAD, "<>", None, PROSE, None,
        None),
       ("(?i)(?:[^\\n]{0,100}Q)|~{256} absent", "re.search", r"(?i)(?:[^\n]{0,100}Q)" + PAD, None, None, PROSE,
        None, None),
       ("(?:.{0,60}zebra)|~{256} absent", "re.search", r"(?:.{0,60}zebra)" + PAD, None, None, PROSE, None, None),
       # Found once, at the end or near the start.
       ("[^\\n]{0,100}Q found at the end", "re.search", r"[^\n]{0,100}Q", None, None, PROSE, " Q", None),
       ("[^\\n]{0,1000}Q found at the end", "re.search", r"[^\n]{0,1000}Q", None, None, PROSE, " Q", None),
       ("(?i).{0,60}ZEBRA found at the end", "re.search", r"(?i).{0,60}ZEBRA", None, None, PROSE, " a zebra",
        None),
       ("(?:[^\\n]{0,300}Q)|~{256} found at the end", "re.search", r"(?:[^\n]{0,300}Q)" + PAD, None, None, PROSE,
        " Q", None),
       ("[^\\n]{0,1000}Q found near the start", "re.search", r"[^\n]{0,1000}Q", None, PROSE + "Q", PROSE, None,
        None),
       ("(?:.{0,60}zebra)|~{256} found near the start", "re.search", r"(?:.{0,60}zebra)" + PAD, None,
        PROSE + "zebra", PROSE, None, None),
       # Found in every block.
       ("[^\\n]{0,100}!, <>", "re.sub", r"[^\n]{0,100}!", "<>", None, PROSE, None, None),
       ("[^\\n]{0,1000}!, <>", "re.sub", r"[^\n]{0,1000}!", "<>", None, PROSE, None, None),
       ("[^\\n]{0,10}!", "re.split", r"[^\n]{0,10}!", None, None, PROSE, None, None),
       (".{0,60}blood, X", "re.sub", r".{0,60}blood", "X", None, PROSE, None, None),
       ("(?i).{0,60}BLOOD, X", "re.sub", r"(?i).{0,60}BLOOD", "X", None, PROSE, None, None),
       ("(?:.{0,60}blood)|~{256}, X", "re.sub", r"(?:.{0,60}blood)" + PAD, "X", None, PROSE, None, None),
       (".{0,3}blood", "re.split", r".{0,3}blood", None, None, PROSE, None, None),
       # After an optional group, whose 'x' the texts hold at a few places.
       ("(x)?.{0,20}zebraQQ absent, mixed text", "re.search", r"(x)?.{0,20}zebraQQ", None, None, MIXED, None,
        None),
       ("(?:x|)[^\\n]{0,100}!, <>", "re.sub", r"(?:x|)[^\n]{0,100}!", "<>", None, PROSE, None, None),
       # Nested counts over a's and b's.
       ("(?:[ab]{1,20})*c absent over ab", "re.search", r"(?:[ab]{1,20})*c", None, None, AB, None, "None"),
       ("(?:(?:[ab]{1,20})*c)|~{256} absent over ab", "re.search", r"(?:(?:[ab]{1,20})*c)" + PAD, None, None, AB,
        None, "None"),
       ("(?:[ab]{1,20})*c found at the end of ab", "re.search", r"(?:[ab]{1,20})*c", None, None, AB, "c", None),
       ("(?:[ab]{1,20})*c over random a/b with c, <>", "re.sub", r"(?:[ab]{1,20})*c", "<>", None,
        regex_lines.ab_c_block, None, None)]
)
SCAN_SIZES = (1, 10, 50)

# Hand-overs: a short pattern starts on PCRE2, which hands the operation to
# RE2 once its work passes what RE2 would cost, and RE2 may hand it back.
# A paragraph <p>y...yz...z</p> after a gap of words, in blocks: the gap,
# the match's length and the length of its first group varied. Through sub
# (the group kept), split (no groups) and a search whose one match runs
# from the first paragraph to the text's end. (gap, match length, group
# length)
HAND_OVER_SHAPES = [(gap, length, group) for gap in (16, 4000, 400000)
                    for length, group in ((16, 0), (16, 8), (4000, 0), (4000, 2000), (400000, 200000))]
HAND_OVER_SIZES = (1, 10, 50)


def hand_over_block(gap, length, group):
    words = ("lorem ipsum dolor sit amet " * (gap // 27 + 1))[:gap]
    return words + "<p>" + "y" * group + "z" * (length - group) + "</p>"


def hand_over_rows():
    rows = []
    for gap, length, group in HAND_OVER_SHAPES:
        block = hand_over_block(gap, length, group)
        what = "gap %d, match %d, group %d" % (gap, length, group)
        rows += [(what + ", \\1", "re.sub", r"(?s)<p\b[^>]*>(y*)(.*?)</p>", r"\1", block, None),
                 (what, "re.split", r"(?s)<p\b[^>]*>y*.*?</p>", None, block, None),
                 (what + ", one match to the end", "re.search", r"(?s)<p\b[^>]*>(y*)(.*?)</p>!", None, block, "!")]
    return rows


def count(block_bytes, megabytes, scale):
    return max(1, round(megabytes * 1e6 * scale / block_bytes))


def size_name(block_bytes, times):
    """The text's real size, so that a scaled row says what it reads."""
    return "%.3g MB" % (block_bytes * times / 1e6)


def text(block, times, tail):
    body = "O(%s,'*',%d)" % (r(block), times)
    return body if tail is None else "O(%s,'+',%s)" % (body, r(tail))


def args(op, pattern, replacement, body):
    return [r(pattern)] + ([r(replacement)] if op == "re.sub" else []) + [body]


def table(scale=1.0, sizes=SIZES):
    """The rows, as regex_lines.Row with no expected answer."""
    rows = []
    for kind, (block, patterns) in PATTERNS.items():
        size = len(block.encode("utf-8"))
        for megabytes in sizes:
            times = count(size, megabytes, scale)
            for what, op, pattern, replacement, tail in patterns:
                name = "%s: %s, %s, %s" % (kind, what, op[3:], size_name(size, times))
                body = text(block, times, tail)
                rows.append(regex_lines.Row(name, op, args(op, pattern, replacement, body), None))
    for what, op, pattern, replacement, block, counts in LETTERS:
        for megabytes, times in zip(SIZES, counts):
            if megabytes not in sizes:
                continue
            times = max(1, round(times * scale))
            name = "letters: %s, %s, %s" % (what, op[3:], size_name(len(block), times))
            body = text(block, times, None)
            rows.append(regex_lines.Row(name, op, args(op, pattern, replacement, body), None))
    for what, pattern, replacement, block, lexer_sizes in LEXERS:
        size = len(block.encode("utf-8"))
        for megabytes in sizes:
            if megabytes not in lexer_sizes:
                continue
            times = count(size, megabytes, scale)
            name = "lexer: %s, sub, %s" % (what, size_name(size, times))
            body = text(block, times, None)
            rows.append(regex_lines.Row(name, "re.sub", args("re.sub", pattern, replacement, body), None))
    for what, op, pattern, replacement, block, random_letters in GAPS:
        for megabytes in sizes:
            if megabytes not in GAP_SIZES:
                continue
            part = block
            if random_letters and scale < 1 and megabytes * 1e6 * scale < len(block):
                part = block[:max(1, round(megabytes * 1e6 * scale))]  # a scaled row reads part of the block
            size = len(part.encode("utf-8"))
            times = count(size, megabytes, scale)
            name = "gaps: %s, %s, %s" % (what, op[3:], size_name(size, times))
            rows.append(regex_lines.Row(name, op, args(op, pattern, replacement, text(part, times, None)), None))
    for what, op, pattern, replacement, head, block, tail, answer in SCANS:
        for megabytes in sizes:
            if megabytes not in SCAN_SIZES:
                continue
            part = block
            if callable(block):  # random letters, built only when asked for
                part = block()
                if scale < 1 and megabytes * 1e6 * scale < len(part):
                    part = part[:max(1, round(megabytes * 1e6 * scale))]
            size = len(part.encode("utf-8"))
            times = count(size, megabytes, scale)
            name = "scans: %s, %s, %s" % (what, op[3:], size_name(size, times))
            body = text(part, times, tail)
            if head is not None:
                body = "O(%s,'+',%s)" % (r(head), body)
            rows.append(regex_lines.Row(name, op, args(op, pattern, replacement, body), answer,
                                        cpython=answer is None))
    for what, op, pattern, replacement, block, tail in hand_over_rows():
        for megabytes in sizes:
            if megabytes not in HAND_OVER_SIZES:
                continue
            times = count(len(block), megabytes, scale)
            name = "hand-over: %s, %s, %s" % (what, op[3:], size_name(len(block), times))
            rows.append(regex_lines.Row(name, op, args(op, pattern, replacement, text(block, times, tail)), None))
    return rows


class Run:
    def __init__(self, answer, wall, cpu, timed_out=False):
        self.answer = answer
        self.wall = wall
        self.cpu = cpu
        self.timed_out = timed_out


def run_process(argv, line, timeout):
    """Runs argv with the line on stdin; its answer, wall time and its own CPU time
    (user + system, from wait4, so that parallel lines don't mix)."""
    killed = threading.Event()
    with tempfile.TemporaryFile() as out:
        start = time.monotonic()
        process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=out, stderr=subprocess.DEVNULL)

        def kill():
            killed.set()
            process.kill()

        timer = threading.Timer(timeout, kill)
        timer.start()
        try:
            process.stdin.write((line + "\n").encode("utf-8"))
            process.stdin.close()
        except BrokenPipeError:
            pass
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.monotonic() - start
        timer.cancel()
        process.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        answer = out.read().decode("utf-8", "surrogateescape").rstrip("\n")
    return Run(None if killed.is_set() else answer, wall, usage.ru_utime + usage.ru_stime, killed.is_set())


def run_cpython(row, timeout):
    """CPython's answer in a fresh process that builds the texts, does the work and
    writes the answer, as a driver does."""
    # The row comes on stdin as JSON: a text of random letters, a MB long, passes
    # the bound on one argument, and CPython reads a long line of source for seconds.
    script = ("import json, sys; sys.path.insert(0, %r); import regex_lines; "
              "row = regex_lines.Row(*json.loads(sys.stdin.read()), None); print(regex_lines.python_answer(row))"
              % TESTS)
    return run_process([sys.executable, "-c", script], json.dumps([row.name, row.op, row.args]), timeout)


def key(row):
    return hashlib.sha256(row.line().encode("utf-8")).hexdigest()[:16]


def read_cache():
    cache = {}
    if os.path.exists(EXPECTED):
        with open(EXPECTED, encoding="utf-8") as f:
            for line in f:
                if line.strip() and not line.startswith("#"):
                    digest_key, answer, _ = line.rstrip("\n").split("\t", 2)
                    cache[digest_key] = answer
    return cache


def write_expected(rows, timeout, jobs):
    cache = read_cache()
    rows = [row for row in rows if row.cpython]  # the others carry their answer
    names = {}
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for row, run in zip(rows, pool.map(lambda row: run_cpython(row, timeout), rows)):
            if run.answer is None:
                print("%-60s timed out" % row.name, flush=True)
                continue
            cache[key(row)] = regex_lines.digest(run.answer)
            names[key(row)] = row.name
            print("%-60s %8.2f s  %s" % (row.name[:60], run.cpu, regex_lines.digest(run.answer)[:60]), flush=True)
    for row in table():  # names of the rows of the full-size table, for a reader
        names.setdefault(key(row), row.name)
    lines = ["# CPython's answers to the lines of regex_ordinary.py (long ones as sha256:HEX:LENGTH),",
             "# keyed by the start of the line's sha256. Written by regex_ordinary.py --write-expected."]
    lines += ["%s\t%s\t%s" % (k, answer, names.get(k, "")) for k, answer in sorted(cache.items(), key=lambda i: i[0])]
    with open(EXPECTED, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


class Driver:
    def __init__(self, name, path):
        self.name = name
        self.path = path
        self.correct = self.refused = self.bound = self.wrong = self.timed_out = self.within = 0


def verdict(run, expected):
    if run.timed_out:
        return "TIME"
    if run.answer == regex_lines.REGEX_LIMIT:
        return "REF"
    if run.answer.startswith(BOUND):
        return "BOUND"
    return "ok" if regex_lines.digest(run.answer) == expected else "WRONG"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("driver", nargs="?", default="build/bin/dwem-eval")
    parser.add_argument("--peer", action="append", default=[], help="[NAME=]PATH of another driver")
    parser.add_argument("--only", help="rows whose name holds this")
    parser.add_argument("--limit", type=int, help="the first N rows only")
    parser.add_argument("--sizes", default=",".join(map(str, DEFAULT_SIZES)),
                        help="nominal sizes in MB among %s, e.g. 1,10" % ",".join(map(str, SIZES)))
    parser.add_argument("--scale", type=float, default=1.0, help="multiplies every text's length")
    parser.add_argument("--jobs", type=int, default=1, help="rows run in parallel (timing runs use 1)")
    parser.add_argument("--timeout", type=float, default=300, help="seconds per process")
    parser.add_argument("--cached", action="store_true", help="expected answers from the cache, CPython not run")
    parser.add_argument("--write-expected", action="store_true")
    parser.add_argument("--list", action="store_true", help="print the lines and stop")
    options = parser.parse_args()

    sizes = tuple(int(s) for s in options.sizes.split(","))
    if not set(sizes) <= set(SIZES):
        parser.error("--sizes takes some of %s" % ",".join(map(str, SIZES)))
    rows = table(options.scale, sizes)
    if options.only:
        rows = [row for row in rows if options.only in row.name]
    if options.limit is not None:
        rows = rows[:options.limit]
    if options.list:
        for row in rows:
            print("%s\t%s" % (row.name, row.line()))
        return 0
    if options.write_expected:
        write_expected(rows, options.timeout, options.jobs)
        return 0

    drivers = [Driver("ours", options.driver)]
    for number, peer in enumerate(options.peer, 1):
        name, _, path = peer.rpartition("=")
        drivers.append(Driver(name or "peer%d" % number, path))
    cache = read_cache() if options.cached else {}

    def run_row(row):
        runs = [run_process([d.path, "py"], row.line(), options.timeout) for d in drivers]
        if not row.cpython:  # CPython takes exponential time; the answer is the line's own
            return runs, None, row.expected
        if options.cached and key(row) in cache:
            return runs, None, cache[key(row)]
        cpython = run_cpython(row, options.timeout)
        return runs, cpython, None if cpython.answer is None else regex_lines.digest(cpython.answer)

    print("%d lines, each in a fresh process; seconds wall / CPU; x = CPU time / CPython's" % len(rows))
    print("%-52s" % "line" + "".join(" | %-25s" % d.name[:25] for d in drivers) + " | CPython")
    notable = []
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        for row, (runs, cpython, expected) in zip(rows, pool.map(run_row, rows)):
            cells = []
            slow_or_bad = False
            for d, run in zip(drivers, runs):
                v = verdict(run, expected) if expected is not None or run.timed_out else "?"
                ratio = run.cpu / cpython.cpu if cpython and cpython.answer is not None and cpython.cpu else None
                d.correct += v == "ok"
                d.refused += v == "REF"
                d.bound += v == "BOUND"
                d.wrong += v == "WRONG"
                d.timed_out += v == "TIME"
                if v in ("ok", "REF", "BOUND") and ratio is not None and ratio <= WITHIN:
                    d.within += 1
                slow_or_bad |= v != "ok" or (ratio is not None and ratio > WITHIN)
                cells.append("%7.3f %7.3f %6s %-5s" % (run.wall, run.cpu, "-" if ratio is None else
                                                       "%.1fx" % ratio, v))
            python = ("%7.3f %7.3f" % (cpython.wall, cpython.cpu) + ("" if cpython.answer is not None else " TIME")
                      if cpython else "-")
            report = "%-52s" % row.name[:52] + "".join(" | " + c for c in cells) + " | " + python
            print(report, flush=True)
            if slow_or_bad:
                notable.append(report)
    print()
    print("%-28s %7s %7s %7s %7s %7s %7s %s" % ("driver", "lines", "ok", "refused", "bound", "wrong", "timeout",
                                                "ok or refused within %gx CPython" % WITHIN))
    for d in drivers:
        print("%-28s %7d %7d %7d %7d %7d %7d %d" % (d.name[:28], len(rows), d.correct, d.refused, d.bound,
                                                    d.wrong, d.timed_out, d.within))
    if notable:
        print("\nLines refused, over the bound, wrong, timed out or beyond %gx CPython by some driver:"
              % WITHIN)
        print("\n".join(notable))
    return 1 if drivers[0].wrong or drivers[0].timed_out else 0


if __name__ == "__main__":
    sys.exit(main())
