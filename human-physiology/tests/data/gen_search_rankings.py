#!/usr/bin/env python3
"""Writes search_rankings.txt: the capability search's hits for typical
queries over the physiology pack, computed by this independent model of the
search (word reading, term groups and weights, tolerant matching, scoring and
rewards in single precision, rounding and snippets).

Usage: gen_search_rankings.py build/human-physiology/pack.json > search_rankings.txt

The pack's texts are ASCII, so the word reader below covers ASCII text only.
"""
import json
import math
import struct
import sys

QUERIES = [
    "alveolar gas",
    "oxygen content of arterial blood",
    "hp aa gradient",
    "HP AA Gradient",
    "comp",
    "comp ",
    "energy",
    "A-a gradient",
    "dead space",
    "tidal volume ",
    "compliance",
    "anion gap",
    "ph",
    "co",
    "co-oximetry ",
    "oxyg",
    "venous",
    "ventilaton ",
    "saturation of hemoglobin",
    "henderson hasselbalch",
    "minute ventilation",
    "the",
    "values ",
    "laplace",
    "diffusion",
    "gas",
    "respiratory quotient",
    "what is the oxygen delivery",
    "one two three four five six seven eight nine ten eleven oxyg gradient",
]

STOP_WORDS = set("""a an the of in on at to for and or is are was were be been by with from as that this
these those it its what which who whom find compute calculate determine given give using use how does do if
when where there then than into per has have had will would can could should must we you your our i me my
they their he she his her them so such each any all some about after before over under between through during
out up down off not no only also very just please evaluate obtain get whats what's let suppose assume consider
value result answer""".split())
assert len(STOP_WORDS) == 110


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


# ---- words (the Word tokens of an ASCII text) ----


def is_letter(c):
    return c.isascii() and c.isalpha()


def words_of(text):
    """The Word tokens' texts of an ASCII text, as the question tokenizer cuts them."""
    assert text.isascii(), text
    text = text[:2000]
    out, k, n, count = [], 0, len(text), 0
    while k < n and count < 400:
        c = text[k]
        if c.isspace():
            k += 1
            continue
        count += 1
        if c == "(":
            j = k + 1
            while j < n and text[j] not in "()":
                j += 1
            if j < n and text[j] == ")":
                parts = [p.strip() for p in text[k + 1 : j].split(",")]
                if 2 <= len(parts) <= 2000 and all(decimal_part(p) for p in parts):
                    k = j + 1
                    continue
        if c == "[":
            depth, j = 0, k
            while j < n:
                depth += {"[": 1, "]": -1}.get(text[j], 0)
                if depth == 0:
                    break
                j += 1
            if j < n:
                k = j + 1
                continue
        nxt = text[k + 1] if k + 1 < n else ""
        nxt2 = text[k + 2] if k + 2 < n else ""
        starts_digit = nxt.isdigit() or (nxt == "." and nxt2.isdigit())
        signed = c in "+-" and starts_digit and (k == 0 or text[k - 1].isspace() or text[k - 1] in "([{,=:;<>")
        if signed or c.isdigit() or (c == "." and nxt.isdigit()):
            k = number_end(text, k + 1 if signed else k)
            continue
        if is_letter(c) or c == "_":
            j = k + 1
            while j < n and (text[j].isalnum() or text[j] == "_" or (text[j] in "-'" and j + 1 < n and is_letter(text[j + 1]))):
                j += 1
            out.append(text[k:j])
            k = j
            continue
        k += 1
    return out


def decimal_part(p):
    if not p or not any(ch.isdigit() for ch in p) or any(ch not in "0123456789+-.eE" for ch in p):
        return False
    try:
        float(p)
    except ValueError:
        return False
    return "_" not in p and p.lower() not in ("inf", "nan")


def number_end(text, k):
    n = len(text)
    while k < n and text[k].isdigit():
        k += 1
    if k + 1 < n and text[k] == "." and text[k + 1].isdigit():
        k += 1
        while k < n and text[k].isdigit():
            k += 1
    if k < n and text[k] in "eE":
        j = k + 1
        if j < n and text[j] in "+-":
            j += 1
        if j < n and text[j].isdigit():
            while j < n and text[j].isdigit():
                j += 1
            if not (j < n and is_letter(text[j])):
                k = j
    return k


def normalize_word(w):
    if w == "times" or len(w) < 4:
        return w
    if len(w) > 4 and w.endswith("ies"):
        return w[:-3] + "y"
    if w.endswith("s") and not w.endswith(("ss", "us", "is")):
        return w[:-1]
    return w


def text_terms(text):
    terms = []
    for word in words_of(text):
        w = word.lower().replace("'", "")
        normal = normalize_word(w)
        if w not in STOP_WORDS and normal not in STOP_WORDS:
            terms.append(normal)
        if "-" in w:
            terms += [normalize_word(p) for p in w.split("-") if p and p not in STOP_WORDS]
    return terms


# ---- the question model ----


def build(pack):
    entries = []
    for c in pack["procedures"]:
        meanings = [i.get("meaning", "") for i in c.get("inputs", [])] + [o.get("meaning", "") for o in c.get("outputs", [])]
        examples = c.get("templates", []) + c.get("questions", [])
        sources = [
            (4.0, [c.get("name", "")]),
            (3.5, [c["key"].replace("_", " ")]),
            (3.0, c.get("keywords", [])),
            (2.0, [c.get("topic", "").replace("_", " ")]),
            (1.5, meanings),
            (1.0, examples),
            (0.7, [c.get("method", "")]),
        ]
        groups = [(f32(w), {t for text in texts for t in text_terms(text)}) for w, texts in sources]
        snippets = examples + [c.get("method", "")]
        topic = c.get("topic", "").replace("_", " ") or "other"
        entries.append(dict(key=c["key"], name=c.get("name", ""), topic=topic, groups=groups, snippets=snippets,
                            summary=c.get("method", "")))
    df = {}
    for e in entries:
        for t in set().union(*(g for _, g in e["groups"])):
            df[t] = df.get(t, 0) + 1
    n = max(len(entries), 1)
    weights = {t: f32(math.log(f32(f32(n / d) + 1.0))) for t, d in df.items()}
    vocabulary = sorted(weights, key=lambda t: t.encode())
    for e in entries:
        words = sorted(set(text_terms(e["name"])), key=lambda t: t.encode())
        total = 0.0
        for w in words:
            total = f32(total + weights.get(w, 0.0))
        e["name_words"], e["total"] = words, total
    return entries, weights, vocabulary


# ---- matching, scoring, search ----


def levenshtein(a, b):
    above = list(range(len(b) + 1))
    for i in range(1, len(a) + 1):
        row = [i]
        for j in range(1, len(b) + 1):
            row.append(min(above[j] + 1, row[j - 1] + 1, above[j - 1] + (a[i - 1] != b[j - 1])))
        above = row
    return above[-1]


def match_terms(vocabulary, word, as_prefix):
    c = len(word)
    allowed = 1 if c < 7 else 2
    prefix_weight = f32(0.85 if as_prefix else 0.7)
    out = []
    for term in vocabulary:
        if term == word:
            out.append((term, 1.0))
        elif (c >= 3 or (c == 2 and as_prefix)) and term.startswith(word):
            out.append((term, prefix_weight))
        elif c >= 4 and abs(len(term[:40]) - len(word[:40])) <= allowed:
            d = levenshtein(word[:40], term[:40])
            if d <= allowed:
                out.append((term, f32(0.65 if d <= 1 else 0.5)))
    out.sort(key=lambda m: (-m[1], m[0].encode()))
    return out[:40]


def score(entries, weights, lists):
    scored = []
    for index, e in enumerate(entries):
        s = 0.0
        for lst in lists:
            best = 0.0
            for term, w in lst:
                if term not in weights:
                    continue
                for gw, terms in e["groups"]:
                    if term in terms:
                        best = max(best, f32(f32(gw * w) * weights[term]))
            s = f32(s + best)
        if s > 0:
            scored.append([index, s])
    exact = {t for lst in lists for t, w in lst if w >= 1.0}
    if exact:
        for pair in scored:
            e = entries[pair[0]]
            if e["total"] > 0:
                matched = 0.0
                for w in e["name_words"]:
                    if w in exact:
                        matched = f32(matched + weights.get(w, 0.0))
                pair[1] = f32(pair[1] + f32(f32(matched * 4.0) / e["total"]))
    return scored


def round_score(s):
    v = s * 1000.0
    r = math.floor(v)
    if v - r >= 0.5:
        r += 1
    return repr(r / 1000.0)


def search(entries, weights, vocabulary, query, limit):
    working = query[:200]
    prefix = working == "" or not working[-1].isspace()
    words = [w.lower().replace("'", "") for w in words_of(working)][:12]
    lists = []
    for i, word in enumerate(words):
        prefix_word = prefix and i == len(words) - 1
        if not prefix_word and word in STOP_WORDS:
            continue
        lists.append(match_terms(vocabulary, normalize_word(word), prefix_word))
        if "-" in word:
            lists += [match_terms(vocabulary, normalize_word(p), False) for p in word.split("-") if len(p.encode()) >= 2]
    scored = score(entries, weights, lists)
    best = {}
    for lst in lists:
        for t, w in lst:
            best[t] = max(best.get(t, 0.0), w)
    lowered = working.strip().lower()
    for pair in scored:
        e = entries[pair[0]]
        if e["name_words"]:
            covered = 0.0
            for w in e["name_words"]:
                covered = f32(covered + best.get(w, 0.0))
            pair[1] = f32(pair[1] + f32(f32(3.0 * covered) / len(e["name_words"])))
        if lowered:
            if lowered.replace(" ", "_") == e["key"].lower():
                pair[1] = f32(pair[1] + 10.0)
            elif len(lowered) >= 3 and lowered in e["name"].lower():
                pair[1] = f32(pair[1] + 3.0)
    scored.sort(key=lambda p: (-p[1], entries[p[0]]["key"].encode()))
    hits = []
    for index, s in scored[:limit]:
        e = entries[index]
        text = e["summary"]
        for snippet in e["snippets"]:
            if any(t in best for t in text_terms(snippet)):
                text = snippet
                break
        hits.append((e["key"], round_score(s), text[:160] + ("\u2026" if len(text) > 160 else "")))
    return hits


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        pack = json.load(f)
    entries, weights, vocabulary = build(pack)
    print("# query<TAB>key<TAB>score<TAB>snippet, one line per hit (limit 60), hits in rank order;")
    print("# a query without hits has a line of its own with nothing after the tab.")
    print("# Written by gen_search_rankings.py from the merged physiology pack.")
    for query in QUERIES:
        hits = search(entries, weights, vocabulary, query, 60)
        if not hits:
            print(f"{query}\t")
        for key, s, snippet in hits:
            print(f"{query}\t{key}\t{s}\t{snippet}")


if __name__ == "__main__":
    main()
