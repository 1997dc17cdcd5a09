// The real branches of the Lambert W function (w e^w = x): the principal
// branch W0 on [-1/e, inf] and the lower branch W-1 on [-1/e, 0). A start from
// the branch-point series or the asymptotic logarithms, then Halley steps.
#include <cmath>
#include <limits>

#include "expr/expr.h"

namespace dwem {

namespace {

// e = kE1 + kE2 to twice double precision, so 1 + e x keeps its digits near x = -1/e.
constexpr double kE1 = 2.718281828459045;
constexpr double kE2 = 1.4456468917292502e-16;
constexpr double kBranchPointSlack = 1.7763568394002505e-15;  // 2^-49
constexpr double kStepTolerance = 8.881784197001252e-16;     // 2^-50
constexpr int kMaxSteps = 64;

// The series of W about the branch point in v = +-sqrt(2 (1 + e x)).
double branch_point_series(double v) {
  const double v2 = v * v;
  const double v3 = v2 * v;
  const double v4 = v3 * v;
  double s = v - 1.0;
  s += v2 / -3.0;
  s += 0.1527777777777778 * v3;   // 11/72
  s += -0.07962962962962963 * v4;  // -43/540
  return s;
}

// W ~ L1 - L2 + L2 / L1 for large |log|.
double asymptotic_start(double l1, double l2) { return (l1 - l2) + l2 / l1; }

}  // namespace

ExprResult<double> lambert_w(double x, LambertBranch branch) {
  if (std::isnan(x)) return ExprFailure{"LambertW of NaN"};
  const double c = (kE1 * x + 1.0) + kE2 * x;
  if (c < 0.0) {
    if (c >= -kBranchPointSlack) return -1.0;
    return ExprFailure{"LambertW below -1/e has no real value"};
  }
  const bool lower = branch == LambertBranch::Lower;
  if (lower && x >= 0.0) return ExprFailure{"the lower branch of LambertW is real only for -1/e <= x < 0"};
  if (x == 0.0) return 0.0;
  if (x == std::numeric_limits<double>::infinity()) return x;

  const double p = std::sqrt(2.0 * c);
  double w = 0.0;
  if (lower) {
    if (p < 0.001) return branch_point_series(-p);
    if (p < 0.5) {
      w = branch_point_series(-p);
    } else {
      const double l1 = std::log(-x);
      w = asymptotic_start(l1, std::log(-l1));
    }
  } else {
    if (p < 0.001) return branch_point_series(p);
    if (p < 0.5) {
      w = branch_point_series(p);
    } else if (x < 3.0) {
      w = std::log(1.0 + x);
    } else {
      const double l1 = std::log(x);
      w = asymptotic_start(l1, std::log(l1));
    }
  }

  for (int step = 0; step < kMaxSteps; ++step) {
    const double ew = std::exp(w);
    const double f = ew * (w + 1.0) - (w + 2.0) * (w * ew - x) / (2.0 * (w + 1.0));
    if (f == 0.0 || !std::isfinite(f)) break;
    const double delta = (w * ew - x) / f;
    w -= delta;
    if ((std::fabs(w) + 1.0) * kStepTolerance >= std::fabs(delta)) return w;
  }
  if (std::isfinite(w) && std::fabs(std::exp(w) * w - x) <= std::fmax(std::fabs(x), 1e-300) * 1e-13) return w;
  return ExprFailure{"LambertW did not converge"};
}

}  // namespace dwem
