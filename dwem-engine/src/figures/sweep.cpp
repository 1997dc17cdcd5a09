// The range, samples and names of a varied input, and the sweep figure (see sweep.h).
#include "figures/sweep.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "base/text_parts.h"
#include "figures/chart.h"
#include "figures/logic.h"
#include "figures/order.h"
#include "figures/text.h"
#include "num/number_text.h"

namespace dwem {

namespace {

// A unit of "1" stands for a plain number, so it prints nothing, just like an empty one; a unit
// such as "m" comes back as " m", ready to follow a number.
std::string unit_suffix(const std::string& unit) { return unit.empty() || unit == "1" ? "" : " " + unit; }

// Round half away from zero into a signed 64-bit integer, saturating; NaN gives 0.
std::int64_t rounded_integer(double x) {
  if (std::isnan(x)) return 0;
  const double r = std::round(x);
  // The casts below are undefined for values outside the 64-bit range, so both ends are caught
  // first. The upper literal rounds to 2^63 as a double, one past INT64_MAX, which is why the test
  // is >= and not >.
  if (r >= 9223372036854775807.0) return INT64_MAX;
  if (r <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<std::int64_t>(r);
}

}  // namespace

// Returns a pointer into the caller's vector, valid only while that vector is unchanged, or
// nullptr when no input has the symbol. The first match wins.
const DeclaredInput* find_declared(const std::vector<DeclaredInput>& declared, std::string_view symbol) {
  for (const DeclaredInput& d : declared) {
    if (d.symbol == symbol) return &d;
  }
  return nullptr;
}

// The first rule that fits the candidate picks the range around its value; the limits then narrow
// it. The order matters, because a candidate with a step ignores the decades, symmetric and
// integer rules below.
std::pair<double, double> sweep_range(const SweepCandidate& c) {
  const double v = c.value;
  double lo, hi;
  if (c.step) {
    // Eight steps to each side: a value of 10 with step 0.5 runs from 6 to 14. sweep_values never
    // takes more than eight steps either way, so the two agree.
    lo = v - 8 * *c.step;
    hi = v + 8 * *c.step;
  } else if (c.decades && v > 0) {
    // One decade to each side, so 10 runs from 1 to 100. A value of zero or less has no such range
    // and falls through to the rules below.
    lo = v / 10;
    hi = v * 10;
  } else if (c.symmetric) {
    // Reaching out by twice the magnitude puts both signs in the range: 2 runs from -2 to 6, and 0
    // gets the fixed range -3 to 3.
    const double a = v == 0 ? 3 : 2 * std::fabs(v);
    lo = v - a;
    hi = v + a;
  } else if (c.integer && v >= 10) {
    lo = v - 20;
    hi = v + 20;
  } else if (c.integer) {
    // At least 4 to each side, so that small integers still get several samples: 2 gives a = 4,
    // and 8 gives a = 6 and the range 2 to 14. A value that is not negative keeps the low end at 0
    // or above, so 2 runs from 0 to 6.
    const double a = std::max(std::ceil(0.75 * std::fabs(v)), 4.0);
    hi = v + a;
    lo = v < 0 ? v - a : std::max(v - a, 0.0);
  } else if (v != 0) {
    // For a negative value the two products swap order, hence min and max: 4 runs from 1 to 7, and
    // -4 from -7 to -1.
    lo = std::min(0.25 * v, 1.75 * v);
    hi = std::max(0.25 * v, 1.75 * v);
  } else {
    lo = -1;
    hi = 1;
  }
  // A NaN limit counts as no limit.
  if (c.min && !std::isnan(*c.min)) lo = std::max(lo, *c.min);
  if (c.max && !std::isnan(*c.max)) hi = std::min(hi, *c.max);
  // Limits can leave the range empty or reversed. It is then reopened upward from lo, by 4 for
  // integers and by 1 otherwise. The negated test also catches NaN ends.
  if (!(lo < hi)) hi = lo + (c.integer ? 4 : 1);
  return {lo, hi};
}

// Picks the values to try by the kind of candidate and makes sure the user's own value is among
// them, so the result can hold one more value than n asks for.
std::vector<double> sweep_values(const SweepCandidate& c, std::uint64_t n) {
  const auto [lo, hi] = sweep_range(c);
  const double v = c.value;
  std::vector<double> values;
  if (c.listed) {
    for (double x : *c.listed) {
      // Values that are not finite are dropped, and at most 64 of a given list are used.
      if (std::isfinite(x) && values.size() < 64) values.push_back(x);
    }
  } else if (c.step) {
    // n / 2 steps to each side, held between 1 and 8: n = 7 gives h = 3 and up to 7 values. Those
    // outside the limits are skipped below.
    const std::int64_t h = static_cast<std::int64_t>(std::clamp<std::uint64_t>(n / 2, 1, 8));
    for (std::int64_t k = -h; k <= h; ++k) {
      const double x = v + static_cast<double>(k) * *c.step;
      if (lo <= x && x <= hi) values.push_back(x);
    }
  } else if (c.integer) {
    const double count = std::floor(hi - lo) + 1;
    // A whole stride keeps the values integers while holding their number near n. For 0 to 6 and n
    // = 3, count is 7 and s is 3, which gives 0, 3 and 6.
    const double s = std::max(std::ceil(count / static_cast<double>(std::max<std::uint64_t>(n, 1))), 1.0);
    for (double k = 0; k * s < count && values.size() < 4096; ++k) values.push_back(lo + k * s);
  } else if (c.decades && lo > 0) {
    // A single value would make n - 1 zero in the exponent's division.
    if (n <= 1) {
      values.push_back(lo);
    } else {
      for (std::uint64_t i = 0; i < n; ++i) {
        values.push_back(std::pow(hi / lo, static_cast<double>(i) / static_cast<double>(n - 1)) * lo);
      }
    }
  } else {
    // At least two points, so that m - 1 is never zero.
    const std::uint64_t m = std::max<std::uint64_t>(n, 2);
    for (std::uint64_t i = 0; i < m; ++i) {
      values.push_back((static_cast<double>(i) * (hi - lo)) / static_cast<double>(m - 1) + lo);
    }
  }
  // The relative tolerance accepts the user's value despite rounding in the spacing above. The
  // tiny floor keeps it above zero when v is 0, where in effect only an exact match counts.
  const double tolerance = std::max(std::fabs(v), 1e-300) * 1e-12;
  if (std::none_of(values.begin(), values.end(), [&](double u) { return std::fabs(u - v) <= tolerance; })) {
    // For v = 4 and n = 4 the even values are 1, 3, 5 and 7, so 4 is added and sorted in between.
    // When v is already there, the values keep the order they were made in.
    values.push_back(v);
    stable_sort_ascending(values);
  }
  return values;
}

namespace {

// Where the entry part of a vector or matrix entry's label starts (", entry
// 2", ", row 1 column 2"), or npos. Shortening keeps it whole, so that the
// sweeps over two entries never read alike.
std::size_t entry_part(const SweepCandidate& c, std::string_view label) {
  if (!c.element) return std::string_view::npos;
  const std::size_t at = label.rfind(", entry ");
  return at != std::string_view::npos ? at : label.rfind(", row ");
}

// The candidate's label in at most n characters, its entry part kept.
std::string shortened_label(const SweepCandidate& c, std::string_view label, std::size_t n) {
  const std::size_t at = entry_part(c, label);
  if (at == std::string_view::npos || char_count(label) <= n) return shorten_text(label, n);
  const std::string_view entry = label.substr(at);
  // The guard keeps the unsigned subtraction from wrapping when the entry part alone is longer
  // than n.
  const std::size_t room = n > char_count(entry) ? n - char_count(entry) : 0;
  // With fewer than 4 characters of room nothing of the name would remain before the dots, so the
  // label is cut as a whole instead.
  if (room < 4) return shorten_text(label, n);
  return shorten_text(label.substr(0, at), room) + std::string(entry);
}

}  // namespace

// Shortens the name first, then adds the unit in brackets. The entry part is looked up again
// because its position moves when the text before it is cut.
std::string swept_input_label(const SweepCandidate& c) {
  std::string label = shortened_label(c, capitalize_first(c.label), 52);
  const std::string unit = unit_suffix(c.unit).empty() ? "" : " (" + c.unit + ")";
  // As wide as the x axis holds it, with the entry part and the unit whole.
  const std::size_t at = entry_part(c, label);
  if (at == std::string::npos) return fit_x_label(label + unit);
  return fit_x_label(std::string_view(label).substr(0, at), label.substr(at) + unit);
}

// Stored indices count from 0 and shown ones from 1. With 3 columns, index 7 reads as [3,2]: 7 / 3
// + 1 is row 3 and 7 % 3 + 1 is column 2.
std::string swept_input_name(const SweepCandidate& c) {
  if (c.text) return "the number in " + c.symbol;
  if (!c.element) return c.symbol;
  if (!c.columns) return c.symbol + "[" + std::to_string(c.index + 1) + "]";
  // A column count of 0 is raised to 1, since it is used as a divisor.
  const std::uint64_t columns = std::max<std::uint64_t>(*c.columns, 1);
  return c.symbol + "[" + std::to_string(c.index / columns + 1) + "," + std::to_string(c.index % columns + 1) + "]";
}

// Writes x back in the form the input was given in, as text, and hands it over under the
// candidate's symbol, so that a swept value is solved from inputs of the same shape as the user's.
NamedInputs inputs_with_swept_value(const NamedInputs& inputs, const SweepCandidate& c, double x) {
  std::string t;
  if (c.text) {
    const std::string& text = *c.text;
    // The span is a pair of byte offsets, start and end. Both are clamped to the text, and end to
    // no less than start, so that substr cannot throw and the length cannot go negative. With span
    // 4 to 5, "max 5 items" at x = 7.6 becomes "max 8 items".
    const std::size_t start = std::min<std::size_t>(c.span.first, text.size());
    const std::size_t end = std::clamp<std::size_t>(c.span.second, start, text.size());
    t = text.substr(0, start) + std::to_string(rounded_integer(x)) + text.substr(end);
  } else if (c.element) {
    std::vector<double> values = c.element_values;
    // Only the swept entry changes. An index past the end leaves the entries as they are.
    if (c.index < values.size()) values[c.index] = x;
    if (c.columns) {
      const std::size_t per_row = std::max<std::uint64_t>(*c.columns, 1);
      for (std::size_t i = 0; i < values.size(); ++i) {
        // Spaces part the entries of a row and semicolons part the rows: four entries in 2 columns
        // are laid out as "a b; c d". Vectors take commas instead.
        if (i > 0) t += i % per_row == 0 ? "; " : " ";
        t += float_repr(values[i]);
      }
    } else {
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) t += ", ";
        t += float_repr(values[i]);
      }
    }
  } else if (c.integer) {
    t = std::to_string(rounded_integer(x));
  } else {
    t = float_repr(x);
    if (!c.written_unit.empty()) t += " " + c.written_unit;
  }
  return inputs_with_text(inputs, c.symbol, t);
}

// Returns false only when three things hold together: the value is whole, its digits are also a
// node's name, and the input is declared as a number or vector. A value of 3 beside a node called
// "3" may well be that node, and varying it would mean pointing at other nodes.
bool input_may_vary(const std::vector<std::string>& node_names, const std::vector<DeclaredInput>& declared,
                    const SweepCandidate& c) {
  // A fraction cannot match the integer text built below; NaN also leaves here, as it equals
  // nothing.
  if (!(c.value == std::trunc(c.value))) return true;
  const std::string text = std::to_string(rounded_integer(c.value));
  if (std::find(node_names.begin(), node_names.end(), text) == node_names.end()) return true;
  const DeclaredInput* d = find_declared(declared, c.symbol);
  if (d == nullptr) return true;
  // The type in the spec wins over the input's own when there is a spec.
  const std::string& type = d->spec != nullptr ? d->spec->type : d->type;
  return !(type == "number" || type == "vector");
}

// Takes the two ends, then halves the stretches in the order they were made, so that stopping
// early still leaves the samples spread out. For m = 5 the order is 0, 4, 2, 1, 3.
std::vector<std::uint64_t> bisection_order(std::uint64_t m) {
  std::vector<std::uint64_t> order;
  if (m == 0) return order;
  order.push_back(0);
  if (m == 1) return order;
  order.push_back(m - 1);
  std::deque<std::pair<std::uint64_t, std::uint64_t>> queue{{0, m - 1}};
  while (!queue.empty()) {
    const auto [lo, hi] = queue.front();
    queue.pop_front();
    const std::uint64_t mid = lo + (hi - lo) / 2;
    // Neighbouring indices have no midpoint between them, and dropping such pairs is what ends the
    // loop. As the halves share only their ends, no index comes twice.
    if (mid != lo && mid != hi) {
      order.push_back(mid);
      queue.emplace_back(lo, mid);
      queue.emplace_back(mid, hi);
    }
  }
  return order;
}

bool reads_as_logic_expression(std::string_view text) {
  return read_assignment_list(text).has_value() || read_logic_formula(text).has_value();
}

namespace {

// One solved or attempted value of the input. The values run parallel to the candidate's plotted
// selectors, so every sample must hold one slot per selector, empty or not.
struct SweepSample {
  std::vector<std::optional<double>> values;
  double x = 0.0;
  std::optional<std::string> band;

  // A sample counts as an answer when it has a band label or at least one plotted number; a single
  // missing curve does not rule it out.
  bool admissible() const {
    return band.has_value() || std::any_of(values.begin(), values.end(), [](const auto& v) { return v.has_value(); });
  }
};

// An absent band name, empty outputs and a name that is not among the outputs all give no label.
std::optional<std::string> band_label_of(const ComputedOutputs& outputs, const std::optional<std::string>& band) {
  if (!band || outputs.empty()) return std::nullopt;
  for (const ComputedOutput& output : outputs) {
    if (output.name == *band) return short_value_text(output.value);
  }
  return std::nullopt;
}

// The sample of these outputs at x: one value per selector and the band label.
SweepSample sample_of(const ComputedOutputs& outputs, const SweepCandidate& c, double x) {
  SweepSample sample;
  sample.x = x;
  for (const OutputSelector& s : c.plotted) sample.values.push_back(selected_number(outputs, s));
  sample.band = band_label_of(outputs, c.band_output);
  return sample;
}

void sort_samples(std::vector<SweepSample>& samples) {
  stable_sort_by(samples, [](const SweepSample& a, const SweepSample& b) { return a.x < b.x; });
}

// The samples of one sweep as they are gathered: the user's own (read from
// the answer, never solved), the solved ones, and the values whose solve ran
// into its work limit.
class SweepSampler {
 public:
  SweepSampler(BudgetState& budget, const FigureContext& context, const SweepCandidate& c)
      : budget_(budget), context_(context), c_(c), user_(sample_of(context.computed, c, c.value)) {}

  std::vector<SweepSample> samples;
  std::vector<double> costly;

  void add_user_sample() { samples.push_back(user_); }

  // Solves x and files a sample (an inadmissible one when there is no
  // answer), or files x as costly when its solve took too long.
  void solve(double x) {
    const std::optional<SolveResult> result =
        resolve_with_budget(budget_, inputs_with_swept_value(context_.request_inputs, c_, x));
    if (result) {
      samples.push_back(sample_of(read_computed_outputs(*budget_.model, budget_.key, *result), c_, x));
    } else if (budget_.tripped) {
      costly.push_back(x);
    } else {
      // The empty slots keep the vector as long as the selector list, which sweep_curves indexes
      // without a check. The sample stays on record so that it shows as a gap and is not solved
      // again.
      samples.push_back({std::vector<std::optional<double>>(c_.plotted.size()), x, std::nullopt});
    }
  }

  std::size_t admissible_count() const {
    return static_cast<std::size_t>(
        std::count_if(samples.begin(), samples.end(), [](const SweepSample& s) { return s.admissible(); }));
  }

  // Whole steps outward from the user's value, below then above, until 16
  // admissible samples, the attempts or the budget run out.
  void walk(std::uint64_t n) {
    const double v = c_.value;
    add_user_sample();
    std::uint64_t attempts = 0;
    // Four attempts per requested value, with n raised to at least 24: n = 10 allows 96 and n = 30
    // allows 120.
    const std::uint64_t most = 4 * std::max<std::uint64_t>(n, 24);
    for (int r = 1; r <= 400; ++r) {
      for (const double x : {v - r, v + r}) {
        // Checked before each solve and not once per round, so that the walk can stop between the
        // lower and the upper value. The user's sample counts towards the 16 if it is admissible.
        if (attempts >= most || admissible_count() >= 16 || !budget_allows(budget_)) {
          sort_samples(samples);
          return;
        }
        // Values beyond the limits are passed over without using up an attempt, so a walk blocked
        // on one side goes on along the other.
        if ((c_.min && x < *c_.min) || (c_.max && x > *c_.max)) continue;
        solve(x);
        ++attempts;
      }
    }
    sort_samples(samples);
  }

  // The sweep values coarse to fine, then, when fewer than half of them have
  // an answer, once more densely between the outermost that have one.
  void grid(std::uint64_t n) {
    pass(sweep_values(c_, std::max<std::uint64_t>(n, 3)));
    // Only a continuous input gets the second pass, since it tries values between the samples,
    // which a list, a step or an integer does not allow. It reads the first pass's samples and
    // needs them sorted by x, as pass leaves them.
    if (!c_.listed && !c_.step && !c_.integer) pass(second_pass_grid());
  }

 private:
  BudgetState& budget_;
  const FigureContext& context_;
  const SweepCandidate& c_;
  const SweepSample user_;

  void pass(const std::vector<double>& grid) {
    const double v = c_.value;
    const double tolerance = std::max(std::fabs(v), 1e-300) * 1e-12;
    // Going coarse to fine means that a budget spent halfway still leaves samples across the whole
    // range.
    for (const std::uint64_t position : bisection_order(grid.size())) {
      const double x = grid[position];
      // The second pass may land on a value already tried. Skipping those and the costly ones
      // saves solves and keeps a slow value from being tried twice.
      if (std::any_of(samples.begin(), samples.end(), [&](const SweepSample& s) { return s.x == x; })) continue;
      if (std::find(costly.begin(), costly.end(), x) != costly.end()) continue;
      // The stored answer takes the place of a solve here, and its sample sits exactly at v even
      // when the grid value is off by rounding.
      if (std::fabs(x - v) <= tolerance) {
        add_user_sample();
        continue;
      }
      // A spent budget skips the value, so that the user's value is still reached.
      if (!budget_allows(budget_)) continue;
      solve(x);
    }
    sort_samples(samples);
  }

  // Up to 24 values evenly between the samples just outside the admissible
  // stretch; none when answers are not scarce or the budget is low.
  std::vector<double> second_pass_grid() const {
    std::vector<std::size_t> a;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      if (samples[i].admissible()) a.push_back(i);
    }
    std::vector<double> grid;
    // The pass is worth its solves only when fewer than half of the samples have an answer, at
    // least one does, and 8 or more solves are left.
    if (a.empty() || 2 * a.size() >= samples.size() || solves_left(budget_) < 8) return grid;
    // One sample beyond each end is included, because the true edge of the stretch lies somewhere
    // between the two. If only x = 2 of 0, 1, 2, 3, 4 has an answer, the new values lie between 1
    // and 3.
    const std::size_t lo = a.front() == 0 ? 0 : a.front() - 1;
    const std::size_t hi = std::min(a.back() + 1, samples.size() - 1);
    const double xa = samples[lo].x, xb = samples[hi].x;
    const std::uint64_t m = solves_left(budget_);
    // About half of the remaining solves are spent, but at least 8 when that many are left. With m
    // = 8, p and q are 8 and 7 values follow; with m = 60, p is 30, q is 25 and 24 values follow.
    const std::uint64_t p =
        std::max(std::min<std::uint64_t>(m, 8), saturating_u64(std::floor(0.5 * static_cast<double>(m))));
    const std::uint64_t q = std::min<std::uint64_t>(p, 25);
    if (p >= 2) {
      // Starts at 1 and stops before q, because both ends are samples already.
      for (std::uint64_t j = 1; j < q; ++j) {
        grid.push_back(static_cast<double>(j) * (xb - xa) / static_cast<double>(q) + xa);
      }
    }
    return grid;
  }
};

// What the samples show: the admissible ones, their distinct band labels,
// whether bands are drawn and whether the curves are flat.
struct SweepShape {
  std::vector<const SweepSample*> admissible;
  std::vector<std::string> band_labels;
  bool bands = false;
  bool flat = true;
};

// The shape holds pointers into the given samples, so that vector must neither change nor go away
// while the shape is in use.
SweepShape sweep_shape(const std::vector<SweepSample>& samples) {
  SweepShape shape;
  std::vector<double> ys;
  for (const SweepSample& s : samples) {
    if (!s.admissible()) continue;
    shape.admissible.push_back(&s);
    for (const auto& value : s.values) {
      if (value) ys.push_back(*value);
    }
    if (s.band && std::find(shape.band_labels.begin(), shape.band_labels.end(), *s.band) == shape.band_labels.end()) {
      shape.band_labels.push_back(*s.band);
    }
  }
  // A single label tells nothing about the input, and more than 4 are not drawn.
  shape.bands = shape.band_labels.size() >= 2 && shape.band_labels.size() <= 4;
  double lo = INFINITY, hi = -INFINITY;
  for (double y : ys) {
    if (std::isnan(y)) continue;
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  }
  // Compares the spread of all curves together with their largest magnitude: around 100 a spread
  // of up to 1e-10 counts as flat. Without any number lo stays above hi and flat keeps its default
  // of true.
  if (lo <= hi) shape.flat = hi - lo <= std::max(std::fabs(hi), std::fabs(lo)) * 1e-12;
  return shape;
}

// The least and greatest x of the admissible samples.
std::pair<double, double> admissible_x_range(const SweepShape& shape) {
  // Without admissible samples the infinities come back reversed; figure_sweep has turned such
  // sweeps away before it calls this.
  double xmin = INFINITY, xmax = -INFINITY;
  for (const SweepSample* s : shape.admissible) {
    xmin = std::min(xmin, s->x);
    xmax = std::max(xmax, s->x);
  }
  return {xmin, xmax};
}

// One curve per selector with at least 2 present points, gaps where a kept
// sample has no value.
std::vector<PlotSeries> sweep_curves(const std::vector<OutputSelector>& selectors,
                                     const std::vector<const SweepSample*>& kept) {
  std::vector<PlotSeries> curves;
  for (std::size_t k = 0; k < selectors.size(); ++k) {
    PlotSeries series;
    series.label = selector_name(selectors[k]);
    std::size_t present = 0;
    for (const SweepSample* s : kept) {
      if (s->values[k]) {
        series.points.push_back(PlotPoint{s->x, *s->values[k]});
        ++present;
      } else {
        series.points.push_back(std::nullopt);
      }
    }
    // A curve with one point cannot be drawn as a line. Dropping it means that the series can be
    // fewer than the selectors, so the two must not be matched by index.
    if (present >= 2) curves.push_back(std::move(series));
  }
  return curves;
}

// The unit of the first computed output of that name, unless it is empty or "1".
std::string shown_output_unit(const ComputedOutputs& computed, const std::string& output_name) {
  for (const ComputedOutput& o : computed) {
    if (o.name == output_name) return o.unit.empty() || o.unit == "1" ? "" : o.unit;
  }
  return "";
}

// The first selector's label when it is short or the only curve, else
// "Value" with the shared unit.
std::string sweep_y_label(const ComputedOutputs& computed, const std::vector<OutputSelector>& selectors,
                          std::size_t curves) {
  // This also covers an empty selector list, which the lines below index at 0.
  if (curves == 0) return "";
  if (selectors.size() == 1 || curves == 1) {
    const std::string label = selector_label(computed, selectors[0]);
    if (char_count(label) < 35) return label;
    const std::string unit = shown_output_unit(computed, selectors[0].name);
    return selector_name(selectors[0]) + (unit.empty() ? "" : " (" + unit + ")");
  }
  const std::string unit = selectors[0].element ? "" : shown_output_unit(computed, selectors[0].name);
  return unit.empty() ? "Value" : "Value (" + unit + ")";
}

// The caption: the range and count of solutions, what was left out, the
// marked point and the bands.
std::string sweep_description(const std::string& subject, const SweepCandidate& c, const SweepShape& shape,
                              const std::vector<const SweepSample*>& kept, const std::vector<double>& costly,
                              const PlotFrameArgs& plot, std::optional<double> y0, const ComputedOutputs& computed) {
  const auto [xmin, xmax] = admissible_x_range(shape);
  const std::string name = swept_input_name(c);
  const std::string suffix = unit_suffix(c.unit);
  std::string desc = capitalize_first(strip_paren_note(subject)) + " as " + name + " runs from " + format_g(xmin, 4) +
                     " to " + format_g(xmax, 4) + suffix + ", every other input as you entered it (" +
                     std::to_string(shape.admissible.size()) + " solutions).";
  // Counted over the kept samples only, so failures outside the plotted stretch are not mentioned.
  const std::size_t gaps = static_cast<std::size_t>(
      std::count_if(kept.begin(), kept.end(), [](const SweepSample* s) { return !s->admissible(); }));
  if (gaps > 0) {
    desc += " Values in this range where the inputs admit no answer (" + std::to_string(gaps) + " of " +
            std::to_string(kept.size()) + ") are left out.";
  }
  // Costly values never became samples, so they are missing from the gap count and are matched
  // against the plot's x range here.
  const std::size_t slow = static_cast<std::size_t>(std::count_if(
      costly.begin(), costly.end(), [&](double x) { return x >= plot.x_lo && x <= plot.x_hi; }));
  if (slow > 0) {
    desc += " " + std::to_string(slow) + (slow == 1 ? " value" : " values") +
            " that would take too long to compute here " + (slow == 1 ? "is" : "are") + " left out.";
  }
  // plot.marked is set only when y0 has a value, which is what makes reading *y0 and c.plotted[0]
  // valid here.
  if (plot.marked) {
    desc += " Marked: your " + name + " = " + format_g(c.value, 4) + suffix + " gives " + selector_name(c.plotted[0]) +
            " = " + format_g(*y0, 4) + ".";
  }
  if (shape.bands) {
    desc += " Shaded by " + lowercase_label(display_label(computed, *c.band_output)) + ": " +
            join(shape.band_labels, ", ") + ".";
  }
  return desc;
}

}  // namespace

// Gathers samples by a walk or a grid, judges their shape, then lays out the plot, title and
// caption from the same samples. Returns nothing when there is nothing to plot, too few answers,
// or no change to show.
std::optional<FigureDraft> figure_sweep(BudgetState& budget, const FigureContext& context, const SweepCandidate& c,
                                        std::uint64_t n) {
  const std::vector<OutputSelector>& selectors = c.plotted;
  if (selectors.empty() && !c.band_output) return std::nullopt;
  const double v = c.value;

  SweepSampler sampler(budget, context, c);
  if (c.walk) {
    sampler.walk(n);
  } else {
    sampler.grid(n);
  }

  const SweepShape shape = sweep_shape(sampler.samples);
  // Two answers are enough for integers and stepped values, where each point stands for itself; a
  // continuous curve needs three.
  if (shape.admissible.size() < (c.integer || c.step ? 2u : 3u)) return std::nullopt;
  // Flat curves are still worth a figure when the band label changes along the input.
  if (shape.flat && !shape.bands) return std::nullopt;

  // The plot runs over the admissible stretch and the user's value; samples
  // beyond it are dropped, gaps inside it stay.
  PlotFrameArgs plot;
  const auto [xmin, xmax] = admissible_x_range(shape);
  // The user's value widens the range when it lies outside the admissible stretch, so that the
  // marked point stays on the plot.
  plot.x_lo = std::min(xmin, v);
  plot.x_hi = std::max(xmax, v);
  std::vector<const SweepSample*> kept;
  for (const SweepSample& s : sampler.samples) {
    if (s.x >= plot.x_lo && s.x <= plot.x_hi) kept.push_back(&s);
  }

  // Flat curves are left out, and a figure that gets this far with them shows its bands alone.
  if (!shape.flat) plot.series = sweep_curves(selectors, kept);
  if (shape.bands) {
    for (const SweepSample* s : kept) plot.bands.push_back({s->x, s->band});
  }
  std::optional<double> y0;
  if (!selectors.empty()) y0 = selected_number(context.computed, selectors[0]);
  if (!shape.flat && y0) {
    plot.marked = PlotPoint{v, *y0};
    plot.marked_label =
        selector_name(selectors[0]) + " = " + format_g(*y0, 4) + " at " + swept_input_name(c) + " = " + format_g(v, 4);
  }
  plot.y_label = sweep_y_label(context.computed, selectors, plot.series.size());
  plot.x_label = swept_input_label(c);
  plot.note = context.answer_note;
  // Points are shown where the input takes separate values, so that the line between them is not
  // read as samples.
  plot.show_points = c.integer || c.step.has_value();
  plot.log_x = c.decades;

  FigureDraft draft;
  draft.body = plot_frame(plot);
  std::string subject;
  // Names what is actually drawn: the first plotted output when curves are shown, else the output
  // behind the bands.
  if (!selectors.empty() && !shape.flat) {
    subject = selector_label(context.computed, selectors[0]);
  } else if (c.band_output) {
    subject = display_label(context.computed, *c.band_output);
  }
  draft.title = capitalize_first(shorten_text(strip_paren_note(subject), 60)) + " as " +
                lowercase_label(shortened_label(c, c.label, 50)) + " varies";
  draft.desc = sweep_description(subject, c, shape, kept, sampler.costly, plot, y0, context.computed);
  return draft;
}

}  // namespace dwem
