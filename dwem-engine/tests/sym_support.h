// A small notation for building expressions in tests through the canonical
// constructors (x + 1, x * y, pow(x, half), sin(x)), and `tree`, which writes
// an expression's exact structure ("Mul(3, x, Pow(y, 2))") so that a test pins
// the canonical form itself, not only its printed text.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <cctype>

#include "sym/canonical.h"
#include "sym/expr.h"
#include "sym/power.h"

namespace dwem::sym::testing {

inline Expr S(const char* name) { return Expr::symbol(name); }
// The sign belongs in the numerator, as in Q(-3, 4). The denominator is cast to unsigned, so d
// must be positive: a negative d would wrap round to a huge value.
inline Expr Q(std::int64_t n, std::int64_t d = 1) {
  return Expr::rational(small_rational(n, static_cast<std::uint64_t>(d)));
}
// Takes decimal digits as text, for integers too large for the 64-bit arguments of Q.
inline Expr Big(const char* digits) { return Expr::rational(BigRational(BigInt(digits))); }
inline Expr pi() { return Expr::pi(); }
inline Expr E() { return Expr::e(); }
inline Expr zoo() { return Expr::zoo(); }
inline Expr nan() { return Expr::nan(); }

// The operators call the canonical constructors, so x + 1 in a test is already simplified and
// ordered when it is compared. Operands are taken by value and moved on; an lvalue such as x is
// copied and can be used again in the next row.
inline Expr operator+(Expr a, Expr b) { return expr_add2(std::move(a), std::move(b)); }
inline Expr operator-(Expr a, Expr b) { return expr_sub2(std::move(a), std::move(b)); }
inline Expr operator*(Expr a, Expr b) { return expr_mul2(std::move(a), std::move(b)); }
inline Expr operator/(Expr a, Expr b) { return expr_div(std::move(a), std::move(b)); }
inline Expr operator-(Expr a) { return expr_neg(std::move(a)); }
// The int overloads turn the number into a rational with Q and then use the operators above. At
// least one operand must be an Expr, since C++ evaluates an operation on two ints by itself: 2 * x
// * y works from the left, but 1 / 2 * x would start from 0.
inline Expr operator+(Expr a, int b) { return std::move(a) + Q(b); }
inline Expr operator+(int a, Expr b) { return Q(a) + std::move(b); }
inline Expr operator-(Expr a, int b) { return std::move(a) - Q(b); }
inline Expr operator-(int a, Expr b) { return Q(a) - std::move(b); }
inline Expr operator*(int a, Expr b) { return Q(a) * std::move(b); }
inline Expr operator/(Expr a, int b) { return std::move(a) / Q(b); }
inline Expr pow(Expr b, Expr e) { return expr_pow(std::move(b), std::move(e)); }
// Covers integer exponents only; a fractional one is passed as an expression, as in pow(x, Q(1,
// 3)).
inline Expr pow(Expr b, int e) { return expr_pow(std::move(b), Q(e)); }
inline Expr sqrt(Expr x) { return expr_sqrt(std::move(x)); }
// The named functions below go through this one. A function without a wrapper is reached by its
// id, as in F(FuncId::Asin, x).
inline Expr F(FuncId id, Expr x) { return expr_func(id, std::move(x)); }
inline Expr sin(Expr x) { return F(FuncId::Sin, std::move(x)); }
inline Expr cos(Expr x) { return F(FuncId::Cos, std::move(x)); }
inline Expr exp(Expr x) { return F(FuncId::Exp, std::move(x)); }
inline Expr log(Expr x) { return F(FuncId::Log, std::move(x)); }
inline Expr Abs(Expr x) { return F(FuncId::Abs, std::move(x)); }

// Raw nodes, for the order's tests, which compare shapes the constructors may not make.
inline Expr add_node(std::vector<Expr> v) { return Expr::make_add_node(std::move(v)); }
inline Expr mul_node(std::vector<Expr> v) { return Expr::make_mul_node(std::move(v)); }
// Keeps the power as given, where pow may rewrite it: pow_node(2, -1/2) prints as 1/sqrt(2), and
// pow of the same arguments as sqrt(2)/2.
inline Expr pow_node(Expr b, Expr e) { return Expr::make_pow_node(std::move(b), std::move(e)); }

// Recurses through the node's parts and writes each kind in a fixed notation, without the
// reordering or short forms of the printer. Two expressions that print alike can therefore still
// be told apart.
inline std::string tree(const Expr& x) {
  switch (x.kind()) {
    case ExprKind::Rational: {
      const BigRational& q = x.rational_value();
      // A whole number is written without its denominator: 3 rather than 3/1.
      return q.get_den() == 1 ? q.get_num().get_str() : q.get_num().get_str() + "/" + q.get_den().get_str();
    }
    case ExprKind::Pi: return "pi";
    case ExprKind::E: return "E";
    case ExprKind::Symbol: return x.symbol_name();
    case ExprKind::Zoo: return "zoo";
    case ExprKind::Nan: return "nan";
    case ExprKind::Func: return std::string(func_name(x.func())) + "(" + tree(x.arg()) + ")";
    case ExprKind::Pow: return "Pow(" + tree(x.base()) + ", " + tree(x.exponent()) + ")";
    case ExprKind::Add:
    case ExprKind::Mul: {
      std::string s = x.is(ExprKind::Add) ? "Add(" : "Mul(";
      // Arguments appear in their stored order, so a test on this text also pins the order the
      // constructors chose.
      for (std::size_t i = 0; i < x.args().size(); ++i) s += (i ? ", " : "") + tree(x.args()[i]);
      return s + ")";
    }
  }
  // Each case above returns, so this is reached only by a kind that the switch does not list.
  return "?";
}

// Builds an expression from a postfix recipe ("x 2 ^ sin 3 *"): atoms x, y, z,
// pi, E and numbers p/q; binary + - * / ^; unary functions by name, sqrt and neg.
inline Expr from_postfix(const std::string& recipe) {
  // Tokens are split at white space, so a recipe must write "x 2 ^" and not "x2^".
  std::istringstream words(recipe);
  std::vector<Expr> stack;
  // Needs a non-empty stack, since back() of an empty vector is undefined. A recipe must therefore
  // place the operands of each step before it.
  auto pop = [&stack] {
    Expr e = std::move(stack.back());
    stack.pop_back();
    return e;
  };
  for (std::string t; words >> t;) {
    if (t == "x" || t == "y" || t == "z") {
      stack.push_back(Expr::symbol(t));
    } else if (t == "pi") {
      stack.push_back(Expr::pi());
    } else if (t == "E") {
      stack.push_back(Expr::e());
    } else if (t == "neg") {
      stack.push_back(-pop());
    } else if (t == "sqrt") {
      stack.push_back(sqrt(pop()));
    } else if (t == "+" || t == "-" || t == "*" || t == "/" || t == "^") {
      // The right operand was pushed last and comes off first: "x 2 ^" gives b = 2 and a = x,
      // hence x**2. Swapping these two lines would turn it into 2**x and would also reverse - and
      // /.
      Expr b = pop();
      Expr a = pop();
      switch (t[0]) {
        case '+': stack.push_back(a + b); break;
        case '-': stack.push_back(a - b); break;
        case '*': stack.push_back(a * b); break;
        case '/': stack.push_back(a / b); break;
        default: stack.push_back(pow(a, b)); break;
      }
    } else if (std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '-') {
      // A lone "-" was taken as the operator above, so a leading minus here starts a negative
      // number such as -3/4.
      BigRational q(t);
      // Reading p/q from text does not reduce it, and comparison of rationals relies on lowest
      // terms: 2/4 has to become 1/2 first.
      q.canonicalize();
      stack.push_back(Expr::rational(q));
    } else {
      bool found = false;
      // Looks the token up among the printed function names, so recipes use the same spelling as
      // the printer. The found flag ends the loop after the match, which keeps the function from
      // being applied twice.
      for (int id = 0; id < kFuncCount && !found; ++id)
        if (func_name(static_cast<FuncId>(id)) == t) {
          stack.push_back(F(static_cast<FuncId>(id), pop()));
          found = true;
        }
      // The failure is recorded but the loop goes on with the stack unchanged, so later tokens act
      // on whatever was there before.
      if (!found) ADD_FAILURE() << "unknown token " << t;
    }
  }
  // An empty recipe gives a default Expr. Otherwise the top of the stack is the result, and
  // operands left below it are not reported.
  return stack.empty() ? Expr() : stack.back();
}

}  // namespace dwem::sym::testing
