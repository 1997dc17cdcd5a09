// The text of an expression, the same for str() and repr(): terms of a sum by
// falling degree, products split into numerator and denominator, square roots
// and reciprocals in their short forms. Reads only; cannot fail.
#include "sym/print.h"

#include <algorithm>

#include "sym/canonical.h"
#include "sym/power.h"

namespace dwem::sym {

namespace {

// Renders an expression tree as text by appending to one output string. print_to chooses by kind,
// and the helpers for sums, products and powers call it again for their operands, so the recursion
// is as deep as the expression. Sums are put in order by term_degree, and products rebuild their
// negative powers through expr_pow to print them below a slash. A minus sign is written as the
// first character of a term's text, which print_sum relies on to join terms with " - ".
void print_to(const Expr& x, std::string& out);

std::string printed(const Expr& x) {
  std::string s;
  print_to(x, s);
  return s;
}

void print_integer(const BigInt& n, std::string& out) { out += n.get_str(10); }

void print_sum(const Expr& x, std::string& out) {
  // Each term's degree once, then the stable sort of term_order.
  struct Keyed {
    BigRational degree;
    // Borrowed from x.args(), so the terms must outlive this list.
    const Expr* term;
  };
  std::vector<Keyed> terms;
  terms.reserve(x.args().size());
  for (const Expr& t : x.args()) terms.push_back({term_degree(t), &t});
  // The sort must be stable: terms that tie on both keys keep their order from args(). At degree 0
  // a number goes last, so sqrt(2) and 1 print as "sqrt(2) + 1". Keep this comparison in step with
  // term_order.
  std::stable_sort(terms.begin(), terms.end(), [](const Keyed& a, const Keyed& b) {
    const int c = cmp(a.degree, b.degree);
    if (c != 0) return c > 0;
    return !a.term->is(ExprKind::Rational) && b.term->is(ExprKind::Rational);
  });
  bool first = true;
  std::string text;
  for (const Keyed& k : terms) {
    text.clear();
    print_to(*k.term, text);
    if (first) {
      out += text;
      first = false;
    } else if (!text.empty() && text[0] == '-') {
      out += " - ";
      // Copies from index 1, leaving out the minus already written: x and "-2*y" give "x - 2*y".
      out.append(text, 1);
    } else {
      out += " + ";
      out += text;
    }
  }
}

// A factor of a product; a sum inside parentheses.
void print_factor(const Expr& f, std::string& out) {
  if (f.is(ExprKind::Add)) {
    out += '(';
    print_to(f, out);
    out += ')';
  } else {
    print_to(f, out);
  }
}

// With coefficient 1/2 and the factor sqrt(2) this gives "sqrt(2)/2"; with coefficient 1 and the
// factors x**-1 and y**-1 it gives "1/(x*y)".
void print_product(const Expr& x, std::string& out) {
  auto [c, rest] = split_coeff(x);
  std::vector<Expr> numerator, denominator;
  auto place = [&](const Expr& f) {
    // A symbolic exponent has no known sign, so such a power stays in the numerator.
    if (f.is(ExprKind::Pow) && f.exponent().is(ExprKind::Rational) && sgn(f.exponent().rational_value()) < 0)
      denominator.push_back(expr_pow(f.base(), Expr::rational(-f.exponent().rational_value())));
    else
      numerator.push_back(f);
  };
  if (rest.is(ExprKind::Mul)) {
    for (const Expr& f : rest.args()) place(f);
  } else if (!rest.is_one()) {
    place(rest);
  }

  std::vector<std::string> num_texts, den_texts;
  const BigInt p = abs(c.get_num());
  // A 1 is dropped only beside other numerator factors; alone it is needed before the slash.
  if (!(p == 1 && !numerator.empty())) num_texts.push_back(p.get_str(10));
  for (const Expr& f : numerator) {
    std::string s;
    print_factor(f, s);
    num_texts.push_back(std::move(s));
  }
  if (c.get_den() != 1) den_texts.push_back(c.get_den().get_str(10));
  for (const Expr& f : denominator) {
    std::string s;
    print_factor(f, s);
    den_texts.push_back(std::move(s));
  }

  if (sgn(c) < 0) out += '-';
  for (std::size_t i = 0; i < num_texts.size(); ++i) {
    if (i) out += '*';
    out += num_texts[i];
  }
  if (den_texts.empty()) return;
  out += '/';
  // Several divisors share one pair of parentheses, since a/b*c would read as (a/b)*c.
  if (den_texts.size() == 1) {
    out += den_texts[0];
    return;
  }
  out += '(';
  for (std::size_t i = 0; i < den_texts.size(); ++i) {
    if (i) out += '*';
    out += den_texts[i];
  }
  out += ')';
}

void print_power(const Expr& x, std::string& out) {
  const Expr& b = x.base();
  const Expr& e = x.exponent();
  // These bases would bind differently if left bare: (x**y)**2 would read as x**(y**2), and
  // (-2)**x as -(2**x).
  const bool wrap = b.is(ExprKind::Add) || b.is(ExprKind::Mul) || b.is(ExprKind::Pow) ||
                    (b.is(ExprKind::Rational) && (sgn(b.rational_value()) < 0 || !b.is_integer()));
  std::string base_text = printed(b);
  if (wrap) base_text = "(" + base_text + ")";

  if (e.is(ExprKind::Rational)) {
    const BigRational& q = e.rational_value();
    if (q == BigRational(1, 2)) {
      out += "sqrt(";
      print_to(b, out);
      out += ')';
    } else if (q == -1) {
      out += "1/";
      out += base_text;
    } else if (q == BigRational(-1, 2)) {
      out += "1/sqrt(";
      print_to(b, out);
      out += ')';
    } else if (q.get_den() == 1 && sgn(q) >= 0) {
      out += base_text;
      out += "**";
      print_integer(q.get_num(), out);
    } else {
      out += base_text;
      out += "**(";
      print_to(e, out);
      out += ')';
    }
    return;
  }
  out += base_text;
  out += "**";
  const bool wrap_exponent = e.is(ExprKind::Add) || e.is(ExprKind::Mul) || e.is(ExprKind::Pow) ||
                             e.is(ExprKind::Func) || e.is(ExprKind::Zoo) || e.is(ExprKind::Nan);
  if (wrap_exponent) out += '(';
  print_to(e, out);
  if (wrap_exponent) out += ')';
}

void print_to(const Expr& x, std::string& out) {
  switch (x.kind()) {
    case ExprKind::Rational: {
      const BigRational& q = x.rational_value();
      print_integer(q.get_num(), out);
      if (q.get_den() != 1) {
        out += '/';
        print_integer(q.get_den(), out);
      }
      return;
    }
    case ExprKind::Pi: out += "pi"; return;
    case ExprKind::E: out += "E"; return;
    case ExprKind::Symbol: out += x.symbol_name(); return;
    case ExprKind::Zoo: out += "zoo"; return;
    case ExprKind::Nan: out += "nan"; return;
    case ExprKind::Func:
      out += func_name(x.func());
      out += '(';
      print_to(x.arg(), out);
      out += ')';
      return;
    case ExprKind::Add: print_sum(x, out); return;
    case ExprKind::Mul: print_product(x, out); return;
    case ExprKind::Pow: print_power(x, out); return;
  }
}

}  // namespace

// Degrees may be fractional or negative, so 1/x, of degree -1, follows a constant. A sum used as a
// factor counts 0, which gives x*(x + 1) degree 1.
BigRational term_degree(const Expr& t) {
  switch (t.kind()) {
    case ExprKind::Symbol: return BigRational(1);
    case ExprKind::Pow:
      if (t.base().is(ExprKind::Symbol) && t.exponent().is(ExprKind::Rational)) return t.exponent().rational_value();
      return BigRational(0);
    case ExprKind::Mul: {
      BigRational d(0);
      for (const Expr& f : t.args()) d += term_degree(f);
      return d;
    }
    default: return BigRational(0);
  }
}

// Equal terms compare false both ways, so a caller needs a stable sort to keep their previous
// order.
bool term_order(const Expr& a, const Expr& b) {
  const int c = cmp(term_degree(a), term_degree(b));
  if (c != 0) return c > 0;
  return !a.is(ExprKind::Rational) && b.is(ExprKind::Rational);
}

std::string expr_print(const Expr& x) {
  std::string out;
  print_to(x, out);
  return out;
}

}  // namespace dwem::sym
