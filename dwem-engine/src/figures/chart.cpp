// The chart primitives (see chart.h).
#include "figures/chart.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "figures/order.h"
#include "figures/text.h"
#include "figures/write.h"
#include "num/number_text.h"

namespace dwem {

namespace {

constexpr const char* kCurves[] = {"dwemp-c", "dwemp-c2", "dwemp-c3", "dwemp-c4"};
constexpr const char* kDots[] = {"dwemp-d", "dwemp-d2", "dwemp-d3", "dwemp-d4"};
constexpr const char* kBars[] = {"dwemp-b", "dwemp-b2", "dwemp-b3", "dwemp-b4"};
constexpr const char* kShades[] = {"dwemp-s", "dwemp-s2", "dwemp-s3", "dwemp-s4"};

int saturating_int(double x) {
  if (std::isnan(x)) return 0;
  if (x >= INT_MAX) return INT_MAX;
  if (x <= INT_MIN) return INT_MIN;
  return static_cast<int>(x);
}

// The least room between two texts side by side.
constexpr double kTextGap = 6;

struct PlacedLabel {
  std::size_t index = 0;
  double x = 0.0;  // the centre, moved inside the canvas
};

// Labels centred at ascending x positions, `widths` wide: every k-th from the
// first is written, with the least k (at least `min_step`) at which no two
// written ones come closer than the gap, each moved inside the canvas. A
// label whose position is not a number is not written.
std::vector<PlacedLabel> spaced_labels(const std::vector<double>& centres, const std::vector<double>& widths,
                                       std::size_t min_step) {
  const std::size_t n = centres.size();
  auto inside = [&](std::size_t i) {
    const double half = widths[i] / 2;
    return std::max(std::min(centres[i], kCanvasWidth - kCanvasMargin - half), kCanvasMargin + half);
  };
  std::vector<PlacedLabel> placed;
  for (std::size_t k = std::max<std::size_t>(min_step, 1);; ++k) {
    placed.clear();
    bool apart = true;
    for (std::size_t i = 0; i < n && apart; i += k) {
      if (!std::isfinite(centres[i])) continue;  // a tick with no place on the axis gets no label
      const PlacedLabel label{i, inside(i)};
      if (!placed.empty()) {
        const PlacedLabel& before = placed.back();
        apart = label.x - widths[i] / 2 - (before.x + widths[before.index] / 2) >= kTextGap;
      }
      placed.push_back(label);
    }
    if (apart || k >= n) return placed;
  }
}

}  // namespace

TextBox centred_text_box(std::string_view text, TextFace face, double size, double x, double baseline) {
  const double half = text_width(text, face, size) / 2;
  return {x - half, x + half, baseline - 0.76 * size, baseline + 0.24 * size};
}

bool WrittenTexts::claim(const TextBox& box) {
  for (const TextBox& b : boxes_) {
    if (box.left < b.right + 2 && b.left < box.right + 2 && box.top < b.bottom + 2 && b.top < box.bottom + 2) {
      return false;
    }
  }
  boxes_.push_back(box);
  return true;
}

AxisScale horizontal_scale(double lo, double hi, bool log) { return {lo, hi, kPlotLeft, kPlotRight, log}; }
AxisScale vertical_scale(double lo, double hi, bool log) { return {lo, hi, kPlotBottom, kPlotTop, log}; }

double axis_map(const AxisScale& s, double v) {
  const double t = s.log ? (std::log10(v) - std::log10(s.lo)) / (std::log10(s.hi) - std::log10(s.lo))
                         : (v - s.lo) / (s.hi - s.lo);
  return t * (s.pixel1 - s.pixel0) + s.pixel0;
}

std::vector<double> axis_ticks(const AxisScale& s) {
  std::vector<double> ticks;
  if (!s.log) {
    const double m = s.hi - s.lo;
    if (!(m > 0) || !std::isfinite(m)) return {s.lo};
    const double rough = m / 5;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double r = rough / magnitude;
    const double multiplier = r < 1.5 ? 1 : r < 3 ? 2 : r < 7 ? 5 : 10;
    const double step = magnitude * multiplier;
    const double epsilon = step * 1e-9;
    const double limit = s.hi + epsilon;
    for (double t = std::ceil(s.lo / step) * step; t <= limit && ticks.size() < 12; t += step) {
      ticks.push_back(std::fabs(t) < epsilon ? 0.0 : t);
    }
    return ticks;
  }
  const std::int64_t a = saturating_int(std::ceil(std::log10(s.lo)));
  const std::int64_t b = saturating_int(std::floor(std::log10(s.hi)));
  std::int64_t decades = b - a + 1;
  if (decades < 2) decades = 1;
  const std::int64_t k = std::max<std::int64_t>((decades + 5) / 6, 1);
  if (b < a) return {std::sqrt(s.hi / s.lo) * s.lo};
  for (std::int64_t e = a; e <= b && ticks.size() < 64; e += k) ticks.push_back(std::pow(10.0, static_cast<double>(e)));
  return ticks;
}

std::string fit_marker_note(std::string_view note) {
  // The note starts at x 96 in the marker text's face; it ends inside the canvas.
  constexpr double kRoom = kCanvasWidth - kCanvasMargin - kPlotLeft;
  auto fits = [](std::string_view t) { return text_width(t, TextFace::Mono, 15) <= kRoom; };
  if (fits(note)) return std::string(note);
  // Whole "name = value" items while they fit with the mark of what is left out.
  constexpr std::string_view kSeparator = ";  ", kLeftOut = "...";
  std::string kept;
  for (std::size_t start = 0; start < note.size();) {
    std::size_t end = note.find(kSeparator, start);
    if (end == std::string_view::npos) end = note.size();
    std::string longer = kept.empty() ? std::string() : kept + std::string(kSeparator);
    longer += note.substr(start, end - start);
    if (!fits(longer + std::string(kSeparator) + std::string(kLeftOut))) break;
    kept = std::move(longer);
    start = end + kSeparator.size();
  }
  if (!kept.empty()) return kept + std::string(kSeparator) + std::string(kLeftOut);
  // The first item alone is too wide: whole words of it (a number never holds a blank).
  std::string_view first = note.substr(0, note.find(kSeparator));
  for (std::size_t blank = first.rfind(' '); blank != std::string_view::npos && blank > 0;
       blank = first.rfind(' ', blank - 1)) {
    std::string head(first.substr(0, blank));
    while (!head.empty() && head.back() == ' ') head.pop_back();
    if (!head.empty() && fits(head + " " + std::string(kLeftOut))) return head + " " + std::string(kLeftOut);
  }
  return std::string(kLeftOut);
}

std::string fit_x_label(std::string_view label, std::string_view end) {
  constexpr double kRoom = 2 * (kCanvasWidth - 300 - kCanvasMargin);
  if (end.empty()) return fit_label(label, 62, TextFace::SansBold, 15, kRoom);
  return fit_label_keeping(label, end, 62, TextFace::SansBold, 15, kRoom);
}

TextBox marker_text_box(std::string_view text, double x, double baseline, std::string_view anchor) {
  const double w = text_width(text, TextFace::Mono, kMarkerTextSize);
  const double left = anchor == "end" ? x - w : anchor == "middle" ? x - w / 2 : x;
  return {left, left + w, baseline - 0.76 * kMarkerTextSize, baseline + 0.24 * kMarkerTextSize};
}

void draw_marker_backing(std::string& out, const TextBox& b) {
  // 3 pixels beyond the box on every side, 4 above, also cover the ink past
  // it: the synthetic bold's thicker strokes, accents over capitals (up to
  // 0.93 em). It stays on the canvas.
  constexpr double kPad = 3, kPadAbove = 4;
  const double left = std::max(b.left - kPad, 0.0), right = std::min(b.right + kPad, kCanvasWidth);
  const double top = std::max(b.top - kPadAbove, 0.0), bottom = std::min(b.bottom + kPad, kCanvasHeight);
  if (!(right > left) || !(bottom > top)) return;
  out += "<rect class=\"dwemp-mb\"";
  put_attr1(out, "x", left);
  put_attr1(out, "y", top);
  put_attr1(out, "width", right - left);
  put_attr1(out, "height", bottom - top);
  out += " rx=\"3\"/>";
}

void draw_marker_note(std::string& out, std::string_view note) {
  if (note.empty()) return;
  const std::string text = fit_marker_note(note);
  draw_marker_backing(out, marker_text_box(text, 96, 20, "start"));
  out += "<text class=\"dwemp-mt\" x=\"96\" y=\"20\">";
  out += xml_escape(text);
  out += "</text>";
}

void axis_frame(std::string& out, const std::optional<AxisScale>& x, const std::optional<AxisScale>& y,
                std::string_view x_label, std::string_view y_label, std::string_view note,
                const std::vector<TextBox>& keep_clear) {
  if (x) {
    // Every tick keeps its grid line; labels that would run together are left out.
    const std::vector<double> ticks = axis_ticks(*x);
    std::vector<double> centres, widths;
    std::vector<std::string> labels;
    for (double v : ticks) {
      labels.push_back(format_g(v, 4));
      centres.push_back(axis_map(*x, v));
      widths.push_back(text_width(labels.back(), TextFace::Mono, 14));
    }
    const std::vector<PlacedLabel> placed = spaced_labels(centres, widths, 1);
    std::size_t next = 0;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      out += "<line class=\"dwemp-g\"";
      put_attr1(out, "x1", centres[i]);
      out += " y1=\"44\"";
      put_attr1(out, "x2", centres[i]);
      out += " y2=\"278\"/>";
      if (next < placed.size() && placed[next].index == i) {
        out += "<text class=\"dwemp-t\"";
        put_attr1(out, "x", placed[next++].x);
        out += " y=\"298\" text-anchor=\"middle\">";
        out += xml_escape(labels[i]);
        out += "</text>";
      }
    }
  }
  // The labels are centred at x 300 and (rotated) y 161: as wide as twice the
  // room to the nearer edge.
  const std::string x_text = x_label.empty() ? "" : fit_x_label(x_label);
  const std::string y_text =
      y_label.empty() ? "" : fit_label(y_label, 34, TextFace::SansBold, 15, 2 * (161 - kCanvasMargin));
  if (y) {
    // A tick label too wide to end clear of the rotated y label is left out.
    WrittenTexts written;
    for (const TextBox& box : keep_clear) written.block(box);
    if (!y_text.empty()) {
      const double half = text_width(y_text, TextFace::SansBold, 15) / 2;
      written.claim({16 - 0.76 * 15, 16 + 0.24 * 15, 161 - half, 161 + half});
    }
    for (double v : axis_ticks(*y)) {
      const double py = axis_map(*y, v);
      out += "<line class=\"dwemp-g\" x1=\"96\"";
      put_attr1(out, "y1", py);
      out += " x2=\"504\"";
      put_attr1(out, "y2", py);
      out += "/>";
      const std::string label = format_g(v, 4);
      const double width = text_width(label, TextFace::Mono, 14);
      if (std::isfinite(py) && width <= 90 - kCanvasMargin &&
          written.claim({90 - width, 90, py + 5 - 0.76 * 14, py + 5 + 0.24 * 14})) {
        out += "<text class=\"dwemp-t\" x=\"90\"";
        put_attr1(out, "y", py + 5);
        out += " text-anchor=\"end\">";
        out += xml_escape(label);
        out += "</text>";
      }
    }
  }
  out += "<rect class=\"dwemp-f\" x=\"96\" y=\"44\" width=\"408\" height=\"234\"/>";
  if (!x_text.empty()) {
    out += "<text class=\"dwemp-l\" x=\"300.0\" y=\"326\" text-anchor=\"middle\">";
    out += xml_escape(x_text);
    out += "</text>";
  }
  if (!y_text.empty()) {
    out += "<text class=\"dwemp-l\" transform=\"translate(16,161.0) rotate(-90)\" text-anchor=\"middle\">";
    out += xml_escape(y_text);
    out += "</text>";
  }
  draw_marker_note(out, note);
}

std::string curve_path_data(const std::vector<std::optional<PlotPoint>>& points, const AxisScale& x,
                            const AxisScale& y) {
  std::string d;
  bool pen_down = false;
  std::optional<PlotPoint> previous;  // the previous drawn point, data and canvas
  double previous_py = 0.0;
  for (const std::optional<PlotPoint>& point : points) {
    if (!point || (x.log && !(point->x > 0)) || (y.log && !(point->y > 0))) {
      pen_down = false;
      continue;
    }
    const double px = axis_map(x, point->x);
    const double py = axis_map(y, point->y);
    if (!std::isfinite(px) || !std::isfinite(py)) {
      pen_down = false;
      continue;
    }
    const bool jump = previous && previous->y * point->y < 0 && std::fabs(py - previous_py) > 140.4;
    d += !pen_down || jump ? 'M' : 'L';
    append_fixed1(d, px);
    d += ',';
    append_fixed1(d, py);
    d += ' ';
    pen_down = true;
    previous = point;
    previous_py = py;
  }
  if (!d.empty()) d.pop_back();
  return d;
}

void draw_legend(std::string& out, const std::vector<std::pair<std::string, std::string>>& entries) {
  double x = 504;
  int written = 0;
  for (auto it = entries.rbegin(); it != entries.rend() && written < 4; ++it) {
    if (it->first.empty()) continue;
    const std::string label = shorten_text(it->first, 22);
    // 7 pixels a character and 22, or more for a label of wide characters: its text ends 2 pixels
    // before the swatch of the entry to its right.
    const double step = std::max(7.0 * static_cast<double>(char_count(label)) + 22,
                                 text_width(label, TextFace::Sans, 13) + 18);
    if (x - step < kCanvasMargin) break;  // the entries further left would run off the canvas
    x -= step;
    out += "<rect";
    put_attr(out, "class", it->second);
    put_attr1(out, "x", x);
    out += " y=\"28\" width=\"12\" height=\"10\"/><text class=\"dwemp-lt\"";
    put_attr1(out, "x", x + 16);
    out += " y=\"37\">";
    out += xml_escape(label);
    out += "</text>";
    ++written;
  }
}

namespace {

// The y of every present point, series by series, then the marked point's.
std::vector<double> plotted_ys(const PlotFrameArgs& a) {
  std::vector<double> ys;
  for (const PlotSeries& s : a.series) {
    for (const auto& p : s.points) {
      if (p) ys.push_back(p->y);
    }
  }
  if (a.marked) ys.push_back(a.marked->y);
  return ys;
}

AxisScale plot_x_scale(const PlotFrameArgs& a) {
  if (a.x_lo > 0 && a.x_hi > a.x_lo && a.log_x) {
    return a.show_points ? horizontal_scale(a.x_lo / 1.3, a.x_hi * 1.3, true) : horizontal_scale(a.x_lo, a.x_hi, true);
  }
  double lo = a.x_lo, hi = a.x_hi;
  if (!(lo < hi) || !std::isfinite(hi - lo)) {
    const double pad = lo == 0 ? 1 : 0.1 * std::fabs(lo);
    lo -= pad;
    hi += pad;
  }
  if (a.x_lo == a.x_hi || a.show_points) {
    const double d = 0.06 * (hi - lo);
    lo -= d;
    hi += d;
  }
  return horizontal_scale(lo, hi, false);
}

// With 10 values or more, a range far wider than the middle 80 % of them is
// cut to that middle widened by its own spread, keeping the marked point inside.
void trim_outliers(const PlotFrameArgs& a, const std::vector<double>& ys, double& ymin, double& ymax) {
  std::vector<double> sorted;
  for (double v : ys) {
    if (!std::isnan(v)) sorted.push_back(v);
  }
  if (sorted.size() < 10) return;
  stable_sort_ascending(sorted);
  const std::size_t n = sorted.size();
  const double q10 = sorted[n / 10], q90 = sorted[9 * n / 10];
  if (!(q10 < q90 && 8 * (q90 - q10) < ymax - ymin)) return;
  const double spread = q90 - q10;
  ymin = std::max(ymin, q10 - spread);
  ymax = std::min(ymax, q90 + spread);
  if (a.marked) {
    ymin = std::min(ymin, a.marked->y);
    ymax = std::max(ymax, a.marked->y);
  }
}

// None without any y: the chart then has no y axis.
std::optional<AxisScale> plot_y_scale(const PlotFrameArgs& a, const std::vector<double>& ys) {
  if (ys.empty()) return std::nullopt;
  double ymin = INFINITY, ymax = -INFINITY;
  for (double v : ys) {
    if (std::isnan(v)) continue;
    ymin = std::min(ymin, v);
    ymax = std::max(ymax, v);
  }
  if (ymin > ymax) ymin = ymax = 0;  // no number at all
  if (ymin > 0 && ymax / ymin > 1000) return vertical_scale(ymin / 1.3, ymax * 1.3, true);
  trim_outliers(a, ys, ymin, ymax);
  if (!(ymin < ymax) || !std::isfinite(ymax - ymin)) {
    const double pad = ymin == 0 ? 1 : 0.1 * std::fabs(ymin);
    ymin -= pad;
    ymax += pad;
  }
  const double d = 0.06 * (ymax - ymin);
  return vertical_scale(ymin - d, ymax + d, false);
}

// Where the band legend stands: the marked point's text must not go there.
struct BandLegend {
  WrittenTexts boxes;
  double top = kPlotBottom;
};

// The first 4 band labels, top to bottom, ending at the bottom left of the plot.
BandLegend draw_band_legend(std::string& out, const std::vector<std::string>& distinct) {
  BandLegend legend;
  const std::size_t shown = std::min<std::size_t>(distinct.size(), 4);
  double y = 270 - 16 * (static_cast<double>(shown) - 1);
  legend.top = y - 10;
  for (std::size_t k = 0; k < shown; ++k, y += 16) {
    legend.boxes.claim({104, 120 + text_width(shorten_text(distinct[k], 40), TextFace::Sans, 13), y - 10, y + 3});
    out += "<rect";
    put_attr(out, "class", kShades[k]);
    out += " x=\"104\"";
    put_attr1(out, "y", y - 9);
    out += " width=\"12\" height=\"10\"/><text class=\"dwemp-lt\" x=\"120\"";
    put_attr1(out, "y", y);
    out += ">";
    out += xml_escape(shorten_text(distinct[k], 40));
    out += "</text>";
  }
  return legend;
}

// Runs of equal labels shaded along the x axis, then their legend bottom left.
BandLegend draw_bands(std::string& out, const std::vector<PlotBandSample>& bands, const AxisScale& xs) {
  if (bands.empty()) return {};
  std::vector<std::string> distinct;
  auto band_number = [&](const std::string& label) {
    for (std::size_t k = 0; k < distinct.size(); ++k) {
      if (distinct[k] == label) return k;
    }
    distinct.push_back(label);
    return distinct.size() - 1;
  };
  const std::size_t last = bands.size() - 1;
  for (std::size_t i = 0; i < bands.size();) {
    if (!bands[i].label) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j + 1 < bands.size() && bands[j + 1].label == bands[i].label) ++j;
    const std::size_t k = band_number(*bands[i].label);
    const double x0 = i == 0 ? bands[i].x : (bands[i - 1].x + bands[i].x) / 2;
    const double x1 = j == last ? bands[j].x : (bands[j].x + bands[j + 1].x) / 2;
    const double p0 = std::max(axis_map(xs, x0), kPlotLeft);
    const double p1 = std::min(axis_map(xs, x1), kPlotRight);
    if (p1 > p0) {
      out += "<rect";
      put_attr(out, "class", kShades[k % 4]);
      put_attr1(out, "x", p0);
      out += " y=\"44\"";
      put_attr1(out, "width", p1 - p0);
      out += " height=\"234\"/>";
    }
    i = j + 1;
  }
  return draw_band_legend(out, distinct);
}

// The curve of series i, with dots where its points are few or asked for.
void draw_series(std::string& out, const PlotFrameArgs& a, std::size_t i, const AxisScale& xs, const AxisScale& ys) {
  const PlotSeries& s = a.series[i];
  const std::string d = curve_path_data(s.points, xs, ys);
  if (!d.empty()) {
    out += "<path";
    put_attr(out, "class", kCurves[i % 4]);
    put_attr(out, "d", d);
    out += "/>";
  }
  const std::size_t present = static_cast<std::size_t>(
      std::count_if(s.points.begin(), s.points.end(), [](const auto& p) { return p.has_value(); }));
  if (!a.show_points && present >= 13) return;
  std::size_t taken = 0;
  for (const auto& p : s.points) {
    if (!p) continue;
    if (++taken > 64) break;
    if (ys.log && p->y <= 0) continue;
    const double cx = axis_map(xs, p->x), cy = axis_map(ys, p->y);
    if (!std::isfinite(cx) || !std::isfinite(cy)) continue;
    out += "<circle";
    put_attr(out, "class", kDots[i % 4]);
    put_attr1(out, "cx", cx);
    put_attr1(out, "cy", cy);
    out += " r=\"3\"/>";
  }
}

// Where the marked point's ring lies (radius 6 and its stroke), when it is drawn.
std::optional<TextBox> marked_ring(const PlotFrameArgs& a, const AxisScale& xs, const std::optional<AxisScale>& ys) {
  if (!ys || !a.marked || (ys->log && a.marked->y <= 0)) return std::nullopt;
  const double px = axis_map(xs, a.marked->x), py = axis_map(*ys, a.marked->y);
  if (!std::isfinite(px) || !std::isfinite(py)) return std::nullopt;
  return TextBox{px - 6.5, px + 6.5, py - 6.5, py + 6.5};
}

// The user's own point: a ring and its text beside it, clear of the band legend.
void draw_marked_point(std::string& out, const PlotFrameArgs& a, const AxisScale& xs, const AxisScale& ys,
                       BandLegend& band_legend) {
  if (!a.marked || (ys.log && a.marked->y <= 0)) return;
  const double px = axis_map(xs, a.marked->x), py = axis_map(ys, a.marked->y);
  if (!std::isfinite(px) || !std::isfinite(py)) return;
  const std::string label = shorten_text(a.marked_label, 40);
  const double w = 9.0 * static_cast<double>(char_count(label));
  double tx = 300;
  const char* anchor = "middle";
  if (px + 10 + w <= 504) {
    tx = px + 10;
    anchor = "start";
  } else if (px - 10 - w >= 96) {
    tx = px - 10;
    anchor = "end";
  }
  double ty = py >= 74 ? py - 10 : py + 22;
  // Over the band legend (bottom left), the text goes up to stand just above it.
  const double left = std::string_view(anchor) == "start" ? tx : std::string_view(anchor) == "end" ? tx - w : tx - w / 2;
  if (!band_legend.boxes.claim({left, left + w, ty - 0.76 * 15, ty + 0.24 * 15})) ty = band_legend.top - 6;
  // The backing goes under the ring, so that the ring shows whole even where the text comes near it.
  draw_marker_backing(out, marker_text_box(label, tx, ty, anchor));
  out += "<circle class=\"dwemp-m\"";
  put_attr1(out, "cx", px);
  put_attr1(out, "cy", py);
  out += " r=\"6\"/><text class=\"dwemp-mt\"";
  put_attr1(out, "x", tx);
  put_attr1(out, "y", ty);
  put_attr(out, "text-anchor", anchor);
  out += ">";
  out += xml_escape(label);
  out += "</text>";
}

}  // namespace

std::string plot_frame(const PlotFrameArgs& a) {
  const AxisScale xs = plot_x_scale(a);
  const std::optional<AxisScale> yscale = plot_y_scale(a, plotted_ys(a));

  std::string out;
  BandLegend band_legend = draw_bands(out, a.bands, xs);
  std::vector<TextBox> ring;
  if (const std::optional<TextBox> box = marked_ring(a, xs, yscale)) ring.push_back(*box);
  axis_frame(out, xs, yscale, a.x_label, a.y_label, a.note, ring);
  if (!yscale) return out;

  out += "<clipPath id=\"CLIPID\"><rect x=\"96\" y=\"44\" width=\"408\" height=\"234\"/></clipPath>";
  out += "<g clip-path=\"url(#CLIPID)\">";
  for (std::size_t i = 0; i < a.series.size(); ++i) draw_series(out, a, i, xs, *yscale);
  out += "</g>";
  if (a.series.size() >= 2) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::size_t i = 0; i < a.series.size(); ++i) entries.emplace_back(a.series[i].label, kBars[i % 4]);
    draw_legend(out, entries);
  }
  draw_marked_point(out, a, xs, *yscale, band_legend);
  return out;
}

namespace {

// The value axis of a bar chart, from its present finite values: logarithmic
// when they are all positive and span more than four decades, else linear and
// reaching zero, padded by 6 %. None without a category or such a value.
std::optional<AxisScale> bar_value_scale(const std::vector<BarSeries>& series, std::size_t n) {
  double lo = INFINITY, hi = -INFINITY;
  bool any = false;
  for (const BarSeries& s : series) {
    for (std::size_t i = 0; i < s.values.size() && i < n; ++i) {
      if (!s.values[i] || !std::isfinite(*s.values[i])) continue;
      any = true;
      lo = std::min(lo, *s.values[i]);
      hi = std::max(hi, *s.values[i]);
    }
  }
  if (n == 0 || !any) return std::nullopt;
  if (lo > 0 && hi / lo > 10000) return vertical_scale(lo / 1.3, (hi > lo ? hi : 10 * lo) * 1.3, true);
  lo = std::min(lo, 0.0);
  hi = std::max(hi, 0.0);
  if (!(hi > lo) || std::isinf(hi - lo)) {
    const double d = lo == 0 ? 1 : 0.1 * std::fabs(lo);
    lo -= d;
    hi += d;
  }
  const double span = hi - lo;
  return vertical_scale(lo - 0.06 * span, hi + 0.06 * span, false);
}

// Where the bars go: a slot per category, the bars of its series side by side
// in it, standing on the baseline.
struct BarLayout {
  std::size_t series = 1;  // at least 1
  double slot = 0.0;
  double width = 0.0;
  double baseline = 0.0;
  bool value_texts = false;

  double centre(std::size_t category) const { return 96 + (static_cast<double>(category) + 0.5) * slot; }
  double left(std::size_t category, std::size_t j) const {
    const double S = static_cast<double>(series);
    return centre(category) - S * width / 2 + static_cast<double>(j) * width;
  }
};

BarLayout bar_layout(const AxisScale& ys, std::size_t n, std::size_t series) {
  BarLayout layout;
  layout.series = std::max<std::size_t>(series, 1);
  layout.slot = 408.0 / static_cast<double>(n);
  layout.width = std::min(0.78 * layout.slot / static_cast<double>(layout.series), 60.0);
  layout.baseline = ys.log ? 278.0 : axis_map(ys, 0.0);
  layout.value_texts = layout.series * n <= 16;
  return layout;
}

// The category labels, shortened, and which of them are written: every k-th,
// k at least n / 14 and large enough that no two run together.
struct CategoryLabels {
  std::vector<std::string> texts;
  std::vector<PlacedLabel> placed;
};

CategoryLabels category_labels(const std::vector<std::string>& categories, const BarLayout& layout) {
  const std::size_t n = categories.size();
  const std::size_t label_length = n > 8 ? 6 : 12;
  CategoryLabels labels;
  std::vector<double> centres, widths;
  for (std::size_t i = 0; i < n; ++i) {
    labels.texts.push_back(shorten_text(categories[i], label_length));
    centres.push_back(layout.centre(i));
    widths.push_back(text_width(labels.texts.back(), TextFace::Mono, 14));
  }
  labels.placed = spaced_labels(centres, widths, (n + 13) / 14);
  return labels;
}

// A single series with a highlight list colours the listed categories and
// greys the rest; otherwise each series has its colour.
const char* bar_class(std::size_t series, const std::vector<std::size_t>& highlight, std::size_t i, std::size_t j) {
  if (series == 1 && !highlight.empty()) {
    return std::find(highlight.begin(), highlight.end(), i) != highlight.end() ? "dwemp-b" : "dwemp-b4";
  }
  return kBars[j % 4];
}

void draw_bar(std::string& out, const char* cls, double x, double top, double width, double height) {
  out += "<rect";
  put_attr(out, "class", cls);
  put_attr1(out, "x", x);
  put_attr1(out, "y", top);
  put_attr1(out, "width", width);
  put_attr1(out, "height", height);
  out += "/>";
}

// The value above its bar (under it for a negative value on a linear axis),
// moved in from the canvas's edge when it is wider than the room there; left
// out when it would cover a value text written before.
void bar_value_text(std::string& texts, WrittenTexts& written, double v, double centre, double py, double top,
                    bool log) {
  double ty = !log && v < 0 ? py + 13 : top - 4;
  ty = std::max(ty, 55.0);
  const std::string text = format_g(v, 4);
  const double half = text_width(text, TextFace::SansBold, 13) / 2;
  const double tx = std::max(std::min(centre, kCanvasWidth - kCanvasMargin - half), kCanvasMargin + half);
  if (!written.claim(centred_text_box(text, TextFace::SansBold, 13, tx, ty))) return;
  texts += "<text class=\"dwemp-bt\"";
  put_attr1(texts, "x", tx);
  put_attr1(texts, "y", ty);
  texts += " text-anchor=\"middle\">";
  texts += xml_escape(text);
  texts += "</text>";
}

}  // namespace

void draw_value_bars(std::string& out, const std::vector<std::string>& categories, const std::vector<BarSeries>& series,
                     const std::vector<std::size_t>& highlight, std::string_view x_label, std::string_view y_label,
                     std::string_view note) {
  const std::size_t n = categories.size();
  const std::optional<AxisScale> scale = bar_value_scale(series, n);
  if (!scale) return;
  const AxisScale& ys = *scale;
  axis_frame(out, std::nullopt, ys, x_label, y_label, note);
  const BarLayout layout = bar_layout(ys, n, series.size());
  const CategoryLabels labels = category_labels(categories, layout);
  std::size_t next_label = 0;
  WrittenTexts written;
  // The value texts follow every bar, so that no bar drawn later lies over one.
  std::string value_texts;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < series.size(); ++j) {
      if (i >= series[j].values.size() || !series[j].values[i]) continue;
      const double v = *series[j].values[i];
      if (!std::isfinite(v) || (ys.log && !(v > 0))) continue;
      const double x = layout.left(i, j);
      const double py = axis_map(ys, v);
      const double top = std::min(py, layout.baseline);
      draw_bar(out, bar_class(series.size(), highlight, i, j), x, top, std::max(layout.width - 1, 1.0),
               std::max(std::fabs(py - layout.baseline), 0.5));
      if (layout.value_texts) bar_value_text(value_texts, written, v, x + layout.width / 2, py, top, ys.log);
    }
    if (next_label < labels.placed.size() && labels.placed[next_label].index == i) {
      out += "<text class=\"dwemp-t\"";
      put_attr1(out, "x", labels.placed[next_label++].x);
      out += " y=\"298\" text-anchor=\"middle\">";
      out += xml_escape(labels.texts[i]);
      out += "</text>";
    }
  }
  out += value_texts;
  if (series.size() >= 2) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::size_t j = 0; j < series.size(); ++j) entries.emplace_back(series[j].name, kBars[j % 4]);
    draw_legend(out, entries);
  }
}

void draw_series_bars(std::string& out, const std::vector<std::string>& categories, const BarSeries& series,
                      std::optional<std::size_t> highlight, std::string_view x_label, std::string_view y_label,
                      std::string_view note) {
  std::vector<std::size_t> list;
  if (highlight) list.push_back(*highlight);
  draw_value_bars(out, categories, {series}, list, x_label, y_label, note);
}

}  // namespace dwem
