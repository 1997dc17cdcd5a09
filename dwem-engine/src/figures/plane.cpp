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

constexpr const char* kPointClasses[] = {"dwemp-d", "dwemp-d2", "dwemp-d3", "dwemp-d4"};
constexpr const char* kLineClasses[] = {"dwemp-c", "dwemp-c2", "dwemp-c3", "dwemp-c4"};

struct PlaneVector {
  std::string name;
  double x = 0;
  double y = 0;
  bool answer = false;
};

struct PointSet {
  std::string name;
  std::vector<std::pair<double, double>> points;
};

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

Window equal_unit_window(const std::vector<double>& xs, const std::vector<double>& ys) {
  double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
  for (double x : xs) {
    if (!std::isnan(x)) xmin = std::min(xmin, x), xmax = std::max(xmax, x);
  }
  for (double y : ys) {
    if (!std::isnan(y)) ymin = std::min(ymin, y), ymax = std::max(ymax, y);
  }
  double span = 1e-300;
  if (xmax - xmin > span) span = xmax - xmin;
  if (ymax - ymin > span) span = ymax - ymin;
  const double h = span * 0.58;
  const double cx = (xmin + xmax) * 0.5, cy = (ymin + ymax) * 0.5;
  Window w{cx - 408 * h / 234, cx + 408 * h / 234, cy - h, cy + h};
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

std::vector<std::string> number_texts(const std::vector<double>& values) {
  std::vector<std::string> out;
  for (double v : values) out.push_back(format_g(v, 4));
  return out;
}

}  // namespace

std::optional<FigureDraft> figure_plane(const FigureContext& context) {
  std::optional<PointSet> matrix;
  std::vector<PlaneVector> vectors;
  if (!context.request_inputs.empty() && !context.declared.empty()) {
    for (const auto& [name, value] : context.request_inputs) {
      const std::optional<TypedValue> typed = coerced(context, name, value);
      if (!typed) continue;
      if (typed->tag() == TypedValue::Tag::Matrix) {
        const auto& rows = std::get<TypedValue::Matrix>(typed->v);
        if (!matrix && rows.size() >= 3 && rows.size() <= 400 && rows.front().size() == 2) {
          PointSet set{name, {}};
          for (const auto& row : rows) set.points.emplace_back(row[0], row[1]);
          matrix = std::move(set);
        }
      } else if (typed->tag() == TypedValue::Tag::Vector) {
        const auto& entries = std::get<std::vector<double>>(typed->v);
        if (entries.size() == 2) vectors.push_back({name, entries[0], entries[1], false});
      }
    }
  }
  for (const auto& [name, value] : context.request_inputs) {
    const DeclaredInput* d = find_declared(context.declared, name);
    if (d != nullptr && d->type == "edges") return std::nullopt;
  }
  FigureDraft draft;
  std::string& out = draft.body;
  if (matrix) {
    const std::size_t count = matrix->points.size();
    std::optional<std::pair<std::string, std::vector<std::string>>> labels;
    for (const ComputedOutput& o : context.computed) {
      if (!o.value.is_array() || o.value.items().size() != count) continue;
      const auto& items = o.value.items();
      if (!std::all_of(items.begin(), items.end(), [](const JsonValue& v) { return v.is_number() || v.is_string(); })) {
        continue;
      }
      std::vector<std::string> texts;
      for (const JsonValue& v : items) texts.push_back(v.is_string() ? v.as_string() : format_g(json_finite(v).value_or(0.0), 4));
      labels.emplace(o.name, std::move(texts));
      break;
    }
    if (!labels) {
      for (const auto& [name, value] : context.request_inputs) {
        const std::optional<TypedValue> typed = coerced(context, name, value);
        if (!typed || typed->tag() != TypedValue::Tag::Vector) continue;
        const auto& entries = std::get<std::vector<double>>(typed->v);
        if (entries.size() != count) continue;
        labels.emplace(name, number_texts(entries));
        break;
      }
    }
    std::vector<PointSet> squares;
    for (const ComputedOutput& o : context.computed) {
      const auto rows = json_number_matrix(o.value);
      if (!rows || rows->front().size() != 2) continue;
      PointSet set{o.name, {}};
      for (const auto& row : *rows) set.points.emplace_back(row[0], row[1]);
      squares.push_back(std::move(set));
    }
    for (const auto& [name, value] : context.request_inputs) {
      const std::optional<TypedValue> typed = coerced(context, name, value);
      if (!typed || typed->tag() != TypedValue::Tag::Matrix || name == matrix->name) continue;
      const auto& rows = std::get<TypedValue::Matrix>(typed->v);
      if (rows.size() > 20 || rows.front().size() != 2) continue;
      PointSet set{name, {}};
      for (const auto& row : rows) set.points.emplace_back(row[0], row[1]);
      squares.push_back(std::move(set));
    }
    std::vector<PlaneVector> stars;
    const PlaneVector* w = nullptr;
    for (const PlaneVector& v : vectors) {
      if (v.name != "w") stars.push_back(v);
      else if (w == nullptr) w = &v;
    }
    std::optional<double> b;
    for (const auto& [name, value] : context.request_inputs) {
      if (name != "b") continue;
      if (const std::optional<std::string> text = input_value_text(value)) {
        if (const auto number = read_number_with_unit(*text)) b = number->number;
      }
      break;
    }
    std::vector<double> xs, ys;
    for (const auto& [x, y] : matrix->points) xs.push_back(x), ys.push_back(y);
    for (const PointSet& set : squares) {
      for (const auto& [x, y] : set.points) xs.push_back(x), ys.push_back(y);
    }
    for (const PlaneVector& v : stars) xs.push_back(v.x), ys.push_back(v.y);
    const Window win = equal_unit_window(xs, ys);
    const AxisScale sx = horizontal_scale(win.x0, win.x1, false), sy = vertical_scale(win.y0, win.y1, false);
    auto px = [&](double x) { return (x - win.x0) / (win.x1 - win.x0) * 408 + 96; };
    auto py = [&](double y) { return 278 - (y - win.y0) / (win.y1 - win.y0) * 234; };
    axis_frame(out, sx, sy, "First column", "Second column", context.answer_note);
    out += "<clipPath id=\"CLIPID\"><rect x=\"96\" y=\"44\" width=\"408\" height=\"234\"/></clipPath>"
           "<g clip-path=\"url(#CLIPID)\">";
    if (w != nullptr && b) {
      const double wx = w->x, wy = w->y;
      std::optional<std::array<double, 4>> ends;
      if (std::fabs(wy) > 1e-300) {
        ends = std::array<double, 4>{win.x0, -(wx * win.x0 + *b) / wy, win.x1, -(wx * win.x1 + *b) / wy};
      } else if (std::fabs(wx) > 1e-300) {
        ends = std::array<double, 4>{-*b / wx, win.y0, -*b / wx, win.y1};
      }
      if (ends) {
        out += "<line class=\"dwemp-c4\" stroke-dasharray=\"6 4\"";
        put_attr1(out, "x1", px((*ends)[0]));
        put_attr1(out, "y1", py((*ends)[1]));
        put_attr1(out, "x2", px((*ends)[2]));
        put_attr1(out, "y2", py((*ends)[3]));
        out += "/>";
      }
    }
    std::vector<std::string> distinct;
    for (std::size_t i = 0; i < count; ++i) {
      const char* cls = "dwemp-d";
      if (labels) {
        const std::string& label = labels->second[i];
        auto it = std::find(distinct.begin(), distinct.end(), label);
        if (it == distinct.end()) it = distinct.insert(distinct.end(), label);
        cls = kPointClasses[static_cast<std::size_t>(it - distinct.begin()) % 4];
      }
      out += "<circle";
      put_attr(out, "class", cls);
      put_attr1(out, "cx", px(matrix->points[i].first));
      put_attr1(out, "cy", py(matrix->points[i].second));
      out += " r=\"5\"/>";
    }
    for (const PointSet& set : squares) {
      for (std::size_t i = 0; i < set.points.size() && i < 40; ++i) {
        out += "<rect class=\"dwemp-k\"";
        put_attr1(out, "x", px(set.points[i].first) - 6);
        put_attr1(out, "y", py(set.points[i].second) - 6);
        out += " width=\"12\" height=\"12\"/>";
      }
    }
    for (const PlaneVector& v : stars) {
      const double x = px(v.x), y = py(v.y);
      out += "<path class=\"dwemp-m\" d=\"M" + fixed1(x) + "," + fixed1(y - 9) + " L" + fixed1(x + 8) + "," +
             fixed1(y + 6) + " L" + fixed1(x - 8) + "," + fixed1(y - 3) + " L" + fixed1(x + 8) + "," + fixed1(y - 3) +
             " L" + fixed1(x - 8) + "," + fixed1(y + 6) + " Z\"/>";
    }
    out += "</g>";
    if (labels && distinct.size() <= 4) {
      std::vector<std::pair<std::string, std::string>> entries;
      for (std::size_t k = 0; k < distinct.size(); ++k) entries.emplace_back(labels->first + " " + distinct[k], kPointClasses[k]);
      draw_legend(out, entries);
    }
    draft.title = "The points of " + matrix->name + " in the plane";
    draft.desc = "The " + std::to_string(count) + " rows of " + matrix->name + " as points (first column across, second up)";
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

  std::vector<PlaneVector> candidates = vectors;
  for (const ComputedOutput& o : context.computed) {
    if (!o.value.is_array() || o.value.items().size() != 2) continue;
    if (const auto list = json_number_list(o.value.items())) candidates.push_back({o.name, (*list)[0], (*list)[1], true});
  }
  auto unit_of = [&](const PlaneVector& v) -> std::string {
    if (v.answer) {
      for (const ComputedOutput& o : context.computed) {
        if (o.name == v.name) return o.unit;
      }
      return "";
    }
    const DeclaredInput* d = find_declared(context.declared, v.name);
    return d != nullptr ? d->unit : "";
  };
  const auto first_answer = std::find_if(candidates.begin(), candidates.end(), [](const PlaneVector& v) { return v.answer; });
  if (first_answer != candidates.end()) {
    std::string reference;
    for (const ComputedOutput& o : context.computed) {
      if (o.name == first_answer->name) {
        reference = o.unit;
        break;
      }
    }
    std::vector<PlaneVector> kept;
    for (const PlaneVector& v : candidates) {
      if (unit_of(v) == reference) kept.push_back(v);
    }
    candidates = std::move(kept);
  }
  std::vector<std::string> zeros;
  std::vector<PlaneVector> kept;
  for (const PlaneVector& v : candidates) {
    if (v.x == 0 && v.y == 0) zeros.push_back(v.name);
    else kept.push_back(v);
  }
  if (kept.size() < 2 || std::none_of(kept.begin(), kept.end(), [](const PlaneVector& v) { return v.answer; })) {
    return std::nullopt;
  }
  if (kept.size() > 5) kept.resize(5);
  std::vector<double> xs{0}, ys{0};
  for (const PlaneVector& v : kept) xs.push_back(v.x), ys.push_back(v.y);
  const Window win = equal_unit_window(xs, ys);
  auto px = [&](double x) { return (x - win.x0) / (win.x1 - win.x0) * 408 + 96; };
  auto py = [&](double y) { return 278 - (y - win.y0) / (win.y1 - win.y0) * 234; };
  axis_frame(out, horizontal_scale(win.x0, win.x1, false), vertical_scale(win.y0, win.y1, false), "First entry",
             "Second entry", context.answer_note);
  const double ox = px(0), oy = py(0);
  std::vector<std::string> parts;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const PlaneVector& v = kept[k];
    const double x = px(v.x), y = py(v.y);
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
    out += ">" + xml_escape(v.name + " (" + format_g(v.x, 4) + ", " + format_g(v.y, 4) + ")") + "</text>";
    parts.push_back(v.name + " = (" + format_g(v.x, 4) + ", " + format_g(v.y, 4) + ")");
  }
  draft.title = "The vectors in the plane";
  draft.desc = "Each vector drawn from the origin: " + join(parts, ", ") + " (answers drawn bold).";
  if (!zeros.empty()) draft.desc += " Zero (not drawn): " + join(zeros, ", ") + ".";
  return draft;
}

}  // namespace dwem
