// The text of an expression ("x**2 + 2*x + 1", "sqrt(2)/2", "1/(x*y)"): the
// same text serves str() and repr() of an expression value.
#pragma once

#include <string>

#include "sym/expr.h"

namespace dwem::sym {

std::string expr_print(const Expr& x);

// The order of the terms of a sum in print: falling degree (a symbol 1, x**e
// e, a product the sum of its factors', anything else 0), then a term that is
// not a number before a number, else the canonical order.
BigRational term_degree(const Expr& t);
bool term_order(const Expr& a, const Expr& b);

}  // namespace dwem::sym
