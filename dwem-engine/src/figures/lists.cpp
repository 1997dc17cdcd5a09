// Computed lists against their index, or against a rising list (see kinds.h).
#include <algorithm>
#include <cmath>

#include "base/text_parts.h"
#include "base/utf8.h"
#include "figures/chart.h"
#include "figures/kinds.h"
#include "figures/text.h"
#include "figures/write.h"
#include "num/number_text.h"

namespace dwem {

namespace {

// Draws computed outputs that are lists of numbers. The entry point gathers the usable lists, then
// looks for a strictly rising one that can serve as the horizontal axis for other lists of its
// length. When none is found, the first list and its companions are drawn against their entry
// number instead. Either form fills a FigureDraft with the SVG body, a title and a description.
// The three class arrays below are indexed by partner position, so the cap of 3 partners keeps
// those indices in range.
constexpr const char* kLines[] = {"dwemp-c", "dwemp-c2", "dwemp-c3"};
constexpr const char* kDots[] = {"dwemp-d", "dwemp-d2", "dwemp-d3"};
constexpr const char* kSwatches[] = {"dwemp-b", "dwemp-b2", "dwemp-b3"};

// The pointer refers into the context's computed outputs, which must stay in place while the lists
// are used; the values are parsed copies.
struct ListOutput {
  const ComputedOutput* output;
  std::vector<double> values;
};

bool whole(double v) { return v == std::trunc(v); }
bool all_whole(const std::vector<double>& values) { return std::all_of(values.begin(), values.end(), whole); }

// Names that begin or end with the same 3 characters, or are both short.
bool related_names(std::string_view a, std::string_view b) {
  if (a == b || (a.size() < 3 && b.size() < 3)) return true;
  const std::u32string ca = decode_utf8(a), cb = decode_utf8(b);
  if (ca.size() < 3 || cb.size() < 3) return false;
  // Both names have at least 3 characters here, which the iterator steps need. "x_max" and "y_max"
  // match by their ends.
  return std::equal(ca.begin(), ca.begin() + 3, cb.begin()) || std::equal(ca.end() - 3, ca.end(), cb.end() - 3);
}

// Lists that can share one value axis and one set of entry numbers. The first list is a companion
// of itself, so it always takes a place among those shown.
bool companion(const ListOutput& first, const ListOutput& c) {
  return c.values.size() == first.values.size() && c.output->unit == first.output->unit &&
         all_whole(c.values) == all_whole(first.values) && related_names(first.output->name, c.output->name);
}

// Changes both bounds in place. A flat range is opened first so that it has a width: 5 to 5
// becomes 4.5 to 5.5, then the 6 percent padding makes it 4.44 to 5.56. At zero the bounds move by
// 1 instead, as a tenth of zero would open nothing.
void widen_and_pad(double& lo, double& hi) {
  if (!(lo < hi) || !std::isfinite(hi - lo)) {
    const double d = lo == 0 ? 1 : 0.1 * std::fabs(lo);
    lo -= d;
    hi += d;
  }
  const double p = 0.06 * (hi - lo);
  lo -= p;
  hi += p;
}

// The outputs that are lists of 2 to 400 numbers.
std::vector<ListOutput> collect_lists(const FigureContext& context) {
  std::vector<ListOutput> lists;
  for (const ComputedOutput& o : context.computed) {
    if (!o.value.is_array() || o.value.items().size() < 2 || o.value.items().size() > 400) continue;
    if (auto values = json_number_list(o.value.items())) lists.push_back({&o, std::move(*values)});
  }
  return lists;
}

// For a strictly rising list of at least 4 values, up to 3 other lists of its
// length that are not all whole.
std::vector<const ListOutput*> paired_partners(const std::vector<ListOutput>& lists, const ListOutput& l) {
  if (l.values.size() < 4) return {};
  for (std::size_t k = 1; k < l.values.size(); ++k) {
    // The negated test also refuses equal neighbours and NaN: 1, 2, 2, 3 is not rising.
    if (!(l.values[k] > l.values[k - 1])) return {};
  }
  std::vector<const ListOutput*> partners;
  for (const ListOutput& m : lists) {
    if (partners.size() == 3) break;
    // The rising list itself may be whole, such as 1, 2, 3, 4; a partner needs at least one
    // fraction. Equal names are skipped, which keeps the list from being plotted against itself.
    if (m.output->name != l.output->name && m.values.size() == l.values.size() && !all_whole(m.values)) {
      partners.push_back(&m);
    }
  }
  return partners;
}

// Partner i against the rising list: its curve, then the first 200 points as
// dots, on stems from the zero line when there are at most 40.
void draw_partner(std::string& out, const ListOutput& l, const ListOutput& m, std::size_t i, const AxisScale& sx,
                  const AxisScale& sy) {
  // Zero is inside the vertical range, because paired_form starts that range at zero, so the stems
  // have a line to stand on.
  const double py0 = axis_map(sy, 0);
  std::vector<std::optional<PlotPoint>> points;
  for (std::size_t k = 0; k < l.values.size(); ++k) points.push_back(PlotPoint{l.values[k], m.values[k]});
  out += "<path";
  put_attr(out, "class", kLines[i]);
  put_attr(out, "d", curve_path_data(points, sx, sy));
  out += "/>";
  // With 250 points the curve still gets all of them, but the dots stop after 200 and no stems are
  // drawn.
  for (std::size_t k = 0; k < points.size() && k < 200; ++k) {
    const double px = axis_map(sx, points[k]->x), py = axis_map(sy, points[k]->y);
    if (points.size() <= 40) {
      out += "<line class=\"dwemp-g\"";
      put_attr1(out, "x1", px);
      put_attr1(out, "y1", py0);
      put_attr1(out, "x2", px);
      put_attr1(out, "y2", py);
      out += "/>";
    }
    out += "<circle";
    put_attr(out, "class", kDots[i]);
    put_attr1(out, "cx", px);
    put_attr1(out, "cy", py);
    out += " r=\"3.5\"/>";
  }
}

// Each partner against the rising list: a curve, stems from zero and dots.
FigureDraft paired_form(const FigureContext& context, const ListOutput& l, const std::vector<const ListOutput*>& partners) {
  double xmin = *std::min_element(l.values.begin(), l.values.end());
  double xmax = *std::max_element(l.values.begin(), l.values.end());
  widen_and_pad(xmin, xmax);
  // Both ends start at zero so that the zero line is in view: values from 3 to 5 give 0 to 5,
  // padded to -0.3 to 5.3.
  double ymin = 0, ymax = 0;
  for (const ListOutput* m : partners) {
    for (double v : m->values) ymin = std::min(ymin, v), ymax = std::max(ymax, v);
  }
  widen_and_pad(ymin, ymax);
  const AxisScale sx = horizontal_scale(xmin, xmax, false), sy = vertical_scale(ymin, ymax, false);
  const std::string x_label = selector_label(context.computed, {l.output->name, std::nullopt});
  const std::string y_label =
      partners.size() == 1 ? selector_label(context.computed, {partners.front()->output->name, std::nullopt}) : "Value";

  FigureDraft draft;
  std::string& out = draft.body;
  axis_frame(out, sx, sy, x_label, y_label, context.answer_note);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < partners.size(); ++i) {
    names.push_back(partners[i]->output->name);
    draw_partner(out, l, *partners[i], i, sx, sy);
  }
  if (partners.size() >= 2) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::size_t i = 0; i < partners.size(); ++i) entries.emplace_back(names[i], kSwatches[i]);
    draw_legend(out, entries);
  }
  // The note in brackets is stripped before shortening, so the 50 characters are spent on the
  // label itself.
  draft.title = shorten_text(strip_paren_note(y_label), 50) + " against " +
                lowercase_label(shorten_text(strip_paren_note(x_label), 50));
  draft.desc = "The computed " + join(names, " and ") + " plotted against " + l.output->name + " (" +
               std::to_string(l.values.size()) + " points, from your inputs).";
  return draft;
}

// The first output of n texts names the entries; else they are numbered from 1.
std::vector<std::string> entry_labels(const FigureContext& context, std::size_t n) {
  std::vector<std::string> labels;
  for (const ComputedOutput& o : context.computed) {
    if (!o.value.is_array() || o.value.items().size() != n) continue;
    const auto& items = o.value.items();
    if (!std::all_of(items.begin(), items.end(), [](const JsonValue& v) { return v.is_string(); })) continue;
    for (const JsonValue& v : items) labels.push_back(shorten_text(v.as_string(), 10));
    break;
  }
  // n is at least 2, so a matching output has filled the labels; empty means that none matched.
  if (labels.empty()) {
    for (std::size_t k = 1; k <= n; ++k) labels.push_back(std::to_string(k));
  }
  return labels;
}

// The first list and up to 2 companions against their entry number: bars, or
// a curve when there are too many entries for bars.
FigureDraft index_form(const FigureContext& context, const std::vector<ListOutput>& lists) {
  const ListOutput& first = lists.front();
  std::vector<const ListOutput*> shown;
  for (const ListOutput& c : lists) {
    if (shown.size() == 3) break;
    if (companion(first, c)) shown.push_back(&c);
  }
  const std::size_t n = first.values.size();
  const std::string& unit = first.output->unit;
  // The companions share the first list's unit, so several lists can be labelled with it, as in
  // "Value (m)"; a unit of "1" or none is not written.
  const std::string y_label = shown.size() == 1 ? selector_label(context.computed, {first.output->name, std::nullopt})
                                                : "Value" + (unit.empty() || unit == "1" ? "" : " (" + unit + ")");
  std::vector<std::string> names;
  for (const ListOutput* l : shown) names.push_back(l->output->name);

  FigureDraft draft;
  if (n <= 40) {
    std::vector<BarSeries> series;
    for (const ListOutput* l : shown) {
      BarSeries s{l->output->name, {}};
      for (double v : l->values) s.values.push_back(v);
      series.push_back(std::move(s));
    }
    draw_value_bars(draft.body, entry_labels(context, n), series, {}, "Entry", y_label, context.answer_note);
  } else {
    PlotFrameArgs args;
    for (const ListOutput* l : shown) {
      PlotSeries s{l->output->name, {}};
      // Entry numbers start at 1, as in entry_labels, so k = 0 is drawn at x = 1.
      for (std::size_t k = 0; k < l->values.size(); ++k) s.points.push_back(PlotPoint{static_cast<double>(k + 1), l->values[k]});
      args.series.push_back(std::move(s));
    }
    args.x_lo = 1;
    args.x_hi = static_cast<double>(n);
    args.x_label = "Entry";
    args.y_label = y_label;
    args.note = context.answer_note;
    args.show_points = true;
    draft.body = plot_frame(args);
  }
  draft.title = shown.size() == 1 ? computed_title(strip_paren_note(y_label)) : "The computed " + join(names, ", ");
  std::vector<std::string> firsts;
  // Up to 8 values are quoted; a ninth entry adds the ", ..." below.
  for (std::size_t k = 0; k < n && k < 8; ++k) firsts.push_back(format_g(first.values[k], 4));
  draft.desc = "Every entry of " + join(names, ", ") + " as computed for your inputs (" + std::to_string(n) +
               " entries" + (shown.size() > 1 ? ", " + first.output->name + " first" : "") + ": " +
               join(firsts, ", ") + (n >= 9 ? ", ..." : "") + ").";
  return draft;
}

}  // namespace

std::optional<FigureDraft> figure_list_plot(const FigureContext& context) {
  const std::vector<ListOutput> lists = collect_lists(context);
  if (lists.empty()) return std::nullopt;
  // The order of the outputs decides: a rising list without partners does not end the search, and
  // the first one with partners wins.
  for (const ListOutput& l : lists) {
    const std::vector<const ListOutput*> partners = paired_partners(lists, l);
    if (!partners.empty()) return paired_form(context, l, partners);
  }
  return index_form(context, lists);
}

}  // namespace dwem
