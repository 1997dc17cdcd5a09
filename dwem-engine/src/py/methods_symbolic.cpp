// The method families of re.Pattern, re.Match, Expr and Poly receivers: which
// names each answers, the argument checks made before anything is passed on,
// and the refusal texts. The matching itself lives in regex.cpp, the algebra in
// the symbolic layer.
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "num/bigint.h"
#include "py/convert.h"
#include "py/regex/regex.h"
#include "py/symbolic_seam.h"

namespace dwem {

namespace {

// A dict's pairs as substitution pairs, key by key; the first failure ends the walk.
Result<SubsPairs> collect_subs_pairs(const std::vector<std::pair<PyValue, PyValue>>& items) {
  // The result is all or nothing: when a key or value fails to convert, the error returns at once
  // and the pairs built so far are dropped with the local vector.
  const SymbolicServices& sym = symbolic_services();
  SubsPairs pairs;
  pairs.reserve(items.size());
  for (const auto& [key, value] : items) {
    DWEM_ASSIGN(std::string name, sym.to_symbol_name(key));
    DWEM_ASSIGN(PyValue expr, sym.to_expr(value));
    pairs.emplace_back(std::move(name), std::move(expr));
  }
  return pairs;
}

// Accepts either one dict of replacements or a separate symbol and value, and reduces both to the
// same list of pairs, so a single call does the substitution. An empty dict gives an empty list,
// not an error.
PyResult expr_subs_method(const PyValue& e, std::span<const PyValue> args) {
  if (args.empty()) return PyError::type(".subs() missing an argument");
  SubsPairs pairs;
  if (args.size() == 1) {
    if (!args[0].is(Kind::Dict)) return PyError::type("subs() arguments");
    DictObject& mapping = args[0].payload<DictObject>();
    // The walk reads the dict's items by reference while conversion calls run, so the borrow must
    // last until the pairs are collected. It ends with this branch, before the substitution
    // starts.
    ReadBorrow read(mapping.borrow);
    DWEM_ASSIGN(pairs, collect_subs_pairs(mapping.items));
  } else {
    DWEM_ASSIGN(std::string name, symbolic_services().to_symbol_name(args[0]));
    DWEM_ASSIGN(PyValue value, symbolic_services().to_expr(args[1]));
    pairs.emplace_back(std::move(name), std::move(value));
  }
  return symbolic_services().subs(e, pairs);
}

// A rational point is evaluated exactly; a float, or anything py_as_float
// accepts beyond the rationals, by Horner's rule in doubles.
PyResult poly_eval_method(const PyValue& poly, std::span<const PyValue> args) {
  if (args.empty()) return PyError::type("eval() needs a point");
  const PyValue& x = args[0];
  std::optional<BigRational> point;
  // Floats skip the exact route on purpose. An Expr without a rational value leaves the point
  // empty and falls through to the double conversion, whose error is returned if that fails too.
  if (x.is(Kind::Expr))
    point = symbolic_services().expr_rational(x);
  else if (!x.is(Kind::Float))
    point = exact_rational_of(x);
  if (point) return symbolic_services().poly_eval(poly, *point);

  DWEM_ASSIGN(double at, py_as_float(x));
  const std::vector<BigRational>& coefficients = symbolic_services().poly_coefficients(poly);
  double value = 0.0;
  // Coefficients are stored from the constant term up, so Horner's rule walks them backwards. For
  // {1, 2, 3} at 2.0 the value goes 3, 8, 17, which is 1 + 2*2 + 3*4. An empty list gives 0.0.
  for (auto c = coefficients.rbegin(); c != coefficients.rend(); ++c) {
    Result<double> d = ratio_to_double(*c);
    // A coefficient that cannot be converted to double turns the whole result into NaN instead of
    // raising an error.
    value = value * at + (d.ok() ? *d : std::numeric_limits<double>::quiet_NaN());
  }
  return py_float_new(value);
}

}  // namespace

PyResult pattern_method(const PyValue& pattern, std::string_view name, std::span<const PyValue> args) {
  if (name == "match" || name == "split") {
    if (args.empty()) return PyError::type(std::string(name) + "()");
    if (!args[0].is(Kind::Str)) return PyError::type("a str is required");
    std::int64_t n = 0;  // pos or maxsplit
    if (args.size() >= 2) {
      DWEM_ASSIGN(n, py_to_i64(args[1]));
    }
    return name == "match" ? re_match(pattern, ReMode::Match, args[0], n) : re_split(pattern, args[0], n);
  }
  if (name == "sub") {
    if (args.size() < 2) return PyError::type("sub()");
    // Only the subject string is checked here; the replacement in args[0] goes to re_sub with its
    // kind unchecked.
    if (!args[1].is(Kind::Str)) return PyError::type("a str is required");
    return re_sub(pattern, args[0], args[1]);
  }
  return PyError::unsupported("re." + std::string(name));
}

PyResult match_method(const PyValue& match, std::string_view name, std::span<const PyValue> args) {
  return re_match_method(match, name, args);
}

PyResult expr_method(const PyValue& expr, std::string_view name, std::span<const PyValue> args) {
  if (name == "has") {
    // Arguments that are not Expr are skipped, and an empty argument list gives False.
    for (const PyValue& t : args)
      if (t.is(Kind::Expr) && symbolic_services().expr_contains(expr, t)) return py_bool_new(true);
    return py_bool_new(false);
  }
  if (name == "evalf") return sym_call("N", std::span(&expr, 1));
  if (name == "subs") return expr_subs_method(expr, args);
  if (name == "diff") {
    // The receiver becomes the first argument, so e.diff(x, 2) runs as diff(e, x, 2).
    std::vector<PyValue> call_args{expr};
    call_args.insert(call_args.end(), args.begin(), args.end());
    return sym_call("diff", call_args);
  }
  return PyError::unsupported("expression method ." + std::string(name));
}

PyResult poly_method(const PyValue& poly, std::string_view name, std::span<const PyValue> args) {
  const SymbolicServices& sym = symbolic_services();
  // This comes before the name is looked at, because the evaluation in doubles reads the
  // coefficients as rationals. Even an unknown method name gets this refusal first.
  if (sym.poly_has_irrational_coefficients(poly))
    return PyError::unsupported("method ." + std::string(name) + " of a polynomial with irrational coefficients");
  if (name == "diff") return sym.poly_diff(poly);
  if (name == "monic") return sym.poly_monic(poly);
  if (name == "eval") return poly_eval_method(poly, args);
  return PyError::unsupported("polynomial method ." + std::string(name));
}

}  // namespace dwem
