// The nodes behind `Expr`, their sharing, the total order `expr_cmp` and the
// walk over free symbols. The constants pi, E, zoo, nan and the small
// rationals that the constructors use all the time are immortal nodes built
// once for the process: their owner count is never touched, so they can be
// shared by every thread.
#include "sym/expr.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "base/abort.h"

namespace dwem::sym {

namespace detail {

// The common head of all nodes. It has no virtual destructor, so kind must match the concrete
// type: the accessors and release cast by it. owners starts at 1 for the handle that wraps the new
// node. It is a plain integer, so two threads must not copy or drop handles to the same mortal
// node at once.
struct Node {
  Node(ExprKind k, bool immortal_) : kind(k), immortal(immortal_) {}
  std::int64_t owners = 1;
  ExprKind kind;
  bool immortal;
  // Kept in the head, so it can be read for any kind, but on other nodes it holds the meaningless
  // default Sin; check the kind first.
  FuncId func = FuncId::Sin;  // Func only
  std::uint32_t depth = 1;    // nodes on the longest path down, this one included
};

// One more than the deepest child, saturating.
inline std::uint32_t below(std::uint32_t d) { return d == UINT32_MAX ? d : d + 1; }

struct RationalNode final : Node {
  RationalNode(BigRational v, bool immortal_) : Node(ExprKind::Rational, immortal_), value(std::move(v)) {}
  const BigRational value;
};
struct SymbolNode final : Node {
  explicit SymbolNode(std::string_view n) : Node(ExprKind::Symbol, false), name(n) {}
  const std::string name;
};
struct SeqNode final : Node {
  SeqNode(ExprKind k, std::vector<Expr> a) : Node(k, false), args(std::move(a)) {
    // Computed once here, which is enough because the operands are const: for x + 1 both children
    // have depth 1 and the sum gets 2. An empty list gives 1.
    std::uint32_t d = 0;
    for (const Expr& e : args) d = std::max(d, expr_depth(e));
    depth = below(d);
  }
  const std::vector<Expr> args;
};
struct PowNode final : Node {
  PowNode(Expr b, Expr e) : Node(ExprKind::Pow, false), base(std::move(b)), exponent(std::move(e)) {
    // Reads the members, as the parameters have been moved from by now.
    depth = below(std::max(expr_depth(base), expr_depth(exponent)));
  }
  const Expr base;
  const Expr exponent;
};
struct FuncNode final : Node {
  FuncNode(FuncId id, Expr a) : Node(ExprKind::Func, false), arg(std::move(a)) {
    func = id;
    depth = below(expr_depth(arg));
  }
  const Expr arg;
};

}  // namespace detail

using detail::Node;

namespace {

Node* immortal_rational(std::int64_t num, std::int64_t den) {
  BigRational q(bigint_from_i64(num), bigint_from_i64(den));
  // Puts the fraction in lowest terms, which exact comparison and the tests for denominator 1
  // depend on.
  q.canonicalize();
  return new detail::RationalNode(std::move(q), true);
}

struct Constants {
  Node* pi = new Node(ExprKind::Pi, true);
  Node* e = new Node(ExprKind::E, true);
  Node* zoo = new Node(ExprKind::Zoo, true);
  Node* nan = new Node(ExprKind::Nan, true);
  Node* zero = immortal_rational(0, 1);
  Node* one = immortal_rational(1, 1);
  Node* minus_one = immortal_rational(-1, 1);
  Node* two = immortal_rational(2, 1);
};

// Built once for the process and never freed: the nodes outlive every thread.
const Constants& constants() {
  // Held by a pointer that is never deleted, so no destructor runs at exit and a static Expr
  // destroyed late can still look at its node. The language makes the first call build it once,
  // even with several threads.
  static const Constants* c = new Constants;
  return *c;
}

template <class T>
const T& as(const Node* n) {
  // An unchecked cast: the caller must have tested the kind.
  return static_cast<const T&>(*n);
}

}  // namespace

std::string_view func_name(FuncId id) {
  // Indexed by the numeric value of FuncId, so the names must stay in the order of its
  // enumerators.
  static constexpr std::array<std::string_view, kFuncCount> kNames = {
      "sin", "cos", "tan", "sec", "csc", "cot", "asin", "acos", "atan", "sinh", "cosh", "tanh", "exp", "log", "Abs"};
  return kNames[static_cast<std::size_t>(id)];
}

// A default Expr is the number 0, which is why the layer returns Expr() for zero. No count is
// taken, as the node is immortal.
Expr::Expr() : n_(constants().zero) {}

void Expr::retain() const noexcept {
  if (n_ && !n_->immortal) ++n_->owners;
}

void Expr::release() noexcept {
  // The immortal test comes first so that the count of a node shared between threads is not even
  // decremented. This expects a node, unlike retain, which passes over null.
  if (n_->immortal || --n_->owners != 0) return;
  // Each node is deleted as its concrete type so that its operands are destroyed too; a new kind
  // with fields of its own needs a case here. Dropping the operands may release them in turn, so
  // the recursion can go as deep as the expression.
  switch (n_->kind) {
    case ExprKind::Rational: delete static_cast<detail::RationalNode*>(n_); break;
    case ExprKind::Symbol: delete static_cast<detail::SymbolNode*>(n_); break;
    case ExprKind::Add:
    case ExprKind::Mul: delete static_cast<detail::SeqNode*>(n_); break;
    case ExprKind::Pow: delete static_cast<detail::PowNode*>(n_); break;
    case ExprKind::Func: delete static_cast<detail::FuncNode*>(n_); break;
    default: delete n_; break;
  }
}

Expr Expr::rational(const BigRational& q) {
  const Constants& c = constants();
  // The common small values share their immortal node.
  if (q.get_den() == 1) {
    if (q.get_num() == 0) return Expr(c.zero);
    if (q.get_num() == 1) return Expr(c.one);
    if (q.get_num() == -1) return Expr(c.minus_one);
    if (q.get_num() == 2) return Expr(c.two);
  }
  return Expr(new detail::RationalNode(q, false));
}

Expr Expr::integer(std::int64_t v) {
  const Constants& c = constants();
  // The same four values as in rational(), so a small number gets the same node by either route.
  switch (v) {
    case 0: return Expr(c.zero);
    case 1: return Expr(c.one);
    case -1: return Expr(c.minus_one);
    case 2: return Expr(c.two);
    default: return Expr(new detail::RationalNode(BigRational(bigint_from_i64(v)), false));
  }
}

// Names are not pooled: two calls with "x" make two nodes, which expr_cmp finds equal by their
// text.
Expr Expr::symbol(std::string_view name) { return Expr(new detail::SymbolNode(name)); }
Expr Expr::pi() { return Expr(constants().pi); }
Expr Expr::e() { return Expr(constants().e); }
Expr Expr::zoo() { return Expr(constants().zoo); }
Expr Expr::nan() { return Expr(constants().nan); }

// The make functions store the operands exactly as given. Sorting, collecting and folding are up
// to the caller, and a list that is not canonical would break structural equality.
Expr Expr::make_add_node(std::vector<Expr> terms) { return Expr(new detail::SeqNode(ExprKind::Add, std::move(terms))); }
Expr Expr::make_mul_node(std::vector<Expr> factors) {
  return Expr(new detail::SeqNode(ExprKind::Mul, std::move(factors)));
}
Expr Expr::make_pow_node(Expr base, Expr exponent) {
  return Expr(new detail::PowNode(std::move(base), std::move(exponent)));
}
Expr Expr::make_func_node(FuncId id, Expr arg) { return Expr(new detail::FuncNode(id, std::move(arg))); }

ExprKind Expr::kind() const { return n_->kind; }
std::uint32_t Expr::depth() const { return n_->depth; }
// The kind is tested first because rational_value() casts without a check; is_one and is_integer
// do the same.
bool Expr::is_zero() const { return n_->kind == ExprKind::Rational && sgn(rational_value()) == 0; }
bool Expr::is_one() const { return n_->kind == ExprKind::Rational && rational_value() == 1; }
bool Expr::is_integer() const { return n_->kind == ExprKind::Rational && rational_value().get_den() == 1; }

// This and the accessors below are valid only for their own kind; args() serves both Add and Mul.
const BigRational& Expr::rational_value() const { return as<detail::RationalNode>(n_).value; }
const std::string& Expr::symbol_name() const { return as<detail::SymbolNode>(n_).name; }
const std::vector<Expr>& Expr::args() const { return as<detail::SeqNode>(n_).args; }
const Expr& Expr::base() const { return as<detail::PowNode>(n_).base; }
const Expr& Expr::exponent() const { return as<detail::PowNode>(n_).exponent; }
FuncId Expr::func() const { return n_->func; }
const Expr& Expr::arg() const { return as<detail::FuncNode>(n_).arg; }

std::strong_ordering rational_cmp(const BigRational& a, const BigRational& b) {
  // Only the sign of cmp's result is used, not its size.
  const int c = cmp(a, b);
  return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

std::strong_ordering expr_cmp(const Expr& a, const Expr& b) {
  // Shared subtrees are equal without being walked, which keeps comparisons cheap where
  // expressions reuse their parts.
  if (a.same_node(b)) return std::strong_ordering::equal;
  // Different kinds are ordered by their place in ExprKind, so reordering that enum would reorder
  // every canonical sum and product.
  if (a.kind() != b.kind()) return a.kind() <=> b.kind();
  switch (a.kind()) {
    case ExprKind::Rational: return rational_cmp(a.rational_value(), b.rational_value());
    case ExprKind::Symbol: {
      // Bytewise over the common length, then the shorter name first.
      const std::string& x = a.symbol_name();
      const std::string& y = b.symbol_name();
      // "x" comes before "x1" because the common byte is equal and the shorter name goes first;
      // "x1" comes before "y" on the first byte.
      const int c = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
      if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
      return x.size() <=> y.size();
    }
    case ExprKind::Add:
    case ExprKind::Mul: {
      const std::vector<Expr>& x = a.args();
      const std::vector<Expr>& y = b.args();
      const std::size_t n = std::min(x.size(), y.size());
      for (std::size_t i = 0; i < n; ++i)
        if (auto c = expr_cmp(x[i], y[i]); c != 0) return c;
      // Reached only when one list begins with the whole of the other; the shorter one goes first,
      // and equal lengths mean equal expressions.
      return x.size() <=> y.size();
    }
    case ExprKind::Pow:
      // The base decides before the exponent, so x**3 sorts ahead of y**2.
      if (auto c = expr_cmp(a.base(), b.base()); c != 0) return c;
      return expr_cmp(a.exponent(), b.exponent());
    case ExprKind::Func:
      if (a.func() != b.func()) return a.func() <=> b.func();
      return expr_cmp(a.arg(), b.arg());
    default: return std::strong_ordering::equal;  // pi, E, zoo, nan
  }
}

void expr_free_symbols(const Expr& e, SymbolList& out) {
  switch (e.kind()) {
    case ExprKind::Symbol:
      // Names are compared, since one symbol can live in several nodes. The list is only added to,
      // in order of first appearance, so a caller can gather the symbols of several expressions in
      // one list.
      for (const Expr& s : out)
        if (s.symbol_name() == e.symbol_name()) return;
      out.push_back(e);
      return;
    case ExprKind::Add:
    case ExprKind::Mul:
      for (const Expr& t : e.args()) expr_free_symbols(t, out);
      return;
    case ExprKind::Pow:
      expr_free_symbols(e.base(), out);
      expr_free_symbols(e.exponent(), out);
      return;
    case ExprKind::Func: expr_free_symbols(e.arg(), out); return;
    default: return;
  }
}

bool expr_has_symbol(const Expr& e, std::string_view name) {
  switch (e.kind()) {
    case ExprKind::Symbol: return e.symbol_name() == name;
    case ExprKind::Add:
    case ExprKind::Mul:
      for (const Expr& t : e.args())
        if (expr_has_symbol(t, name)) return true;
      return false;
    case ExprKind::Pow: return expr_has_symbol(e.base(), name) || expr_has_symbol(e.exponent(), name);
    case ExprKind::Func: return expr_has_symbol(e.arg(), name);
    default: return false;
  }
}

BigRational checked_product(const BigRational& a, const BigRational& b) {
  // The four lengths together bound the size of the product, so it can be judged before
  // multiplying: for 3/4 times 5/7 they are 2 + 3 + 3 + 3 = 11 bits.
  const std::uint64_t bits = bigint_bit_length(a.get_num()) + bigint_bit_length(a.get_den()) +
                             bigint_bit_length(b.get_num()) + bigint_bit_length(b.get_den());
  if (bits > kMaxExactProductBits) abort_computation("an exact product of the symbolic layer beyond 67108864 bits");
  return a * b;
}

namespace {

void tree_size(const Expr& e, std::uint64_t cap, std::uint64_t& n) {
  // A shared part is counted each time it is reached, because later walks visit it that often too.
  // With sharing, a small set of nodes can stand for an enormous tree, so the count must stop once
  // it passes cap.
  if (++n > cap) return;
  switch (e.kind()) {
    case ExprKind::Rational:
      // Long numbers weigh more than one node: a 200-bit integer adds (200 + 1) / 64 = 3 to the 1
      // already counted, while 3/4 adds nothing.
      n += (bigint_bit_length(e.rational_value().get_num()) + bigint_bit_length(e.rational_value().get_den())) / 64;
      return;
    case ExprKind::Add:
    case ExprKind::Mul:
      for (const Expr& t : e.args()) {
        tree_size(t, cap, n);
        // Leaves the siblings unvisited once the answer is known to be too large.
        if (n > cap) return;
      }
      return;
    case ExprKind::Pow:
      tree_size(e.base(), cap, n);
      if (n <= cap) tree_size(e.exponent(), cap, n);
      return;
    case ExprKind::Func: tree_size(e.arg(), cap, n); return;
    default: return;
  }
}

}  // namespace

// The result is exact up to cap; above it, it only says that the tree is larger. x**2 + 1 has size
// 5 (the sum, the power, x, 2 and 1), but with cap 3 the walk stops at 4.
std::uint64_t expr_tree_size(const Expr& e, std::uint64_t cap) {
  std::uint64_t n = 0;
  tree_size(e, cap, n);
  return n;
}

}  // namespace dwem::sym
