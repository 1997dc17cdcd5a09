#!/usr/bin/env python3
"""Writes packs/formulas.json, the fixture of formula capabilities: relations
with closed forms per quantity, defaults, requires and excludes, sign words,
several forms of one quantity, residual terms (one with a rounding bound that
covers a sloppy form), phrase tables and labels for the formula reader, a
procedure beside them and documented questions. Run from this directory:
    python3 gen_formula_pack.py > packs/formulas.json"""
import json

def s(n): return {"s": n}
def n(x): return {"n": x}
def add(*a): return {"+": list(a)}
def mul(*a): return {"*": list(a)}
def pw(b, e): return {"^": [b, e]}
def f(name, *a): return {"f": name, "a": list(a)}
def neg(x): return mul(n(-1), x)
def half(x): return pw(x, {"q": [1, 2]})
def form(x, **kw):
    d = {"form": x, "terms": [], "bounded_terms": []}
    d.update(kw); return d
def rel(key, name, eq, lhs, order, symbols, forms, residual, **kw):
    r = {"key": key, "name": name, "equation": eq, "lhs": lhs, "order": order, "symbols": symbols,
         "forms": forms, "residual_terms": residual, "residual_bounded": kw.pop("bounded", []),
         "dimensions_consistent": kw.pop("consistent", True)}
    r.update(kw); return r
dim = lambda *e: [str(x) for x in (list(e) + [0]*8)[:8]]
pack = {
 "model": "formula_fixture", "distribution": "dwem-formula-fixture", "version": "0.1.0",
 "kinds": {
  "speed": {"unit": "m/s", "dim": dim(0,1,-1)},
  "acceleration": {"unit": "m/s^2", "dim": dim(0,1,-2)},
  "length": {"unit": "m", "dim": dim(0,1)},
  "area": {"unit": "m^2", "dim": dim(0,2)},
  "time": {"unit": "s", "dim": dim(0,0,1)},
  "rate": {"unit": "1/s", "dim": dim(0,0,-1)},
  "ratio": {"unit": "1", "dim": dim()},
  "temperature": {"unit": "K", "dim": dim(0,0,0,0,1)},
 },
 "labels": {
  "how fast": ["speed", "plain"], "final speed": ["speed", "plain"], "initial speed": ["speed", "initial"],
  "drop height": ["length", "height"], "how high": ["length", "height"], "side length": ["length", "plain"],
  "gravity": ["acceleration", "gravity"], "acceleration due to gravity": ["acceleration", "gravity"],
  "acceleration": ["acceleration", "plain"], "growth rate": ["rate", "plain"],
  "growth factor": ["ratio", "plain"], "how long": ["time", "plain"], "area": ["area", "plain"],
  "gain": ["ratio", "plain"], "loss": ["ratio", "loss"], "difference": ["length", "difference"],
  "length": ["length", "plain"],
 },
 "terms": {
  "unsupported": ["air resistance"],
  "sign": ["decelerat", "brake"],
  "refine": ["on average"],
  "context": [{"phrase": "near the surface", "tag": "near_surface"}, {"phrase": "on the moon", "tag": "on_moon"},
              {"phrase": "in a circle", "tag": "circular"}, {"phrase": "from rest", "tag": "from_rest"}],
  "implied": [{"phrase": "from rest", "kind": "speed", "role": "initial", "unit": "m/s", "value": 0}],
  "kind_tags": {"temperature": "temperature_stated", "ratio": "never_given"},
  "role_default_tags": ["temperature_stated"],
 },
 "relations": [
  rel("fm_free_fall", "Free fall from a height", "v^2 = 2 g h", "v", ["v", "g", "h"],
      {"v": {"kind": "speed", "sign": "nonnegative", "desc": "final speed"},
       "g": {"kind": "acceleration", "role": "gravity", "desc": "gravitational acceleration",
             "default": {"value": 9.80665, "unit": "m/s^2", "assumption": "standard gravity", "unless": ["on_moon"]}},
       "h": {"kind": "length", "role": "height", "sign": "nonnegative", "desc": "drop height"}},
      {"v": [form(half(mul(n(2), s("g"), s("h")))), form(neg(half(mul(n(2), s("g"), s("h")))))],
       "h": [form(mul(pw(s("v"), n(2)), pw(mul(n(2), s("g")), n(-1))))],
       "g": [form(mul(pw(s("v"), n(2)), pw(mul(n(2), s("h")), n(-1))))]},
      [pw(s("v"), n(2)), mul(n(-2), s("g"), s("h"))],
      assumptions=["no air resistance"], requires=["near_surface"], family="mechanics",
      examples=["How fast does a stone dropped near the surface hit the ground after falling 20 m?"]),
  rel("fm_uniform", "Uniform acceleration", "v = u + a t", "v", ["v", "u", "a", "t"],
      {"v": {"kind": "speed", "desc": "final speed"}, "u": {"kind": "speed", "role": "initial", "desc": "initial speed"},
       "a": {"kind": "acceleration", "desc": "acceleration"}, "t": {"kind": "time", "sign": "nonnegative", "desc": "elapsed time"}},
      {"v": [form(add(s("u"), mul(s("a"), s("t"))))], "u": [form(add(s("v"), neg(mul(s("a"), s("t")))))],
       "a": [form(mul(add(s("v"), neg(s("u"))), pw(s("t"), n(-1))))],
       "t": [form(mul(add(s("v"), neg(s("u"))), pw(s("a"), n(-1))))]},
      [s("v"), neg(s("u")), neg(mul(s("a"), s("t")))], excludes=["circular"], family="mechanics"),
  rel("fm_square", "Square area", "A = s^2", "A", ["A", "s"],
      {"A": {"kind": "area", "sign": "positive"}, "s": {"kind": "length", "desc": "side length"}},
      {"A": [form(pw(s("s"), n(2)))], "s": [form(half(s("A"))), form(neg(half(s("A"))))]},
      [s("A"), neg(pw(s("s"), n(2)))]),
  rel("fm_growth", "Exponential growth", "q = exp(r t)", "q", ["q", "r", "t"],
      {"q": {"kind": "ratio", "sign": "positive", "desc": "growth factor"},
       "r": {"kind": "rate", "desc": "growth rate"},
       "t": {"kind": "time", "sign": "nonnegative", "desc": "elapsed time"}},
      {"q": [form(f("exp", mul(s("r"), s("t"))))],
       "r": [form(mul(f("log1p", add(s("q"), n(-1))), pw(s("t"), n(-1))),
                  variants=[mul(f("log", s("q")), pw(s("t"), n(-1)))])],
       "t": [form(mul(f("log", s("q")), pw(s("r"), n(-1))))]},
      [s("q"), neg(f("exp", mul(s("r"), s("t"))))]),
  rel("fm_difference", "Difference of lengths", "d = a - b", "d", ["d", "a", "b"],
      {"d": {"kind": "length", "role": "difference", "desc": "difference"},
       "a": {"kind": "length", "role": "first", "desc": "first length"},
       "b": {"kind": "length", "role": "second", "desc": "second length"}},
      {"d": [form(add(s("a"), neg(s("b"))))], "a": [form(add(s("d"), s("b")))], "b": [form(add(s("a"), neg(s("d"))))]},
      [s("d"), neg(s("a")), s("b")]),
  rel("fm_positive_gap", "Positive gap", "p = a - b", "p", ["p", "a", "b"],
      {"p": {"kind": "length", "role": "gap", "sign": "positive", "desc": "gap"},
       "a": {"kind": "length", "role": "first", "desc": "first length"},
       "b": {"kind": "length", "role": "second", "desc": "second length"}},
      {"p": [form(add(s("a"), neg(s("b"))))]},
      [s("p"), neg(s("a")), s("b")]),
  # The closed form is off by 2e-8: the residual test refuses it, unless a
  # residual term's rounding bound covers the difference.
  rel("fm_gain_sloppy", "Sloppy gain", "y = 2 x", "y", ["y", "x"],
      {"y": {"kind": "ratio", "desc": "gain"}, "x": {"kind": "ratio", "desc": "input"}},
      {"y": [form(mul(n(2.02), s("x")))]}, [s("y"), mul(n(-2), s("x"))]),
  rel("fm_gain_rough", "Rough gain", "y = 2 x + k - k", "y", ["y", "x"],
      {"y": {"kind": "ratio", "desc": "gain"}, "x": {"kind": "ratio", "desc": "input"}},
      {"y": [form(mul(n(2.02), s("x")))]}, [s("y"), mul(n(-2), s("x")), add(n(1e13), n(-1e13))]),
  rel("fm_gain_unchecked", "Unchecked gain", "y = 2 x", "y", ["y", "x"],
      {"y": {"kind": "ratio", "desc": "loss"}, "x": {"kind": "ratio", "desc": "input"}},
      {"y": [form(mul(n(2), s("x")))]}, [s("y"), mul(n(-2), s("x"))], consistent=False),
 ],
 "procedures": [
  {"key": "fm_average_speed", "name": "Average speed", "method": "v = d / t", "primary": "v", "native": False,
   "structured_example": "solve('fm_average_speed', d='100 m', t='10 s')", "topic": "mechanics",
   "keywords": ["speed", "fast", "falling"],
   "inputs": [{"symbol": "d", "kind": "length", "meaning": "distance travelled"},
              {"symbol": "t", "kind": "time", "meaning": "elapsed time"}],
   "outputs": [{"symbol": "v", "kind": "speed", "meaning": "average speed",
                "expr": mul(s("d"), pw(s("t"), n(-1)))}]},
 ],
 "forms": [
  {"q": "Free fall: h = 20 m near the surface, g = 9.81 m/s^2", "outcome": "SOLVED", "key": "fm_free_fall",
   "inputs": {"h": {"si": 20}, "g": {"si": 9.81}}, "target": "v",
   "checks": [{"q": "Free fall: h = 45 m near the surface, g = 9.81 m/s^2", "inputs": {"h": {"si": 45}, "g": {"si": 9.81}}},
              {"q": "Free fall: h = 20 m near the surface, g = 1.62 m/s^2", "inputs": {"h": {"si": 20}, "g": {"si": 1.62}}}]},
  {"q": "Square area: s = 3 m", "outcome": "SOLVED", "key": "fm_square", "inputs": {"s": {"si": 3}}, "target": "A",
   "checks": [{"q": "Square area: s = 5 m", "inputs": {"s": {"si": 5}}}]},
  {"q": "Square area of a circle", "outcome": "OUT_OF_SCOPE"},
 ],
}
print(json.dumps(pack, indent=1))
