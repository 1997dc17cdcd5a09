// libFuzzer target for the symbolic layer: the bytes are a small program that
// builds expressions on a stack through the canonical constructors (atoms,
// numbers of any size, + - * / **, the fifteen functions, substitution,
// differentiation, polynomial conversion and arithmetic). Every expression it
// makes must keep the invariants of canonical form, print the same text twice,
// compare equal to itself, and evaluate without a crash; no input may hang.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/require.h"
#include "sym/canonical.h"
#include "sym/eval.h"
#include "sym/poly.h"
#include "sym/power.h"
#include "sym/print.h"

namespace {

using namespace dwem::sym;
using dwem::BigInt;
using dwem::BigRational;

// Tree size above which a result is dropped: sharing lets a few operations
// build trees whose printed text would be exponentially long.
constexpr std::uint64_t kMaxTree = 3000;
constexpr std::size_t kMaxStack = 16;
constexpr int kMaxOps = 48;

void check_canonical(const Expr& e) {
  switch (e.kind()) {
    case ExprKind::Add: {
      const auto& t = e.args();
      require(t.size() >= 2);
      for (std::size_t i = 0; i < t.size(); ++i) {
        require(!t[i].is(ExprKind::Add) && !t[i].is(ExprKind::Zoo) && !t[i].is(ExprKind::Nan));
        if (t[i].is(ExprKind::Rational)) require(i == 0 && !t[i].is_zero());
        if (i) require(expr_cmp(t[i - 1], t[i]) < 0);
        check_canonical(t[i]);
      }
      // No two terms with the same non-numeric part.
      for (std::size_t i = 0; i < t.size(); ++i)
        for (std::size_t j = i + 1; j < t.size(); ++j)
          if (!t[i].is(ExprKind::Rational)) require(split_coeff(t[i]).second != split_coeff(t[j]).second);
      return;
    }
    case ExprKind::Mul: {
      const auto& f = e.args();
      require(f.size() >= 2);
      // The root of a fraction is assembled as the numerator's root, then the
      // denominator's (after a coefficient, when there is one): that pair keeps its order.
      const std::size_t c = f[0].is(ExprKind::Rational) ? 1 : 0;
      const bool root_pair = f.size() == c + 2 && f[c].is(ExprKind::Pow) && f[c + 1].is(ExprKind::Pow) &&
                             f[c].base().is(ExprKind::Rational) && f[c + 1].base().is(ExprKind::Rational);
      for (std::size_t i = 0; i < f.size(); ++i) {
        require(!f[i].is(ExprKind::Mul) && !f[i].is(ExprKind::Zoo) && !f[i].is_zero());
        if (f[i].is(ExprKind::Rational)) require(i == 0 && !f[i].is_one());
        if (i > c && !root_pair) require(expr_cmp(f[i - 1], f[i]) <= 0);
        check_canonical(f[i]);
      }
      require(!(f.size() == 2 && f[0].is(ExprKind::Rational) && f[1].is(ExprKind::Add)));
      return;
    }
    case ExprKind::Pow:
      require(!e.exponent().is_zero() && !e.exponent().is_one() && !e.base().is_one());
      check_canonical(e.base());
      check_canonical(e.exponent());
      return;
    case ExprKind::Func: check_canonical(e.arg()); return;
    default: return;
  }
}

class Reader {
 public:
  Reader(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
  bool done() const { return i_ >= n_; }
  std::uint8_t byte() { return i_ < n_ ? d_[i_++] : 0; }
  // A number: small most of the time, sometimes of many bytes.
  BigRational rational() {
    const std::uint8_t head = byte();
    BigInt num = static_cast<long>(byte()) - 128;
    BigInt den = 1 + (head & 7);
    if (head & 0x80) {
      const int extra = byte() % 24;
      for (int k = 0; k < extra; ++k) num = num * 256 + byte();
    }
    if (head & 0x40) {
      // One byte a statement: the operands of + are read in the compiler's order.
      const int high = byte();
      den = den * 65536 + high * 256 + byte();
    }
    BigRational q(num, den);
    q.canonicalize();
    return q;
  }

 private:
  const std::uint8_t* d_;
  std::size_t n_;
  std::size_t i_ = 0;
};

const char* const kNames[] = {"x", "y", "z"};

Expr atom(Reader& in) {
  switch (in.byte() % 8) {
    case 0: return Expr::pi();
    case 1: return Expr::e();
    case 2: return in.byte() % 8 == 0 ? Expr::zoo() : Expr::symbol("x");
    case 3: return in.byte() % 8 == 0 ? Expr::nan() : Expr::symbol("y");
    case 4: return Expr::rational(in.rational());
    default: return Expr::symbol(kNames[in.byte() % 3]);
  }
}

void exercise_poly(const Expr& e) {
  const Expr x = Expr::symbol("x");
  auto r = expr_to_poly(e, x);
  std::optional<Poly> p;
  if (std::holds_alternative<Poly>(r)) {
    p = std::get<Poly>(r);
  } else if (std::get<PolyFailure>(r) == PolyFailure::IrrationalCoefficient) {
    PolyCoeffs c = expr_poly_coeffs(e, "x");
    require(std::holds_alternative<std::vector<Expr>>(c));
    p = poly_from_coeff_exprs(std::get<std::vector<Expr>>(std::move(c)), x);
    require(!p->is_zero() || e.is_zero());
  } else {
    return;
  }
  const Poly q = poly_add(poly_mul(*p, *p), poly_neg(*p));
  // Exact polynomials cancel; coefficient expressions need not (zoo - zoo is nan, and
  // a root such as (1/2)**(1/2) has two canonical forms that a sum does not merge).
  if (p->exact()) require(poly_sub(*p, *p).is_zero());
  (void)poly_repr(q);
  (void)poly_repr(poly_monic(*p));
  (void)poly_repr(poly_diff(*p));
  if (p->exact()) (void)poly_eval(p->coeffs, BigRational(3, 7));
}

void exercise(const Expr& e) {
  check_canonical(e);
  require(expr_cmp(e, e) == 0);
  const std::string text = expr_print(e);
  require(text == expr_print(e));
  const SymbolLookup at = [](std::string_view n) -> std::optional<double> {
    if (n == "x") return 0.7;
    if (n == "y") return -1.3;
    return std::nullopt;
  };
  (void)expr_eval(e, at);
  (void)expr_eval(e, no_symbol_values());
  (void)expr_is_constant(e);
  (void)expr_has_special(e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  std::vector<Expr> stack;
  auto pop = [&stack] {
    Expr e = std::move(stack.back());
    stack.pop_back();
    return e;
  };
  auto push = [&stack](Expr e, const Expr& fallback) {
    stack.push_back(expr_tree_size(e, kMaxTree) > kMaxTree ? fallback : std::move(e));
  };
  for (int ops = 0; ops < kMaxOps && !in.done(); ++ops) {
    const std::uint8_t op = in.byte();
    if (stack.size() < 2 || op % 16 < 4) {
      if (stack.size() < kMaxStack) stack.push_back(atom(in));
      continue;
    }
    switch (op % 16) {
      case 4: case 5: { Expr b = pop(), a = pop(); push(expr_add2(a, b), a); break; }
      case 6: { Expr b = pop(), a = pop(); push(expr_sub2(a, b), a); break; }
      case 7: case 8: { Expr b = pop(), a = pop(); push(expr_mul2(a, b), a); break; }
      case 9: { Expr b = pop(), a = pop(); push(expr_div(a, b), a); break; }
      case 10: { Expr b = pop(), a = pop(); push(expr_pow(a, b), a); break; }
      case 11: { Expr a = pop(); push(expr_func(static_cast<FuncId>(in.byte() % kFuncCount), a), a); break; }
      case 12: { Expr a = pop(); push(sym_diff(a, kNames[in.byte() % 3]), a); break; }
      case 13: {
        Expr b = pop(), a = pop();
        push(expr_subs(a, {{kNames[in.byte() % 3], b}, {kNames[in.byte() % 3], a}}), a);
        break;
      }
      case 14: {
        Expr a = pop();
        std::optional<Expr> d = sym_diff_repeated(a, "x", in.byte() % 8, 20000);
        push(d ? *d : a, a);
        break;
      }
      default: {
        Expr a = pop();
        if (expr_tree_size(a, 200) <= 200) exercise_poly(a);
        stack.push_back(a);
        break;
      }
    }
  }
  for (const Expr& e : stack) exercise(e);
  return 0;
}
