// The two-input grid of a short answer text (see kinds.h).
#include <algorithm>
#include <cmath>

#include "figures/chart.h"
#include "figures/kinds.h"
#include "figures/sweep.h"
#include "figures/text.h"
#include "figures/write.h"

namespace dwem {

namespace {

// Colours a plane of two varied inputs by the short text the answer takes at each point.
// figure_input_grid sizes the grid from the remaining solves, samples both inputs, re-solves each
// combination and numbers the distinct texts in order of first appearance. That number picks the
// cell's class here and the legend's entry, so the two must stay in step and at most four texts
// fit. Cells, axes and the ring at the entered inputs share the same two padded scales.
constexpr const char* kCellClasses[] = {"dwemp-b", "dwemp-b2", "dwemp-b3", "dwemp-b4"};

struct GridCell {
  std::size_t column;
  std::size_t row;
  std::size_t category;
};

// Takes the first and last values as the ends, so the list must be non-empty and ascending. Values
// 0 to 10 give -0.6 to 10.6, a 6% margin on each side. A lone 5 is first widened to 4.5 to 5.5,
// since a zero span would make the pixel mapping divide by zero.
AxisScale padded_scale(const std::vector<double>& values, double pixel0, double pixel1) {
  double lo = values.front(), hi = values.back();
  if (!(lo < hi) || !std::isfinite(hi - lo)) {
    const double d = lo == 0 ? 1 : std::fabs(lo) * 0.1;
    lo -= d;
    hi += d;
  }
  const double m = (hi - lo) * 0.06;
  return {lo - m, hi + m, pixel0, pixel1, false};
}

// The data edges of cell k of the sampled values: half a step beyond the ends.
std::pair<double, double> cell_edges(const std::vector<double>& v, std::size_t k) {
  // Inner edges lie midway between neighbours, so cells meet without gaps even at uneven steps:
  // for 1, 2, 4 the cells run 0.5 to 1.5, 1.5 to 3 and 3 to 5.
  const std::size_t n = v.size();
  // A lone value has no neighbour to take a step from, so both edges coincide.
  if (n == 1) return {v[0], v[0]};
  const double low = k > 0 ? (v[k - 1] + v[k]) / 2 : v[0] - (v[1] - v[0]) / 2;
  const double high = k + 1 < n ? (v[k] + v[k + 1]) / 2 : v[k] + (v[k] - v[k - 1]) / 2;
  return {low, high};
}

// An unset name and a name that no output carries both give nullopt, which leaves the cell blank.
std::optional<std::string> output_short_text(const ComputedOutputs& outputs, const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  for (const ComputedOutput& o : outputs) {
    if (o.name == *name) return short_value_text(o.value);
  }
  return std::nullopt;
}

}  // namespace

std::vector<double> thin_values(const std::vector<double>& values, std::size_t c) {
  if (c >= values.size()) return values;
  // Handled apart because the spacing below divides by c - 1.
  if (c < 2) return values.empty() ? values : std::vector<double>{values.front()};
  std::vector<double> out;
  // Multiplying before the integer division keeps the ends exact: 11 values thinned to 5 take the
  // indices 0, 2, 5, 7, 10.
  for (std::size_t i = 0; i < c; ++i) out.push_back(values[i * (values.size() - 1) / (c - 1)]);
  return out;
}

std::optional<FigureDraft> figure_input_grid(BudgetState& budget, const FigureContext& context,
                                             const SweepCandidate& across, const SweepCandidate& up) {
  if (!across.band_output) return std::nullopt;
  const std::uint64_t t = solves_left(budget);
  // Takes 60% of the remaining solves, or up to 25 when that is more, and at most 121. With 100
  // left this gives 60, hence a side of 7 and 49 solves; with 24 left the side would be 4, so no
  // grid is drawn.
  const std::uint64_t s = std::min<std::uint64_t>(
      std::max(std::min<std::uint64_t>(t, 25), saturating_u64(std::floor(0.6 * static_cast<double>(t)))), 121);
  const std::uint64_t side = static_cast<std::uint64_t>(std::floor(std::sqrt(static_cast<double>(s))));
  if (side < 5) return std::nullopt;
  const std::uint64_t n = std::min<std::uint64_t>(side, 11);
  // Thinning caps each axis at n values, so the loops below ask for no more than n * n solves.
  const std::vector<double> xs = thin_values(sweep_values(across, n - 1), n);
  const std::vector<double> ys = thin_values(sweep_values(up, n - 1), n);
  if (xs.empty() || ys.empty()) return std::nullopt;
  std::vector<std::string> categories;
  std::vector<GridCell> cells;
  for (std::size_t r = 0; r < ys.size(); ++r) {
    for (std::size_t c = 0; c < xs.size(); ++c) {
      const NamedInputs inputs =
          inputs_with_swept_value(inputs_with_swept_value(context.request_inputs, across, xs[c]), up, ys[r]);
      const std::optional<SolveResult> result = resolve_with_budget(budget, inputs);
      if (!result) continue;
      const std::optional<std::string> text =
          output_short_text(read_computed_outputs(*budget.model, budget.key, *result), across.band_output);
      if (!text) continue;
      auto it = std::find(categories.begin(), categories.end(), *text);
      if (it == categories.end()) {
        // A fifth distinct text has no cell class left, so the whole figure is given up, though
        // its solves are spent.
        if (categories.size() == 4) return std::nullopt;
        // insert may move the vector's storage; taking its returned iterator keeps the index
        // computed below valid.
        it = categories.insert(categories.end(), *text);
      }
      cells.push_back({c, r, static_cast<std::size_t>(it - categories.begin())});
    }
  }
  // One text everywhere would show no boundary, and fewer than 8 answered cells too little of the
  // plane.
  if (categories.size() < 2 || cells.size() < 8) return std::nullopt;
  // The vertical scale runs from 278 up to 44 because SVG y grows downwards and larger values
  // belong higher.
  const AxisScale sx = padded_scale(xs, 96, 504), sy = padded_scale(ys, 278, 44);
  // 408 and 234 are the frame's width and height, 504 - 96 and 278 - 44. On a scale of -0.6 to
  // 10.6 the value 5 lands at x = 300.
  auto px = [&](double x) { return (x - sx.lo) / (sx.hi - sx.lo) * 408 + 96; };
  auto py = [&](double y) { return 278 - (y - sy.lo) / (sy.hi - sy.lo) * 234; };
  FigureDraft draft;
  std::string& out = draft.body;
  for (const GridCell& cell : cells) {
    const auto [left, right] = cell_edges(xs, cell.column);
    const auto [bottom, top] = cell_edges(ys, cell.row);
    // Outer cells reach half a step past the last sample, which can exceed the 6% margin: with 5
    // even samples half a step is 12.5% of the range. Clamping keeps them inside the frame.
    const double x = std::max(px(left), 96.0), y = std::max(py(top), 44.0);
    const double x2 = std::min(px(right), 504.0), y2 = std::min(py(bottom), 278.0);
    // Written as a negation so that a NaN edge is skipped along with an empty cell.
    if (!(x2 > x && y2 > y)) continue;
    out += "<rect";
    put_attr(out, "class", kCellClasses[cell.category]);
    put_attr1(out, "x", x);
    put_attr1(out, "y", y);
    put_attr1(out, "width", x2 - x);
    put_attr1(out, "height", y2 - y);
    out += "/>";
  }
  // Drawn after the cells so that the frame is not covered by them; the ring follows for the same
  // reason.
  axis_frame(out, sx, sy, swept_input_label(across), swept_input_label(up), context.answer_note);
  const double rx = px(across.value), ry = py(up.value);
  out += "<circle class=\"dwemp-k\"";
  put_attr1(out, "cx", rx);
  put_attr1(out, "cy", ry);
  out += " r=\"8\"/><circle class=\"dwemp-m\"";
  put_attr1(out, "cx", rx);
  put_attr1(out, "cy", ry);
  out += " r=\"4\"/>";
  std::vector<std::pair<std::string, std::string>> entries;
  for (std::size_t k = 0; k < categories.size(); ++k) entries.emplace_back(categories[k], kCellClasses[k]);
  draw_legend(out, entries);
  const std::string label = capitalize_first(display_label(context.computed, *across.band_output));
  const std::string x_name = swept_input_name(across), y_name = swept_input_name(up);
  draft.title = shorten_text(label, 50) + " over " + x_name + " and " + y_name;
  draft.desc = label + " for " + std::to_string(cells.size()) + " " + std::to_string(xs.size()) + " x " +
               std::to_string(ys.size()) + " combinations of " + x_name + " and " + y_name +
               " around your inputs (the other inputs as entered); the ring marks your inputs, which give " +
               output_short_text(context.computed, across.band_output).value_or("") + ". Blank cells admit no answer.";
  return draft;
}

}  // namespace dwem
