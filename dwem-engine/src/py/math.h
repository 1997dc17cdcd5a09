// Python's math module on runtime values: the one-argument functions by name,
// atan2, hypot and copysign, with Python's domain checks and errors. gamma,
// lgamma, hypot and the logarithms of huge integers are computed here, step by
// step, so that their results are the same bits on every machine; every other
// function value comes from the platform's double-precision library.
#pragma once

#include <span>
#include <string_view>

#include "py/value.h"

namespace dwem {

// math.<name>(v) for the one-argument functions; Unsupported "math.{}" for a
// name the module does not have (reported only when v converts to a double).
PyResult math_call(std::string_view name, const PyValue& v);
PyResult math_atan2(const PyValue& y, const PyValue& x);
PyResult math_hypot(std::span<const PyValue> args);
PyResult math_copysign(const PyValue& x, const PyValue& y);

// The Euclidean norm of non-negative doubles given with their maximum and
// whether any is NaN: scaled by a power of two, squared and summed without
// error, one square root and one correction step. abs() of a complex uses it.
double vector_norm(std::span<const double> values, double max, bool found_nan);

// Lanczos' approximation with Python's constants, and its building blocks.
Result<double> math_gamma(double x);
Result<double> math_lgamma(double x);
double lanczos_sum(double x);  // x > 0
double sinpi(double x);        // sin(pi x), exact at the multiples of 1/2

// r as a float, given whether the argument was finite: NaN from a finite
// argument is the domain error, an infinity from a finite argument Overflow.
PyResult check_math_result(double r, bool finite_argument);
PyError math_domain_error();

// log, log2 or log10 (by the name, log2 for any other) of u in [0.5, 1]: the
// mantissa part of the logarithm of an integer beyond the double range.
double log_of_big(std::string_view name, double u);

}  // namespace dwem
