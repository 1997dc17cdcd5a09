// Expression trees of the model data pack: the node type, its reader from the
// pack's JSON form, and its evaluation in complex double arithmetic (principal
// branches, real branches of LambertW), plus the structural queries the solver
// asks of a tree whose direct value may overflow (order of magnitude, sign).
// Everything here is a pure function; trees are immutable once read.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/abort.h"
#include "json/json.h"

namespace dwem {

// A value or a failure message. Reading and evaluating trees fail with short
// English texts, not runtime errors.
struct ExprFailure {
  std::string message;
};

template <class T>
class [[nodiscard]] ExprResult {
 public:
  ExprResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  ExprResult(ExprFailure failure) : v_(std::in_place_index<1>, std::move(failure.message)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // The value of a failure is a broken invariant: it aborts the computation.
  const T& value() const& {
    check();
    return *std::get_if<0>(&v_);
  }
  T&& value() && {
    check();
    return std::move(*std::get_if<0>(&v_));
  }
  const T& operator*() const& { return value(); }
  const T* operator->() const { return &value(); }
  // The failure text; empty on success.
  const std::string& error() const {
    static const std::string kNone;
    return ok() ? kNone : *std::get_if<1>(&v_);
  }

 private:
  void check() const {
    if (!ok()) abort_computation("value of a failed expression result: " + *std::get_if<1>(&v_));
  }
  std::variant<T, std::string> v_;
};

enum class ExprKind : std::uint8_t { Number, Rational, Complex, Symbol, Sum, Product, Power, Function };

// Stored as these ids; the pack writes the name ("LambertW" for both branches).
enum class ExprFunction : std::uint8_t {
  Sin = 0,
  Cos = 1,
  Tan = 2,
  Asin = 3,
  Acos = 4,
  Atan = 5,
  Exp = 6,
  Expm1 = 7,
  Log = 8,
  Log1p = 9,
  Abs = 10,
  Sinh = 11,
  Cosh = 12,
  Tanh = 13,
  LambertW = 14,       // principal branch, k = 0
  LambertWLower = 15,  // lower branch, k = -1
};

// One node of an expression tree; a node owns its children.
struct ExprNode {
  ExprKind kind = ExprKind::Number;
  double x = 0.0;  // Number: the value; Rational: p; Complex: the real part
  double y = 0.0;  // Rational: q; Complex: the imaginary part
  std::string name;  // Symbol
  ExprFunction function = ExprFunction::Sin;  // Function
  // Sum, Product: the items; Power: base then exponent; Function: the
  // arguments (only the first is evaluated).
  std::vector<ExprNode> items;

  static ExprNode number(double x);
  static ExprNode rational(double p, double q);
  static ExprNode complex(double re, double im);
  static ExprNode symbol(std::string name);
  static ExprNode sum(std::vector<ExprNode> items);
  static ExprNode product(std::vector<ExprNode> items);
  static ExprNode power(ExprNode base, ExprNode exponent);
  static ExprNode call(ExprFunction function, std::vector<ExprNode> arguments);

  // Power nodes only.
  const ExprNode& base() const { return items[0]; }
  const ExprNode& exponent() const { return items[1]; }
};

// Symbol values of an evaluation; every symbol's value is real.
using ExprValues = std::map<std::string, double, std::less<>>;

// An evaluated value.
struct ComplexValue {
  double re = 0.0;
  double im = 0.0;
  bool operator==(const ComplexValue&) const = default;
};

enum class LambertBranch : std::uint8_t { Principal, Lower };

// The pack's JSON form of a node ({"n": 2}, {"s": "x"}, {"+": [...]}, ...).
ExprResult<ExprNode> read_expr_node(const JsonValue& json);
// An array of nodes; anything else fails with "bad list".
ExprResult<std::vector<ExprNode>> read_expr_list(const JsonValue& json);
// Each entry in order; the first failure is returned unchanged.
ExprResult<std::vector<ExprNode>> read_expr_items(const JsonValue::Array& entries);

// The node's value over `values`; IEEE infinities and NaNs are values, not
// failures. Fails with "no value for {}", "complex atan" or a LambertW message.
ExprResult<ComplexValue> eval_expr(const ExprNode& node, const ExprValues& values);

// The real branches of W (w e^w = x).
ExprResult<double> lambert_w(double x, LambertBranch branch);

// Principal values in complex double arithmetic; they never fail.
ComplexValue complex_pow(ComplexValue base, ComplexValue exponent);
ComplexValue complex_log(ComplexValue z);
ComplexValue complex_sin(ComplexValue z);
ComplexValue complex_cos(ComplexValue z);
ComplexValue complex_asin(ComplexValue z);
ComplexValue complex_acos(ComplexValue z);
ComplexValue complex_exp(ComplexValue z);

// log10 of the modulus of the node's value; none when it fails, is not finite or is 0.
std::optional<double> log10_of_value(const ExprNode& node, const ExprValues& values);
// The base-10 order of magnitude of the value, found without forming values
// that overflow or underflow where the tree's shape allows it.
std::optional<double> log10_magnitude(const ExprNode& node, const ExprValues& values);
// +1 or -1 when the sign of the value can be established.
std::optional<int> known_sign(const ExprNode& node, const ExprValues& values);
// Whether any Function node of the tree is log1p.
bool contains_log1p(const ExprNode& node);

// --- Rounding-error bounds.

// A value as eval_expr computes it and a bound (>= 0) on the modulus of its
// accumulated rounding error; an infinite bound is a result, not a failure.
struct BoundedValue {
  double re = 0.0;
  double im = 0.0;
  double error = 0.0;
};

// The node's value with its bound; fails with eval_expr's messages.
ExprResult<BoundedValue> eval_expr_with_error(const ExprNode& node, const ExprValues& values);
// The value is finite and its bound at most half its modulus (or both are 0).
bool value_is_determined(const ExprNode& node, const ExprValues& values);
// The whole tree is reliably determined, exponents judged in decades, so a
// value that overflows may still have a known order of magnitude.
bool tree_is_determined(const ExprNode& node, const ExprValues& values);

struct BoundedSum {
  double value = 0.0;
  double error = 0.0;
};
// The terms evaluated with their bounds over `values` with `symbol` set to x,
// summed; none when a term fails, is not finite or is not real.
std::optional<BoundedSum> sum_with_error_at(const std::vector<ExprNode>& terms, const ExprValues& values,
                                            const std::string& symbol, double x);

}  // namespace dwem
