// The exact symbolic expression: rational numbers, pi, E, symbols, sums,
// products, powers, applications of fifteen functions, complex infinity (zoo)
// and undefined (nan). An `Expr` is a handle to an immutable node shared by a
// plain owner count: copying it never copies a subtree, and nothing changes a
// node once it is built. Every Expr handed out is in canonical form, because
// sums, products, powers and functions are made only by the constructors of
// canonical.h and power.h; this header builds only the leaves.
//
// Not thread-safe by design: an expression stays on the thread that built it
// (the few immortal constants are never written to, so they may be shared).
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "num/bigint.h"

namespace dwem::sym {

// The variants, in the order that is the first key of `expr_cmp`.
enum class ExprKind : std::uint8_t { Rational, Pi, E, Symbol, Add, Mul, Pow, Func, Zoo, Nan };

enum class FuncId : std::uint8_t { Sin, Cos, Tan, Sec, Csc, Cot, Asin, Acos, Atan, Sinh, Cosh, Tanh, Exp, Log, Abs };
inline constexpr int kFuncCount = 15;
// The printed name of a function: "sin", ..., "log", "Abs".
std::string_view func_name(FuncId id);

namespace detail {
struct Node;
}

class Expr {
 public:
  // The rational zero.
  Expr();
  Expr(const Expr& o) noexcept : n_(o.n_) { retain(); }
  Expr(Expr&& o) noexcept : n_(o.n_) { o.n_ = nullptr; }
  Expr& operator=(const Expr& o) noexcept {
    Expr copy(o);
    std::swap(n_, copy.n_);
    return *this;
  }
  Expr& operator=(Expr&& o) noexcept {
    std::swap(n_, o.n_);
    return *this;
  }
  ~Expr() {
    if (n_) release();
  }

  // Leaves. A rational is always reduced with a positive denominator.
  static Expr rational(const BigRational& q);
  static Expr integer(std::int64_t v);
  static Expr symbol(std::string_view name);
  static Expr pi();
  static Expr e();
  static Expr zoo();
  static Expr nan();

  ExprKind kind() const;
  // Nodes on the longest path from here down (1 for a leaf), kept in each
  // node: every walk of an expression recurses this deep, so a caller that
  // builds expressions in a loop can refuse one that grows too deep.
  std::uint32_t depth() const;
  bool is(ExprKind k) const { return kind() == k; }
  bool is_zero() const;  // the rational 0
  bool is_one() const;   // the rational 1
  bool is_integer() const;  // a rational with denominator 1

  // Parts, each valid only for its variant.
  const BigRational& rational_value() const;      // Rational
  const std::string& symbol_name() const;         // Symbol
  const std::vector<Expr>& args() const;          // Add (terms) and Mul (factors)
  const Expr& base() const;                       // Pow
  const Expr& exponent() const;                   // Pow
  FuncId func() const;                            // Func
  const Expr& arg() const;                        // Func

  // The same node (identity, a cheap first test before `expr_cmp`).
  bool same_node(const Expr& o) const { return n_ == o.n_; }

  // The raw node constructors, for the canonical constructors only: they
  // check nothing and must be given operands already in canonical form.
  static Expr make_add_node(std::vector<Expr> terms);
  static Expr make_mul_node(std::vector<Expr> factors);
  static Expr make_pow_node(Expr base, Expr exponent);
  static Expr make_func_node(FuncId id, Expr arg);

 private:
  explicit Expr(detail::Node* n) : n_(n) {}
  void retain() const noexcept;
  void release() noexcept;

  detail::Node* n_;
};

inline std::uint32_t expr_depth(const Expr& e) { return e.depth(); }

// The total order of expressions: variant rank first, then the variant's
// fields (rationals by value, names bytewise, sequences element by element).
// Two expressions are the same exactly when it gives equal.
std::strong_ordering expr_cmp(const Expr& a, const Expr& b);
inline bool operator==(const Expr& a, const Expr& b) { return expr_cmp(a, b) == 0; }

// Orders keys of the collecting maps by `expr_cmp`.
struct ExprLess {
  bool operator()(const Expr& a, const Expr& b) const { return expr_cmp(a, b) < 0; }
};

// The order of two rationals by value.
std::strong_ordering rational_cmp(const BigRational& a, const BigRational& b);

// The symbols of an expression, each a Symbol sharing its name, in the order
// of their first occurrence and without repeats.
using SymbolList = std::vector<Expr>;
// Appends to `out` the symbols of `e` that it does not hold yet (depth first,
// left to right; a power's base before its exponent).
void expr_free_symbols(const Expr& e, SymbolList& out);
// Whether a symbol of that name occurs in e.
bool expr_has_symbol(const Expr& e, std::string_view name);

// Products of rationals are not bounded by the constructors' operands (a
// product of two large coefficients, a polynomial power), and the
// constructors cannot fail; so a product whose factors hold more than this
// many bits in all aborts the computation instead of exhausting memory. The
// runtime refuses exact results far below it (4,194,304 bits) before they
// get here.
inline constexpr std::uint64_t kMaxExactProductBits = std::uint64_t{1} << 26;
// a * b, or the abort above.
BigRational checked_product(const BigRational& a, const BigRational& b);

// The number of nodes of e counted as a tree (a shared subtree once per use,
// a rational one more per 64 bits of its numerator and denominator), stopping
// once it passes `cap`: a measure of work for bounded callers.
std::uint64_t expr_tree_size(const Expr& e, std::uint64_t cap);

}  // namespace dwem::sym
