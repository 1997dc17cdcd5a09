#!/usr/bin/env python3
"""Writes formula_cases.txt: formula texts in everyday notation and, for each,
the expression the formula reader must build, as a postfix recipe of the
symbolic constructors, computed independently of the engine: the notation is
rewritten with Python's own re module (ASCII classes, as the engine's regular
expressions have) and the rewritten text is parsed by CPython's ast module;
the recipe is the tree, with floats as the exact rationals of their repr.

Only texts that read into an expression are written: texts whose tree is no
expression, too heavy, or divides by zero, raises to a constant beyond 64, or
is undefined by sympy's reckoning are left out (the reader's messages are
pinned by hand in symparse_formula_test.cpp).

Needs python3-sympy. Usage: gen_formula_cases.py > formula_cases.txt
"""
import ast
import fractions
import random
import re

import sympy

FUNCTIONS = ["arcsin", "arccos", "arctan", "sinh", "cosh", "tanh", "asin", "acos", "atan", "sqrt",
             "sin", "cos", "tan", "sec", "csc", "cot", "exp", "log", "ln"]
FUNCTION_POWER = re.compile(r"\b({})\s*\*\*\s*(\d+)\s*\(".format("|".join(FUNCTIONS)), re.ASCII)
WORD = re.compile(r"[A-Za-z_]+", re.ASCII)
DIGIT_PRODUCT = re.compile(r"(\d)\s*(?![eE][-+]?\d)([A-Za-z(])", re.ASCII)
PAREN_PRODUCT = re.compile(r"\)\s*([A-Za-z0-9(])", re.ASCII)

X, Y, Z, T = sympy.symbols("x y z t")
NAMES = {
    "x": X, "y": Y, "z": Z, "t": T, "e": sympy.E, "pi": sympy.pi,
    "arcsin": sympy.asin, "arccos": sympy.acos, "arctan": sympy.atan, "asin": sympy.asin,
    "acos": sympy.acos, "atan": sympy.atan, "sinh": sympy.sinh, "cosh": sympy.cosh, "tanh": sympy.tanh,
    "sqrt": sympy.sqrt, "sin": sympy.sin, "cos": sympy.cos, "tan": sympy.tan, "sec": sympy.sec,
    "csc": sympy.csc, "cot": sympy.cot, "exp": sympy.exp, "log": sympy.log, "ln": sympy.log,
}


def normalise(text):
    s = text.strip()
    for a, b in [("^", "**"), ("\u2212", "-"), ("\u00b7", "*"), ("\u00d7", "*"), ("\u03c0", "pi"),
                 ("\u00b2", "**2"), ("\u00b3", "**3"), ("\u03b8", "theta")]:
        s = s.replace(a, b)
    s = s.translate(str.maketrans("{[]}", "(())"))
    for _ in range(4):
        m = FUNCTION_POWER.search(s)
        if not m:
            break
        p = m.end() - 1
        depth, q = 0, p
        while q < len(s):
            depth += {"(": 1, ")": -1}.get(s[q], 0)
            if depth == 0:
                break
            q += 1
        if q == len(s):
            break
        s = "{}({}{})**{}{}".format(s[:m.start()], m.group(1), s[p:q + 1], m.group(2), s[q + 1:])
    out, last = [], 0
    for m in WORD.finditer(s):
        w = m.group(0)
        out.append(s[last:m.start()])
        star = "*" if s[m.end():m.end() + 1] == "(" else ""
        if w in ("e", "x", "y", "z", "t", "pi"):
            out.append(w + star)
        elif w in FUNCTIONS:
            out.append(w)
        elif set(w) <= set("xyzte"):
            out.append("*".join(w) + star)
        else:
            out.append(w)
        last = m.end()
    out.append(s[last:])
    s = "".join(out)
    s = DIGIT_PRODUCT.sub(r"\1*\2", s)
    return PAREN_PRODUCT.sub(r")*\1", s)


PRINTED = {"arcsin": "asin", "arccos": "acos", "arctan": "atan", "ln": "log"}
BINARY = {ast.Add: ("+", lambda a, b: a + b), ast.Sub: ("-", lambda a, b: a - b),
          ast.Mult: ("*", lambda a, b: a * b), ast.Div: ("/", lambda a, b: a / b),
          ast.Pow: ("^", lambda a, b: a ** b)}


class NoCase(Exception):
    pass


def recipe(node, out):
    """Appends the postfix recipe of an ast node to out and returns its value in sympy."""
    if isinstance(node, ast.Expression):
        return recipe(node.body, out)
    if isinstance(node, ast.Constant) and type(node.value) in (int, float):
        q = fractions.Fraction(repr(node.value)) if isinstance(node.value, float) else fractions.Fraction(node.value)
        out.append(str(q))
        return sympy.Rational(q.numerator, q.denominator)
    if isinstance(node, ast.Name) and node.id in ("x", "y", "z", "t", "e", "pi"):
        out.append({"e": "E"}.get(node.id, node.id))
        return NAMES[node.id]
    if isinstance(node, ast.BinOp) and type(node.op) in BINARY:
        a = recipe(node.left, out)
        b = recipe(node.right, out)
        op, apply = BINARY[type(node.op)]
        if op == "/" and b == 0:
            raise NoCase
        if op == "^" and not b.free_symbols and b.is_real and abs(float(b)) > 64:
            raise NoCase
        out.append(op)
        return apply(a, b)
    if isinstance(node, ast.UnaryOp) and isinstance(node.op, (ast.USub, ast.UAdd)):
        a = recipe(node.operand, out)
        if isinstance(node.op, ast.USub):
            out.append("neg")
            return -a
        return a
    if (isinstance(node, ast.Call) and isinstance(node.func, ast.Name) and node.func.id in FUNCTIONS
            and len(node.args) == 1 and not node.keywords):
        a = recipe(node.args[0], out)
        out.append(PRINTED.get(node.func.id, node.func.id))
        return NAMES[node.func.id](a)
    raise NoCase


# Everyday notation, written as a person would type it.
HAND = """\
2x^2 + 3x
3·(x−1)
3×x
x² + y³
2πx
(x+1)(x-1)
(x+1)^2
[x+1]*{2}
sin²(x) + cos²(x)
sin^2(x)cos(x)
sinh^2(t) - cosh^2(t)
ln**3(x)**2
sqrt(x^2+1)
sqrt(8)
x^(1/2)
x**-1
2**-1
2**3**2
-x**2
(-x)**2
1/2 + 1/3
0.1 + 0.2
1.5e-3x
2e5
2e
2ex
tex
xy(z)
xyz + zyx
e^x
exp(2x)
log(e)
ln(e^3)
sin(pi/6)
cos(pi/3)
tan(pi/4)
sin(pi)
cos(0)
arcsin(1)
atan(1)
sec(0)
x/2/y
x/(2y)
(x + y)/(x - y)
1/x + 1/y
x*x*x
x + x + x
x - x
2(x + 1)
2 (x)
(x)(y)(z)
x(y + 1)
t^2 - 2t + 1
x^64
x^-64
2^64
(2/3)^5
(-8)^(1/3)
8^(1/3)
27^(2/3)
sqrt(2)*sqrt(2)
sqrt(12)
1_000 x
.5x
5.x
000 + x
x # a note
sin(x)**-1
exp(x)*exp(-x)
x**y**z
(x**y)**z
+x
--x
-(-(-x))
cos(x)^2 - sin(x)^2
sin(-x)
cos(-x)
tanh(0)
sinh(x)/cosh(x)
log(1)
exp(0)
exp(log(x))
x^0
0^2
0*x
1*x
(x^2)^3
(x^3)^(1/3)
(x*y)^2
2^x * 2^y
x^x
"""


def weight(node):
    """The reader's weight of the tree of a text that reads into an expression."""
    if isinstance(node, ast.Expression):
        return weight(node.body)
    if isinstance(node, ast.Constant):
        return 1
    if isinstance(node, ast.Name):
        return 2
    if isinstance(node, ast.BinOp):
        return 2 + weight(node.left) + weight(node.right)
    if isinstance(node, ast.UnaryOp):
        return 2 + weight(node.operand)
    if isinstance(node, ast.Call):
        return 3 + sum(weight(a) for a in node.args)
    raise ValueError(node)


def random_formula(rng, depth):
    if depth == 0 or rng.random() < 0.25:
        return rng.choice(["x", "y", "z", "t", "2", "3", "1/2", "pi", "e", "7", "0.5", "10"])
    kind = rng.random()
    if kind < 0.45:
        op = rng.choice(["+", "-", "*", "/", " + ", " - ", "·", "−"])
        return random_formula(rng, depth - 1) + op + random_formula(rng, depth - 1)
    if kind < 0.6:
        return "(" + random_formula(rng, depth - 1) + ")^" + rng.choice(["2", "3", "-1", "(1/2)", "x", "2x"])
    if kind < 0.85:
        f = rng.choice(FUNCTIONS)
        return f + "(" + random_formula(rng, depth - 1) + ")"
    if kind < 0.93:
        return rng.choice(["2", "3", "5"]) + rng.choice(["x", "y", "(x+1)", "pi"])
    return "(" + random_formula(rng, depth - 1) + ")(" + random_formula(rng, depth - 1) + ")"


def main():
    texts = [line for line in HAND.split("\n") if line]
    texts += ["x + (y\n + z)", "x\n# a note\n", "  x + 1\t"]
    rng = random.Random(26)
    while len(texts) < len(HAND.split("\n")) + 150:
        texts.append(random_formula(rng, 3))
    print("# Formula text, a tab, the postfix recipe of the expression the reader builds.")
    print("# Generated by gen_formula_cases.py; a line break in a text is written \\n.")
    for text in texts:
        try:
            tree = ast.parse(normalise(text), mode="eval")
            out = []
            e = recipe(tree, out)
        except (SyntaxError, NoCase):
            continue
        if e.has(sympy.zoo, sympy.nan, sympy.oo, -sympy.oo) or len(text) > 300 or weight(tree) >= 160:
            continue
        print(text.replace("\n", "\\n") + "\t" + " ".join(out))


if __name__ == "__main__":
    main()
