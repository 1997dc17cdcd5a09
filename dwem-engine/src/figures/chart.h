// The chart primitives every figure kind shares: the plot area of the 520 by
// 340 canvas, axes with ticks at round values, the frame and axis labels, the
// green marker note, curve charts (plot_frame) and vertical bar charts
// (draw_value_bars). They append SVG elements to a body text; every element is
// styled by a class of the style sheet and every text goes through xml_escape.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "figures/text.h"

namespace dwem {

// The plot area, in canvas pixels, y growing downwards.
inline constexpr double kPlotLeft = 96, kPlotRight = 504, kPlotTop = 44, kPlotBottom = 278;
// The canvas, and the room every text keeps from its edges.
inline constexpr double kCanvasWidth = 520, kCanvasHeight = 340, kCanvasMargin = 2;

// Where a text lies on the canvas: left, right, top and bottom, from its
// face's advance widths and the font size (0.76 of it above the baseline).
struct TextBox {
  double left, right, top, bottom;
};
TextBox centred_text_box(std::string_view text, TextFace face, double size, double x, double baseline);

// The texts a figure has placed so far: a text that would come within 2
// pixels of one of them is left out, so no two texts are drawn over each other.
class WrittenTexts {
 public:
  // True, and the box is kept, when it is clear of every kept box.
  bool claim(const TextBox& box);
  // Keeps a box that later texts must stay clear of (a shape drawn after them).
  void block(const TextBox& box) { boxes_.push_back(box); }

 private:
  std::vector<TextBox> boxes_;
};

// One axis: data values lo..hi at canvas coordinates pixel0..pixel1.
struct AxisScale {
  double lo = 0.0;
  double hi = 1.0;
  double pixel0 = 0.0;
  double pixel1 = 0.0;
  bool log = false;
};
AxisScale horizontal_scale(double lo, double hi, bool log);
AxisScale vertical_scale(double lo, double hi, bool log);
// The canvas coordinate of v; not clamped.
double axis_map(const AxisScale& scale, double v);

std::vector<double> axis_ticks(const AxisScale& scale);
// A y tick label that would come near one of `keep_clear` (a shape drawn
// after the axes, the marked point's ring) is left out.
void axis_frame(std::string& out, const std::optional<AxisScale>& x, const std::optional<AxisScale>& y,
                std::string_view x_label, std::string_view y_label, std::string_view note,
                const std::vector<TextBox>& keep_clear = {});
// The x axis label as axis_frame writes it: at most 62 characters and as wide
// as the canvas holds it centred at x 300, cut at its end but keeping `end`
// (or else a final note in parentheses, its unit) whole.
std::string fit_x_label(std::string_view label, std::string_view end = "");
// Marker texts (the marked point's label, the answer note) are set in bold
// monospace at 15 px. Each stands on a backing of the card's colour a few
// pixels larger than its box, written just before it: the halo of a text
// covers only its glyphs' outlines, and a curve or grid line running between
// them or through a decimal point would make "276.8" read "2768".
inline constexpr double kMarkerTextSize = 15;
// The box of a marker text whose anchor ("start", "middle" or "end") is at x.
TextBox marker_text_box(std::string_view text, double x, double baseline, std::string_view anchor);
// The backing of a marker text whose box is given.
void draw_marker_backing(std::string& out, const TextBox& text_box);
void draw_marker_note(std::string& out, std::string_view note);
// The note as the marker text shows it: whole "name = value" items that fit
// the canvas, then "..." when any was left out (the caption keeps them all).
std::string fit_marker_note(std::string_view note);

struct PlotPoint {
  double x = 0.0;
  double y = 0.0;
};
struct PlotSeries {
  std::string label;
  std::vector<std::optional<PlotPoint>> points;  // absent: a gap
};
struct PlotBandSample {
  double x = 0.0;
  std::optional<std::string> label;
};

std::string curve_path_data(const std::vector<std::optional<PlotPoint>>& points, const AxisScale& x,
                            const AxisScale& y);
// At most 4 entries (label, class) in the top right corner, the last rightmost.
void draw_legend(std::string& out, const std::vector<std::pair<std::string, std::string>>& entries);

struct PlotFrameArgs {
  std::vector<PlotSeries> series;
  std::vector<PlotBandSample> bands;
  double x_lo = 0.0;
  double x_hi = 1.0;
  std::string x_label;
  std::string y_label;
  std::optional<PlotPoint> marked;
  std::string marked_label;
  std::string note;
  bool show_points = false;
  bool log_x = false;
};
std::string plot_frame(const PlotFrameArgs& args);

struct BarSeries {
  std::string name;
  std::vector<std::optional<double>> values;  // one per category
};
void draw_value_bars(std::string& out, const std::vector<std::string>& categories, const std::vector<BarSeries>& series,
                     const std::vector<std::size_t>& highlight, std::string_view x_label, std::string_view y_label,
                     std::string_view note);
void draw_series_bars(std::string& out, const std::vector<std::string>& categories, const BarSeries& series,
                      std::optional<std::size_t> highlight, std::string_view x_label, std::string_view y_label,
                      std::string_view note);

}  // namespace dwem
