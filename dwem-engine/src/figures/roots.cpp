// Complex outputs in the complex plane, traced over the best swept input (see kinds.h).
#include <algorithm>
#include <cmath>

#include "base/text_parts.h"
#include "figures/chart.h"
#include "figures/kinds.h"
#include "figures/order.h"
#include "figures/sweep.h"
#include "figures/text.h"
#include "figures/write.h"
#include "num/number_text.h"

namespace dwem {

namespace {

// Shows up to four complex outputs as labelled rings in the complex plane, with the path each
// takes as one input is swept. The outputs' names are fixed first, and their order ties the sweep
// values to the traces. If there is a candidate, the model is solved again for sampled values as
// far as the budget allows, and the steps are sorted before they become curves. Roots and traces
// together set a window of equal units, and only then are the axes, curves, rings and labels
// drawn.
constexpr const char* kTraceClasses[] = {"dwemp-c", "dwemp-c2", "dwemp-c3", "dwemp-c4"};

struct RootValue {
  std::string name;
  double re;
  double im;
};

// One solved sample of the sweep.
struct RootStep {
  double x;
  // One entry per traced name, in the same order; empty where that output was not complex at this
  // sample.
  std::vector<std::optional<std::pair<double, double>>> values;
};

// The first output of this name decides, even if its value does not read as a complex number.
std::optional<std::pair<double, double>> first_complex(const ComputedOutputs& outputs, std::string_view name) {
  for (const ComputedOutput& o : outputs) {
    if (o.name == name) return complex_value(o.value);
  }
  return std::nullopt;
}

}  // namespace

bool root_step_before(double a, double b) {
  // A NaN sample sorts after every number; two NaNs are equivalent. Treating
  // NaN as equal to everything would not be a strict weak ordering.
  if (std::isnan(a)) return false;
  // At this point a is a number, so it goes before the NaN: (1, NaN) gives true and (NaN, 1) gives
  // false.
  if (std::isnan(b)) return true;
  return a < b;
}

// A null candidate means no sweep: the roots of the entered inputs are drawn without traces, and
// no solve is made.
std::optional<FigureDraft> figure_complex_roots(BudgetState& budget, const FigureContext& context,
                                                const SweepCandidate* candidate) {
  std::vector<std::string> names;
  for (const ComputedOutput& o : context.computed) {
    // The limit matches the four entries of kTraceClasses, which are indexed by trace without
    // wrapping.
    if (names.size() == 4) break;
    if (o.value.is_object() && o.value.find("re") != nullptr && o.value.find("im") != nullptr) names.push_back(o.name);
  }
  if (names.empty()) return std::nullopt;
  std::vector<RootValue> roots;
  for (const std::string& name : names) {
    // An output may have both keys and still give no complex value; it then gets no ring, while
    // its slot among the traces remains.
    if (const auto z = first_complex(context.computed, name)) roots.push_back({name, z->first, z->second});
  }
  std::vector<std::vector<PlotPoint>> traces(names.size());
  if (candidate != nullptr) {
    const std::uint64_t n = solves_left(budget);
    // Takes the larger of 9 solves (or all, if fewer are left) and 30 percent of those left, but
    // at least 2 and at most 31. With 5 left it plans 5, with 20 it plans 9, with 60 it plans 18
    // and with 200 it plans 31.
    const std::uint64_t planned = std::min<std::uint64_t>(
        std::max<std::uint64_t>(std::max(std::min<std::uint64_t>(n, 9), saturating_u64(std::floor(0.3 * static_cast<double>(n)))), 2),
        31);
    const std::vector<double> samples = sweep_values(*candidate, planned);
    std::vector<RootStep> steps;
    for (std::uint64_t index : bisection_order(samples.size())) {
      // The budget is asked before each solve, so the sweep may end early with the steps it has.
      if (!budget_allows(budget)) break;
      const double x = samples[index];
      const std::optional<SolveResult> result =
          resolve_with_budget(budget, inputs_with_swept_value(context.request_inputs, *candidate, x));
      // A sample that cannot be solved is left out, and the sweep goes on.
      if (!result) continue;
      const ComputedOutputs outputs = read_computed_outputs(*budget.model, budget.key, *result);
      RootStep step{x, {}};
      for (const std::string& name : names) step.values.push_back(first_complex(outputs, name));
      steps.push_back(std::move(step));
    }
    // The samples need not have been solved in rising order, and the traces join points in the
    // order of the steps, so without sorting a curve would jump back and forth.
    stable_sort_by(steps, [](const RootStep& a, const RootStep& b) { return root_step_before(a.x, b.x); });
    for (const RootStep& step : steps) {
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (step.values[i]) traces[i].push_back({step.values[i]->first, step.values[i]->second});
      }
    }
  }
  bool circle = false;
  for (const ComputedOutput& o : context.computed) {
    if (o.meaning.find("radius") != std::string::npos || o.name == "radius") circle = true;
  }
  // The origin is always within the window, and the unit circle's full extent too when it is
  // drawn.
  std::vector<double> xs{0}, ys{0};
  if (circle) {
    xs.insert(xs.end(), {-1, 1});
    ys.insert(ys.end(), {-1, 1});
  }
  for (const RootValue& r : roots) xs.push_back(r.re), ys.push_back(r.im);
  for (const auto& trace : traces) {
    for (const PlotPoint& p : trace) xs.push_back(p.x), ys.push_back(p.y);
  }
  double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
  for (double x : xs) {
    if (!std::isnan(x)) xmin = std::min(xmin, x), xmax = std::max(xmax, x);
  }
  for (double y : ys) {
    if (!std::isnan(y)) ymin = std::min(ymin, y), ymax = std::max(ymax, y);
  }
  double m = 1e-300;
  if (xmax - xmin > m) m = xmax - xmin;
  if (ymax - ymin > m) m = ymax - ymin;
  const double cx = (xmin + xmax) / 2, cy = (ymin + ymax) / 2;
  // The factor 408 / 234 is the shape of the plot area, so one unit is equally long on both axes.
  // For m = 2 the window reaches 1.16 up and down from the centre and about 2.02 to each side.
  const double hy = 0.58 * m, hx = hy * 408 / 234;
  double xlo = cx - hx, xhi = cx + hx, ylo = cy - hy, yhi = cy + hy;
  // Opens a range that has shrunk to a single value, as the axis scales need two distinct ends: 5
  // becomes 4.5 to 5.5.
  auto widen = [](double& lo, double& hi) {
    if (lo < hi && std::isfinite(hi - lo)) return;
    const double d = lo == 0 ? 1 : 0.1 * std::fabs(lo);
    lo -= d;
    hi += d;
  };
  widen(xlo, xhi);
  widen(ylo, yhi);
  const AxisScale sx = horizontal_scale(xlo, xhi, false), sy = vertical_scale(ylo, yhi, false);
  FigureDraft draft;
  std::string& out = draft.body;
  axis_frame(out, sx, sy, "Real part", "Imaginary part", context.answer_note);
  out += "<clipPath id=\"CLIPID\"><rect x=\"96\" y=\"44\" width=\"408\" height=\"234\"/></clipPath>"
         "<g clip-path=\"url(#CLIPID)\">";
  if (circle) {
    out += "<circle class=\"dwemp-c4\" stroke-dasharray=\"5 4\"";
    put_attr1(out, "cx", axis_map(sx, 0));
    put_attr1(out, "cy", axis_map(sy, 0));
    // The radius is one unit measured along the real axis; equal units make it right for the
    // imaginary axis as well.
    put_attr1(out, "r", std::fabs(axis_map(sx, 1) - axis_map(sx, 0)));
    out += "/>";
  }
  for (std::size_t i = 0; i < traces.size(); ++i) {
    std::vector<std::optional<PlotPoint>> points(traces[i].begin(), traces[i].end());
    const std::string d = curve_path_data(points, sx, sy);
    // An output without any traced point gets no path element.
    if (d.empty()) continue;
    out += "<path";
    put_attr(out, "class", kTraceClasses[i]);
    put_attr(out, "d", d);
    out += "/>";
  }
  out += "</g>";
  // The backings of all labels, then all rings, then all labels: a backing
  // never hides another root's ring or label, and no ring lies over a label.
  // A root with no place on the axes (a range too wide for doubles) is left
  // out of the plane; the description still gives it.
  std::vector<std::string> labels, placed;
  std::vector<PlotPoint> rings, texts;  // canvas positions: of each ring, of each label's start
  for (std::size_t j = 0; j < roots.size(); ++j) {
    const RootValue& r = roots[j];
    // The label is recorded before the position is tested, so the description names each root even
    // if it has no ring.
    labels.push_back(r.name + " = " + complex_text(r.re, r.im));
    const PlotPoint ring{axis_map(sx, r.re), axis_map(sy, r.im)};
    if (!std::isfinite(ring.x) || !std::isfinite(ring.y)) continue;
    placed.push_back(labels.back());
    rings.push_back(ring);
    // Each further root has its label 16 pixels lower relative to its ring (offsets -8, 8, 24), so
    // that the labels of coinciding roots do not overprint.
    texts.push_back({ring.x + 9, ring.y - 8 + 16 * static_cast<double>(j)});
    draw_marker_backing(out, marker_text_box(placed.back(), texts.back().x, texts.back().y, "start"));
  }
  for (const PlotPoint& p : rings) {
    out += "<circle class=\"dwemp-m\"";
    put_attr1(out, "cx", p.x);
    put_attr1(out, "cy", p.y);
    out += " r=\"6\"/>";
  }
  for (std::size_t k = 0; k < placed.size(); ++k) {
    out += "<text class=\"dwemp-mt\"";
    put_attr1(out, "x", texts[k].x);
    put_attr1(out, "y", texts[k].y);
    out += ">" + xml_escape(placed[k]) + "</text>";
  }
  draft.title = candidate != nullptr ? "The roots in the complex plane as " + swept_input_name(*candidate) + " varies"
                                     : "The roots in the complex plane";
  draft.desc = "Your inputs give " + join(labels, ", ") + ".";
  if (candidate != nullptr) {
    // The range named in the text is that of the candidate, not of the samples actually solved.
    const auto [lo, hi] = sweep_range(*candidate);
    draft.desc += " The lines trace each root as " + swept_input_name(*candidate) + " runs from " + format_g(lo, 4) +
                  " to " + format_g(hi, 4) + " (the other inputs as entered).";
  }
  if (circle) draft.desc += " Dashed: the unit circle.";
  return draft;
}

}  // namespace dwem
