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

std::string unit_suffix(const std::string& unit) { return unit.empty() || unit == "1" ? "" : " " + unit; }

// Round half away from zero into a signed 64-bit integer, saturating; NaN gives 0.
std::int64_t rounded_integer(double x) {
  if (std::isnan(x)) return 0;
  const double r = std::round(x);
  if (r >= 9223372036854775807.0) return INT64_MAX;
  if (r <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<std::int64_t>(r);
}

}  // namespace

const DeclaredInput* find_declared(const std::vector<DeclaredInput>& declared, std::string_view symbol) {
  for (const DeclaredInput& d : declared) {
    if (d.symbol == symbol) return &d;
  }
  return nullptr;
}

std::pair<double, double> sweep_range(const SweepCandidate& c) {
  const double v = c.value;
  double lo, hi;
  if (c.step) {
    lo = v - 8 * *c.step;
    hi = v + 8 * *c.step;
  } else if (c.decades && v > 0) {
    lo = v / 10;
    hi = v * 10;
  } else if (c.symmetric) {
    const double a = v == 0 ? 3 : 2 * std::fabs(v);
    lo = v - a;
    hi = v + a;
  } else if (c.integer && v >= 10) {
    lo = v - 20;
    hi = v + 20;
  } else if (c.integer) {
    const double a = std::max(std::ceil(0.75 * std::fabs(v)), 4.0);
    hi = v + a;
    lo = v < 0 ? v - a : std::max(v - a, 0.0);
  } else if (v != 0) {
    lo = std::min(0.25 * v, 1.75 * v);
    hi = std::max(0.25 * v, 1.75 * v);
  } else {
    lo = -1;
    hi = 1;
  }
  if (c.min && !std::isnan(*c.min)) lo = std::max(lo, *c.min);
  if (c.max && !std::isnan(*c.max)) hi = std::min(hi, *c.max);
  if (!(lo < hi)) hi = lo + (c.integer ? 4 : 1);
  return {lo, hi};
}

std::vector<double> sweep_values(const SweepCandidate& c, std::uint64_t n) {
  const auto [lo, hi] = sweep_range(c);
  const double v = c.value;
  std::vector<double> values;
  if (c.listed) {
    for (double x : *c.listed) {
      if (std::isfinite(x) && values.size() < 64) values.push_back(x);
    }
  } else if (c.step) {
    const std::int64_t h = static_cast<std::int64_t>(std::clamp<std::uint64_t>(n / 2, 1, 8));
    for (std::int64_t k = -h; k <= h; ++k) {
      const double x = v + static_cast<double>(k) * *c.step;
      if (lo <= x && x <= hi) values.push_back(x);
    }
  } else if (c.integer) {
    const double count = std::floor(hi - lo) + 1;
    const double s = std::max(std::ceil(count / static_cast<double>(std::max<std::uint64_t>(n, 1))), 1.0);
    for (double k = 0; k * s < count && values.size() < 4096; ++k) values.push_back(lo + k * s);
  } else if (c.decades && lo > 0) {
    if (n <= 1) {
      values.push_back(lo);
    } else {
      for (std::uint64_t i = 0; i < n; ++i) {
        values.push_back(std::pow(hi / lo, static_cast<double>(i) / static_cast<double>(n - 1)) * lo);
      }
    }
  } else {
    const std::uint64_t m = std::max<std::uint64_t>(n, 2);
    for (std::uint64_t i = 0; i < m; ++i) {
      values.push_back((static_cast<double>(i) * (hi - lo)) / static_cast<double>(m - 1) + lo);
    }
  }
  const double tolerance = std::max(std::fabs(v), 1e-300) * 1e-12;
  if (std::none_of(values.begin(), values.end(), [&](double u) { return std::fabs(u - v) <= tolerance; })) {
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
  const std::size_t room = n > char_count(entry) ? n - char_count(entry) : 0;
  if (room < 4) return shorten_text(label, n);
  return shorten_text(label.substr(0, at), room) + std::string(entry);
}

}  // namespace

std::string swept_input_label(const SweepCandidate& c) {
  std::string label = shortened_label(c, capitalize_first(c.label), 52);
  const std::string unit = unit_suffix(c.unit).empty() ? "" : " (" + c.unit + ")";
  // As wide as the x axis holds it, with the entry part and the unit whole.
  const std::size_t at = entry_part(c, label);
  if (at == std::string::npos) return fit_x_label(label + unit);
  return fit_x_label(std::string_view(label).substr(0, at), label.substr(at) + unit);
}

std::string swept_input_name(const SweepCandidate& c) {
  if (c.text) return "the number in " + c.symbol;
  if (!c.element) return c.symbol;
  if (!c.columns) return c.symbol + "[" + std::to_string(c.index + 1) + "]";
  const std::uint64_t columns = std::max<std::uint64_t>(*c.columns, 1);
  return c.symbol + "[" + std::to_string(c.index / columns + 1) + "," + std::to_string(c.index % columns + 1) + "]";
}

NamedInputs inputs_with_swept_value(const NamedInputs& inputs, const SweepCandidate& c, double x) {
  std::string t;
  if (c.text) {
    const std::string& text = *c.text;
    const std::size_t start = std::min<std::size_t>(c.span.first, text.size());
    const std::size_t end = std::clamp<std::size_t>(c.span.second, start, text.size());
    t = text.substr(0, start) + std::to_string(rounded_integer(x)) + text.substr(end);
  } else if (c.element) {
    std::vector<double> values = c.element_values;
    if (c.index < values.size()) values[c.index] = x;
    if (c.columns) {
      const std::size_t per_row = std::max<std::uint64_t>(*c.columns, 1);
      for (std::size_t i = 0; i < values.size(); ++i) {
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

bool input_may_vary(const std::vector<std::string>& node_names, const std::vector<DeclaredInput>& declared,
                    const SweepCandidate& c) {
  if (!(c.value == std::trunc(c.value))) return true;
  const std::string text = std::to_string(rounded_integer(c.value));
  if (std::find(node_names.begin(), node_names.end(), text) == node_names.end()) return true;
  const DeclaredInput* d = find_declared(declared, c.symbol);
  if (d == nullptr) return true;
  const std::string& type = d->spec != nullptr ? d->spec->type : d->type;
  return !(type == "number" || type == "vector");
}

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

struct SweepSample {
  std::vector<std::optional<double>> values;
  double x = 0.0;
  std::optional<std::string> band;

  bool admissible() const {
    return band.has_value() || std::any_of(values.begin(), values.end(), [](const auto& v) { return v.has_value(); });
  }
};

std::optional<std::string> band_label_of(const ComputedOutputs& outputs, const std::optional<std::string>& band) {
  if (!band || outputs.empty()) return std::nullopt;
  for (const ComputedOutput& output : outputs) {
    if (output.name == *band) return short_value_text(output.value);
  }
  return std::nullopt;
}

void sort_samples(std::vector<SweepSample>& samples) {
  stable_sort_by(samples, [](const SweepSample& a, const SweepSample& b) { return a.x < b.x; });
}

}  // namespace

std::optional<FigureDraft> figure_sweep(BudgetState& budget, const FigureContext& context, const SweepCandidate& c,
                                        std::uint64_t n) {
  const std::vector<OutputSelector>& selectors = c.plotted;
  if (selectors.empty() && !c.band_output) return std::nullopt;
  const double v = c.value;

  SweepSample user;
  user.x = v;
  for (const OutputSelector& s : selectors) user.values.push_back(selected_number(context.computed, s));
  user.band = band_label_of(context.computed, c.band_output);

  std::vector<SweepSample> samples;
  std::vector<double> costly;
  auto solve = [&](double x) {
    const std::optional<SolveResult> result =
        resolve_with_budget(budget, inputs_with_swept_value(context.request_inputs, c, x));
    if (!result) {
      if (budget.tripped) {
        costly.push_back(x);
      } else {
        samples.push_back({std::vector<std::optional<double>>(selectors.size()), x, std::nullopt});
      }
      return;
    }
    const ComputedOutputs outputs = read_computed_outputs(*budget.model, budget.key, *result);
    SweepSample sample;
    sample.x = x;
    for (const OutputSelector& s : selectors) sample.values.push_back(selected_number(outputs, s));
    sample.band = band_label_of(outputs, c.band_output);
    samples.push_back(std::move(sample));
  };
  auto admissible_count = [&] {
    return static_cast<std::size_t>(std::count_if(samples.begin(), samples.end(), [](const SweepSample& s) { return s.admissible(); }));
  };

  if (c.walk) {
    samples.push_back(user);
    std::uint64_t attempts = 0;
    const std::uint64_t most = 4 * std::max<std::uint64_t>(n, 24);
    bool stop = false;
    for (int r = 1; r <= 400 && !stop; ++r) {
      for (const double x : {v - r, v + r}) {
        if (attempts >= most || admissible_count() >= 16 || !budget_allows(budget)) {
          stop = true;
          break;
        }
        if ((c.min && x < *c.min) || (c.max && x > *c.max)) continue;
        solve(x);
        ++attempts;
      }
    }
    sort_samples(samples);
  } else {
    const double tolerance = std::max(std::fabs(v), 1e-300) * 1e-12;
    auto pass = [&](const std::vector<double>& grid) {
      for (const std::uint64_t position : bisection_order(grid.size())) {
        const double x = grid[position];
        if (std::any_of(samples.begin(), samples.end(), [&](const SweepSample& s) { return s.x == x; })) continue;
        if (std::find(costly.begin(), costly.end(), x) != costly.end()) continue;
        if (std::fabs(x - v) <= tolerance) {
          samples.push_back(user);
          continue;
        }
        if (!budget_allows(budget)) continue;
        solve(x);
      }
      sort_samples(samples);
    };
    pass(sweep_values(c, std::max<std::uint64_t>(n, 3)));
    const bool second_allowed = !c.listed && !c.step && !c.integer;
    if (second_allowed) {
      std::vector<std::size_t> a;
      for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].admissible()) a.push_back(i);
      }
      if (!a.empty() && 2 * a.size() < samples.size() && solves_left(budget) >= 8) {
        const std::size_t lo = a.front() == 0 ? 0 : a.front() - 1;
        const std::size_t hi = std::min(a.back() + 1, samples.size() - 1);
        const double xa = samples[lo].x, xb = samples[hi].x;
        const std::uint64_t m = solves_left(budget);
        const std::uint64_t p = std::max(std::min<std::uint64_t>(m, 8), saturating_u64(std::floor(0.5 * static_cast<double>(m))));
        const std::uint64_t q = std::min<std::uint64_t>(p, 25);
        std::vector<double> grid;
        if (p >= 2) {
          for (std::uint64_t j = 1; j < q; ++j) grid.push_back(static_cast<double>(j) * (xb - xa) / static_cast<double>(q) + xa);
        }
        pass(grid);
      }
    }
  }

  // Whether to draw.
  std::vector<const SweepSample*> admissible;
  for (const SweepSample& s : samples) {
    if (s.admissible()) admissible.push_back(&s);
  }
  if (admissible.size() < (c.integer || c.step ? 2u : 3u)) return std::nullopt;
  std::vector<double> ys;
  std::vector<std::string> band_labels;
  for (const SweepSample* s : admissible) {
    for (const auto& value : s->values) {
      if (value) ys.push_back(*value);
    }
    if (s->band && std::find(band_labels.begin(), band_labels.end(), *s->band) == band_labels.end()) {
      band_labels.push_back(*s->band);
    }
  }
  const bool bands = band_labels.size() >= 2 && band_labels.size() <= 4;
  bool flat = true;
  {
    double lo = INFINITY, hi = -INFINITY;
    for (double y : ys) {
      if (std::isnan(y)) continue;
      lo = std::min(lo, y);
      hi = std::max(hi, y);
    }
    if (lo <= hi) flat = hi - lo <= std::max(std::fabs(hi), std::fabs(lo)) * 1e-12;
  }
  if (flat && !bands) return std::nullopt;

  double xmin = INFINITY, xmax = -INFINITY;
  for (const SweepSample* s : admissible) {
    xmin = std::min(xmin, s->x);
    xmax = std::max(xmax, s->x);
  }
  const double x_lo = std::min(xmin, v), x_hi = std::max(xmax, v);
  std::vector<const SweepSample*> kept;
  for (const SweepSample& s : samples) {
    if (s.x >= x_lo && s.x <= x_hi) kept.push_back(&s);
  }

  PlotFrameArgs plot;
  if (!flat) {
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
      if (present >= 2) plot.series.push_back(std::move(series));
    }
  }
  if (bands) {
    for (const SweepSample* s : kept) plot.bands.push_back({s->x, s->band});
  }
  std::optional<double> y0;
  if (!selectors.empty()) y0 = selected_number(context.computed, selectors[0]);
  const std::string name = swept_input_name(c);
  if (!flat && y0) {
    plot.marked = PlotPoint{v, *y0};
    plot.marked_label = selector_name(selectors[0]) + " = " + format_g(*y0, 4) + " at " + name + " = " + format_g(v, 4);
  }
  auto output_unit = [&](const std::string& output_name) -> std::string {
    for (const ComputedOutput& o : context.computed) {
      if (o.name == output_name) return o.unit.empty() || o.unit == "1" ? "" : o.unit;
    }
    return "";
  };
  if (plot.series.empty()) {
    plot.y_label = "";
  } else if (selectors.size() == 1 || plot.series.size() == 1) {
    const std::string label = selector_label(context.computed, selectors[0]);
    if (char_count(label) < 35) {
      plot.y_label = label;
    } else {
      const std::string unit = output_unit(selectors[0].name);
      plot.y_label = selector_name(selectors[0]) + (unit.empty() ? "" : " (" + unit + ")");
    }
  } else {
    const std::string unit = selectors[0].element ? "" : output_unit(selectors[0].name);
    plot.y_label = unit.empty() ? "Value" : "Value (" + unit + ")";
  }
  plot.x_lo = x_lo;
  plot.x_hi = x_hi;
  plot.x_label = swept_input_label(c);
  plot.note = context.answer_note;
  plot.show_points = c.integer || c.step.has_value();
  plot.log_x = c.decades;

  FigureDraft draft;
  draft.body = plot_frame(plot);
  std::string subject;
  if (!selectors.empty() && !flat) {
    subject = selector_label(context.computed, selectors[0]);
  } else if (c.band_output) {
    subject = display_label(context.computed, *c.band_output);
  }
  draft.title = capitalize_first(shorten_text(strip_paren_note(subject), 60)) + " as " +
                lowercase_label(shortened_label(c, c.label, 50)) + " varies";
  const std::string suffix = unit_suffix(c.unit);
  std::string desc = capitalize_first(strip_paren_note(subject)) + " as " + name + " runs from " + format_g(xmin, 4) +
                     " to " + format_g(xmax, 4) + suffix + ", every other input as you entered it (" +
                     std::to_string(admissible.size()) + " solutions).";
  const std::size_t gaps = static_cast<std::size_t>(
      std::count_if(kept.begin(), kept.end(), [](const SweepSample* s) { return !s->admissible(); }));
  if (gaps > 0) {
    desc += " Values in this range where the inputs admit no answer (" + std::to_string(gaps) + " of " +
            std::to_string(kept.size()) + ") are left out.";
  }
  const std::size_t slow = static_cast<std::size_t>(
      std::count_if(costly.begin(), costly.end(), [&](double x) { return x >= x_lo && x <= x_hi; }));
  if (slow > 0) {
    desc += " " + std::to_string(slow) + (slow == 1 ? " value" : " values") +
            " that would take too long to compute here " + (slow == 1 ? "is" : "are") + " left out.";
  }
  if (plot.marked) {
    desc += " Marked: your " + name + " = " + format_g(v, 4) + suffix + " gives " + selector_name(selectors[0]) +
            " = " + format_g(*y0, 4) + ".";
  }
  if (bands) {
    desc += " Shaded by " + lowercase_label(display_label(context.computed, *c.band_output)) + ": " +
            join(band_labels, ", ") + ".";
  }
  draft.desc = std::move(desc);
  return draft;
}

}  // namespace dwem
