// Points and vectors in the plane (see kinds.h).
#include <algorithm>
#include <array>
#include <cmath>

#include "base/text_parts.h"
#include "figures/chart.h"
#include "figures/kinds.h"
#include "figures/text.h"
#include "figures/write.h"
#include "num/number_text.h"

namespace dwem {

namespace {

// Draws two-dimensional data: the rows of a two-column matrix as points, or two-entry vectors as
// lines from the origin. Inputs are first coerced to typed values and gathered; a matrix takes
// precedence over vectors, and an input declared as edges rules out both. In either figure the
// coordinates are collected before the axes are drawn, because the window is computed from them,
// and the resulting PixelMap then places the marks. Marks are appended to the draft body as SVG
// text, so the order of the draw calls is the stacking order.
constexpr const char* kPointClasses[] = {"dwemp-d", "dwemp-d2", "dwemp-d3", "dwemp-d4"};
// Kept parallel to kPointClasses, so that a vector's line and its end dot share an index.
// draw_vector picks only among the first three for answers and gives input vectors the fourth.
constexpr const char* kLineClasses[] = {"dwemp-c", "dwemp-c2", "dwemp-c3", "dwemp-c4"};

// A named vector from the inputs or the outputs. The answer flag says which: it decides where
// same_unit_vector looks up the unit and how draw_vector styles the line.
struct PlaneVector {
  std::string name;
  double x = 0;
  double y = 0;
  bool answer = false;
};

// The rows of one two-column matrix, under the name of the input or output they came from; the
// name appears in the description.
struct PointSet {
  std::string name;
  std::vector<std::pair<double, double>> points;
};

// Gives nothing for an undeclared input, a declaration without a spec, or a value that the spec
// does not accept, so callers skip such inputs instead of failing.
std::optional<TypedValue> coerced(const FigureContext& context, const std::string& name, const InputValue& value) {
  const DeclaredInput* d = find_declared(context.declared, name);
  if (d == nullptr || d->spec == nullptr) return std::nullopt;
  CoerceResult result = coerce_input(*d->spec, value);
  if (TypedValue* typed = std::get_if<TypedValue>(&result)) return std::move(*typed);
  return std::nullopt;
}

// The window of equal units on both axes around the data.
struct Window {
  double x0, x1, y0, y1;
};

// Takes the larger of the two data spans for both axes, so that a unit has the same pixel length
// across and up in the 408 by 234 plot area. For x in 0..10 and y in 0..4 the span is 10 and h is
// 5.8: y runs from -3.8 to 7.8 and x from about -5.11 to 15.11, which is about 20.2 pixels per
// unit on both.
Window equal_unit_window(const std::vector<double>& xs, const std::vector<double>& ys) {
  double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
  for (double x : xs) {
    // A NaN coordinate does not count towards the bounds.
    if (!std::isnan(x)) xmin = std::min(xmin, x), xmax = std::max(xmax, x);
  }
  for (double y : ys) {
    if (!std::isnan(y)) ymin = std::min(ymin, y), ymax = std::max(ymax, y);
  }
  // The tiny floor keeps the span above zero when the data is a single place.
  double span = 1e-300;
  if (xmax - xmin > span) span = xmax - xmin;
  if (ymax - ymin > span) span = ymax - ymin;
  // A half-height of 0.58 spans, rather than 0.5, leaves a margin of 0.08 spans beyond the data at
  // each end of the wider direction.
  const double h = span * 0.58;
  const double cx = (xmin + xmax) * 0.5, cy = (ymin + ymax) * 0.5;
  Window w{cx - 408 * h / 234, cx + 408 * h / 234, cy - h, cy + h};
  // PixelMap divides by hi - lo, so a range that has collapsed must be opened. Around the single
  // value 5 the half-width is lost in rounding, and the range becomes 4.5 to 5.5. Zero needs the
  // fixed step of 1, since a tenth of it would change nothing.
  auto widen = [](double& lo, double& hi) {
    if (lo < hi && std::isfinite(hi - lo)) return;
    const double d = lo == 0 ? 1 : std::fabs(lo) * 0.1;
    lo -= d;
    hi += d;
  };
  widen(w.x0, w.x1);
  widen(w.y0, w.y1);
  return w;
}

// These texts also serve as colour keys in draw_points, so two values that format alike count as
// the same label.
std::vector<std::string> number_texts(const std::vector<double>& values) {
  std::vector<std::string> out;
  for (double v : values) out.push_back(format_g(v, 4));
  return out;
}

// Reads the first two entries of each row unchecked; the callers test the width of the first row
// beforehand.
std::vector<std::pair<double, double>> pairs_of_rows(const TypedValue::Matrix& rows) {
  std::vector<std::pair<double, double>> points;
  for (const auto& row : rows) points.emplace_back(row[0], row[1]);
  return points;
}

// What the inputs give both figures: the first fitting two-column matrix and
// the two-entry vectors, in request order.
struct Gathered {
  std::optional<PointSet> matrix;
  std::vector<PlaneVector> vectors;
};

// Inputs that fail to coerce are passed over. Vectors are collected even when a matrix is found,
// because points_figure draws them as stars or uses one for the line.
Gathered gather_from_inputs(const FigureContext& context) {
  Gathered g;
  if (context.request_inputs.empty() || context.declared.empty()) return g;
  for (const auto& [name, value] : context.request_inputs) {
    const std::optional<TypedValue> typed = coerced(context, name, value);
    if (!typed) continue;
    if (typed->tag() == TypedValue::Tag::Matrix) {
      const auto& rows = std::get<TypedValue::Matrix>(typed->v);
      // Only the first fitting matrix is kept, and one with under 3 or over 400 rows does not
      // block a later one. The row count is tested first so that front() is not called on an empty
      // matrix.
      if (!g.matrix && rows.size() >= 3 && rows.size() <= 400 && rows.front().size() == 2) {
        g.matrix = PointSet{name, pairs_of_rows(rows)};
      }
    } else if (typed->tag() == TypedValue::Tag::Vector) {
      const auto& entries = std::get<std::vector<double>>(typed->v);
      if (entries.size() == 2) g.vectors.push_back({name, entries[0], entries[1], false});
    }
  }
  return g;
}

// Looks at the declared type alone; the value of the input plays no part.
bool has_edges_input(const FigureContext& context) {
  for (const auto& [name, value] : context.request_inputs) {
    const DeclaredInput* d = find_declared(context.declared, name);
    if (d != nullptr && d->type == "edges") return true;
  }
  return false;
}

using Labels = std::pair<std::string, std::vector<std::string>>;

// The first output list, or else input vector, with one entry per point.
std::optional<Labels> point_labels(const FigureContext& context, std::size_t count) {
  // Outputs are searched before inputs, so a computed label wins over an entered one. With 5
  // points, an output such as ["a","b","a","a","b"] fits, while a list of another length, or one
  // holding anything but numbers and strings, is skipped and the search goes on.
  for (const ComputedOutput& o : context.computed) {
    if (!o.value.is_array() || o.value.items().size() != count) continue;
    const auto& items = o.value.items();
    if (!std::all_of(items.begin(), items.end(), [](const JsonValue& v) { return v.is_number() || v.is_string(); })) {
      continue;
    }
    std::vector<std::string> texts;
    // A number for which json_finite gives nothing is labelled as 0, which keeps one label per
    // point.
    for (const JsonValue& v : items) texts.push_back(v.is_string() ? v.as_string() : format_g(json_finite(v).value_or(0.0), 4));
    return Labels(o.name, std::move(texts));
  }
  for (const auto& [name, value] : context.request_inputs) {
    const std::optional<TypedValue> typed = coerced(context, name, value);
    if (!typed || typed->tag() != TypedValue::Tag::Vector) continue;
    const auto& entries = std::get<std::vector<double>>(typed->v);
    if (entries.size() != count) continue;
    return Labels(name, number_texts(entries));
  }
  return std::nullopt;
}

// Collects the further two-column matrices to show beside the points: those among the outputs
// first, then those among the inputs.
std::vector<PointSet> square_sets(const FigureContext& context, const std::string& points_name) {
  std::vector<PointSet> squares;
  for (const ComputedOutput& o : context.computed) {
    const auto rows = json_number_matrix(o.value);
    if (!rows || rows->front().size() != 2) continue;
    squares.push_back(PointSet{o.name, pairs_of_rows(*rows)});
  }
  for (const auto& [name, value] : context.request_inputs) {
    const std::optional<TypedValue> typed = coerced(context, name, value);
    // The matrix already drawn as points is left out here, or its rows would appear a second time
    // as squares.
    if (!typed || typed->tag() != TypedValue::Tag::Matrix || name == points_name) continue;
    const auto& rows = std::get<TypedValue::Matrix>(typed->v);
    // Input matrices of more than 20 rows are not taken as squares; the limit does not apply to
    // outputs.
    if (rows.size() > 20 || rows.front().size() != 2) continue;
    squares.push_back(PointSet{name, pairs_of_rows(rows)});
  }
  return squares;
}

// The number of the input "b", unit ignored.
std::optional<double> line_offset(const FigureContext& context) {
  for (const auto& [name, value] : context.request_inputs) {
    // The search ends at the first input of this name, whether or not its text reads as a number.
    // Without a number points_figure draws no line.
    if (name != "b") continue;
    if (const std::optional<std::string> text = input_value_text(value)) {
      if (const auto number = read_number_with_unit(*text)) return number->number;
    }
    break;
  }
  return std::nullopt;
}

// Data units to chart pixels.
struct PixelMap {
  // The same window that the axis scales were built from, so marks and ticks agree.
  Window win;
  // The plot area starts at pixel 96 and is 408 wide: x0 lands on 96, the middle of the window on
  // 300 and x1 on 504.
  double px(double x) const { return (x - win.x0) / (win.x1 - win.x0) * 408 + 96; }
  // Pixel rows grow downwards while y grows upwards, hence the subtraction: y0 lands on 278 and y1
  // on 44.
  double py(double y) const { return 278 - (y - win.y0) / (win.y1 - win.y0) * 234; }
};

// The axes of a window of equal units around the collected data; gives its pixel map.
PixelMap plane_axes(std::string& out, const std::vector<double>& xs, const std::vector<double>& ys,
                    std::string_view x_label, std::string_view y_label, std::string_view note) {
  const Window win = equal_unit_window(xs, ys);
  axis_frame(out, horizontal_scale(win.x0, win.x1, false), vertical_scale(win.y0, win.y1, false), x_label, y_label,
             note);
  return PixelMap{win};
}

// The line w.x + b = 0 across the window, when w is not (0, 0).
void draw_separating_line(std::string& out, const PixelMap& map, const PlaneVector& w, double b) {
  const Window& win = map.win;
  const double wx = w.x, wy = w.y;
  std::optional<std::array<double, 4>> ends;
  // With a usable wy the line is solved for y at the left and right edges. For w = (1, 2), b = -4
  // and x from 0 to 4 it runs from (0, 2) to (4, 0). These ends may lie above or below the window;
  // the clip group opened in points_figure cuts them off.
  if (std::fabs(wy) > 1e-300) {
    ends = std::array<double, 4>{win.x0, -(wx * win.x0 + b) / wy, win.x1, -(wx * win.x1 + b) / wy};
  } else if (std::fabs(wx) > 1e-300) {
    // A vertical line has no y for a given x, so it is fixed at x = -b / wx and runs from bottom
    // to top. For w = (2, 0) and b = -6 that is x = 3.
    ends = std::array<double, 4>{-b / wx, win.y0, -b / wx, win.y1};
  }
  if (!ends) return;
  out += "<line class=\"dwemp-c4\" stroke-dasharray=\"6 4\"";
  put_attr1(out, "x1", map.px((*ends)[0]));
  put_attr1(out, "y1", map.py((*ends)[1]));
  put_attr1(out, "x2", map.px((*ends)[2]));
  put_attr1(out, "y2", map.py((*ends)[3]));
  out += "/>";
}

// The points, coloured by label; gives the distinct labels in order of first appearance.
std::vector<std::string> draw_points(std::string& out, const PixelMap& map, const PointSet& matrix,
                                     const std::optional<Labels>& labels) {
  std::vector<std::string> distinct;
  for (std::size_t i = 0; i < matrix.points.size(); ++i) {
    const char* cls = "dwemp-d";
    if (labels) {
      // In range because point_labels only returns lists with exactly one entry per point.
      const std::string& label = labels->second[i];
      auto it = std::find(distinct.begin(), distinct.end(), label);
      // The insertion may move the vector's storage, so the iterator is taken anew from its result
      // before the index is computed.
      if (it == distinct.end()) it = distinct.insert(distinct.end(), label);
      // The classes repeat after four, so a fifth label looks like the first. That is why
      // points_figure leaves out the legend beyond four labels.
      cls = kPointClasses[static_cast<std::size_t>(it - distinct.begin()) % 4];
    }
    out += "<circle";
    put_attr(out, "class", cls);
    put_attr1(out, "cx", map.px(matrix.points[i].first));
    put_attr1(out, "cy", map.py(matrix.points[i].second));
    out += " r=\"5\"/>";
  }
  return distinct;
}

void draw_squares(std::string& out, const PixelMap& map, const std::vector<PointSet>& squares) {
  for (const PointSet& set : squares) {
    // At most 40 squares are drawn for each set.
    for (std::size_t i = 0; i < set.points.size() && i < 40; ++i) {
      out += "<rect class=\"dwemp-k\"";
      // Half of the 12-pixel side is taken off so that the square is centred on its point.
      put_attr1(out, "x", map.px(set.points[i].first) - 6);
      put_attr1(out, "y", map.py(set.points[i].second) - 6);
      out += " width=\"12\" height=\"12\"/>";
    }
  }
}

// Each star is a single closed stroke through five tips: top, lower right, upper left, upper
// right, lower left and back to the top. The offsets are in pixels, so its size does not depend on
// the window.
void draw_stars(std::string& out, const PixelMap& map, const std::vector<PlaneVector>& stars) {
  for (const PlaneVector& v : stars) {
    const double x = map.px(v.x), y = map.py(v.y);
    out += "<path class=\"dwemp-m\" d=\"M" + fixed1(x) + "," + fixed1(y - 9) + " L" + fixed1(x + 8) + "," +
           fixed1(y + 6) + " L" + fixed1(x - 8) + "," + fixed1(y - 3) + " L" + fixed1(x + 8) + "," + fixed1(y - 3) +
           " L" + fixed1(x - 8) + "," + fixed1(y + 6) + " Z\"/>";
  }
}

// Works in two passes: it first settles everything to be shown and collects the coordinates, then
// draws within the window they give. The matrix must have a name and points as gathered; labels,
// squares, stars and the line are all optional.
FigureDraft points_figure(const FigureContext& context, const PointSet& matrix, const std::vector<PlaneVector>& vectors) {
  const std::size_t count = matrix.points.size();
  const std::optional<Labels> labels = point_labels(context, count);
  const std::vector<PointSet> squares = square_sets(context, matrix.name);
  std::vector<PlaneVector> stars;
  const PlaneVector* w = nullptr;
  for (const PlaneVector& v : vectors) {
    // The vector named w is the normal of the separating line, not a place in the plane, so it
    // gets no star.
    if (v.name != "w") stars.push_back(v);
    else if (w == nullptr) w = &v;
  }
  const std::optional<double> b = line_offset(context);

  // Points, squares and stars set the window. The line does not, since it has no end and is fitted
  // to the window afterwards.
  std::vector<double> xs, ys;
  for (const auto& [x, y] : matrix.points) xs.push_back(x), ys.push_back(y);
  for (const PointSet& set : squares) {
    for (const auto& [x, y] : set.points) xs.push_back(x), ys.push_back(y);
  }
  for (const PlaneVector& v : stars) xs.push_back(v.x), ys.push_back(v.y);
  FigureDraft draft;
  std::string& out = draft.body;
  const PixelMap map = plane_axes(out, xs, ys, "First column", "Second column", context.answer_note);
  // The clip rectangle is the plot area that PixelMap maps the window onto.
  out += "<clipPath id=\"CLIPID\"><rect x=\"96\" y=\"44\" width=\"408\" height=\"234\"/></clipPath>"
         "<g clip-path=\"url(#CLIPID)\">";
  // Later elements cover earlier ones: the line lies under the points, and squares and stars lie
  // over them.
  if (w != nullptr && b) draw_separating_line(out, map, *w, *b);
  const std::vector<std::string> distinct = draw_points(out, map, matrix, labels);
  draw_squares(out, map, squares);
  draw_stars(out, map, stars);
  out += "</g>";
  // The limit also keeps k within the four classes. The index k matches the colour given in
  // draw_points, because distinct is in order of first appearance.
  if (labels && distinct.size() <= 4) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::size_t k = 0; k < distinct.size(); ++k) entries.emplace_back(labels->first + " " + distinct[k], kPointClasses[k]);
    draw_legend(out, entries);
  }

  draft.title = "The points of " + matrix.name + " in the plane";
  draft.desc = "The " + std::to_string(count) + " rows of " + matrix.name + " as points (first column across, second up)";
  if (labels) draft.desc += ", coloured by " + labels->first;
  draft.desc += ".";
  for (const PointSet& set : squares) {
    draft.desc += " Squares: " + set.name + " (" + std::to_string(set.points.size()) + " points).";
  }
  for (const PlaneVector& v : stars) {
    draft.desc += " Star: " + v.name + " = (" + format_g(v.x, 4) + ", " + format_g(v.y, 4) + ").";
  }
  if (w != nullptr && b) draft.desc += " Line: where w.x + b = 0.";
  return draft;
}

// The vector's unit (an answer's output unit, an input's declared unit) is `unit`, byte for byte.
bool same_unit_vector(const FigureContext& context, const std::string& unit, const PlaneVector& v) {
  if (v.answer) {
    for (const ComputedOutput& o : context.computed) {
      if (o.name == v.name) return o.unit == unit;
    }
    return unit.empty();
  }
  // An input without a declaration counts as having no unit.
  const DeclaredInput* d = find_declared(context.declared, v.name);
  return (d != nullptr ? d->unit : std::string()) == unit;
}

// The input vectors, then the two-entry output lists; with an answer among
// them, only those of the first answer's unit.
std::vector<PlaneVector> vector_candidates(const FigureContext& context, const std::vector<PlaneVector>& vectors) {
  // Inputs go in first, so they also come first in drawing and in the description.
  std::vector<PlaneVector> candidates = vectors;
  for (const ComputedOutput& o : context.computed) {
    if (!o.value.is_array() || o.value.items().size() != 2) continue;
    if (const auto list = json_number_list(o.value.items())) candidates.push_back({o.name, (*list)[0], (*list)[1], true});
  }
  const auto first_answer = std::find_if(candidates.begin(), candidates.end(), [](const PlaneVector& v) { return v.answer; });
  // Without an answer there is no reference unit to filter by; vectors_figure then rejects the
  // list anyway.
  if (first_answer == candidates.end()) return candidates;
  std::string reference;
  for (const ComputedOutput& o : context.computed) {
    if (o.name == first_answer->name) {
      reference = o.unit;
      break;
    }
  }
  std::vector<PlaneVector> kept;
  for (const PlaneVector& v : candidates) {
    // Vectors in different units cannot share one pair of axes. If the first answer is in m, an
    // input vector in s is dropped and so is a later answer in s.
    if (same_unit_vector(context, reference, v)) kept.push_back(v);
  }
  return kept;
}

// k is the position among all drawn vectors, inputs included. With one input followed by two
// answers, the answers have k = 1 and 2 and take the second and third classes.
void draw_vector(std::string& out, const PixelMap& map, const PlaneVector& v, std::size_t k) {
  const double ox = map.px(0), oy = map.py(0);
  const double x = map.px(v.x), y = map.py(v.y);
  out += "<line";
  put_attr(out, "class", v.answer ? kLineClasses[k % 3] : "dwemp-c4");
  put_attr1(out, "x1", ox);
  put_attr1(out, "y1", oy);
  put_attr1(out, "x2", x);
  put_attr1(out, "y2", y);
  out += "/><circle";
  put_attr(out, "class", v.answer ? kPointClasses[k % 3] : "dwemp-d4");
  put_attr1(out, "cx", x);
  put_attr1(out, "cy", y);
  out += " r=\"4.5\"/><text class=\"dwemp-bt\"";
  put_attr1(out, "x", x + 7);
  put_attr1(out, "y", y - 7);
  // The name goes into SVG text, so it is escaped along with the numbers.
  out += ">" + xml_escape(v.name + " (" + format_g(v.x, 4) + ", " + format_g(v.y, 4) + ")") + "</text>";
}

// Gives no figure unless at least two non-zero vectors remain and one of them is an answer.
std::optional<FigureDraft> vectors_figure(const FigureContext& context, const std::vector<PlaneVector>& vectors) {
  std::vector<std::string> zeros;
  std::vector<PlaneVector> kept;
  for (const PlaneVector& v : vector_candidates(context, vectors)) {
    // A zero vector would be a line of no length at the origin, so it is only named in the
    // description.
    if (v.x == 0 && v.y == 0) zeros.push_back(v.name);
    else kept.push_back(v);
  }
  if (kept.size() < 2 || std::none_of(kept.begin(), kept.end(), [](const PlaneVector& v) { return v.answer; })) {
    return std::nullopt;
  }
  if (kept.size() > 5) kept.resize(5);
  // The origin is part of the data, so that the common start of the vectors lies inside the
  // window.
  std::vector<double> xs{0}, ys{0};
  for (const PlaneVector& v : kept) xs.push_back(v.x), ys.push_back(v.y);
  FigureDraft draft;
  std::string& out = draft.body;
  const PixelMap map = plane_axes(out, xs, ys, "First entry", "Second entry", context.answer_note);
  std::vector<std::string> parts;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    draw_vector(out, map, kept[k], k);
    parts.push_back(kept[k].name + " = (" + format_g(kept[k].x, 4) + ", " + format_g(kept[k].y, 4) + ")");
  }
  draft.title = "The vectors in the plane";
  draft.desc = "Each vector drawn from the origin: " + join(parts, ", ") + " (answers drawn bold).";
  if (!zeros.empty()) draft.desc += " Zero (not drawn): " + join(zeros, ", ") + ".";
  return draft;
}

}  // namespace

// The matrix figure is preferred, and its vectors then become extras in it. Only without a fitting
// matrix do the vectors get a figure of their own, which may still turn out to be none.
std::optional<FigureDraft> figure_plane(const FigureContext& context) {
  const Gathered gathered = gather_from_inputs(context);
  if (has_edges_input(context)) return std::nullopt;
  if (gathered.matrix) return points_figure(context, *gathered.matrix, gathered.vectors);
  return vectors_figure(context, gathered.vectors);
}

}  // namespace dwem
