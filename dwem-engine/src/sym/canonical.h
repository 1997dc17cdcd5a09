// The canonical constructors of sums and products. Given any operands they
// flatten nested sums or products, resolve zoo and nan, collect like terms
// (by rational coefficient) or like bases (by exponent), fold the numbers into
// one constant or coefficient and return the canonical form, so that equality
// of expressions is structural. They never fail.
#pragma once

#include <utility>
#include <vector>

#include "sym/expr.h"

namespace dwem::sym {

Expr add_flatten(std::vector<Expr> terms);
Expr mul_flatten(std::vector<Expr> factors);

Expr expr_add2(Expr a, Expr b);
Expr expr_sub2(Expr a, Expr b);  // a + (-1)*b
Expr expr_mul2(Expr a, Expr b);

// A term as (rational coefficient, rest): 5 -> (5, 1); 3*x*y -> (3, x*y); x -> (1, x).
std::pair<BigRational, Expr> split_coeff(const Expr& x);
// c times a term that carries no coefficient of its own.
Expr scale_term(const BigRational& c, Expr t);

// The canonical terms c_k * x**k of a polynomial, lowest power first, zero
// coefficients skipped.
std::vector<Expr> poly_terms(const std::vector<BigRational>& coeffs, const Expr& generator);

}  // namespace dwem::sym
