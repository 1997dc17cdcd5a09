// The network graph of an edges input or of edge outputs (see kinds.h).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "base/text_parts.h"
#include "base/utf8.h"
#include "figures/chart.h"
#include "figures/kinds.h"
#include "figures/text.h"
#include "figures/write.h"
#include "num/number_text.h"

namespace dwem {

namespace {

struct GraphEdge {
  std::string from;
  std::string to;
  std::optional<double> weight;
};

std::string entry_text(const JsonValue& v) { return v.is_string() ? v.as_string() : write_json(v); }

// A JSON number whose text is a signed 64-bit integer, in decimal.
std::optional<std::string> integer_text(const JsonValue& v) {
  if (!v.is_number()) return std::nullopt;
  std::string_view t = v.number_text();
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), magnitude);
  if (r.ec != std::errc() || magnitude > (negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1)) {
    return std::nullopt;
  }
  if (magnitude == 0) return std::string("0");
  return (negative ? "-" : "") + std::to_string(magnitude);
}

// "+"? digits, below `rows`.
std::optional<std::size_t> row_number(std::string_view name, std::size_t rows) {
  if (!name.empty() && name.front() == '+') name.remove_prefix(1);
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t n = 0;
  const auto r = std::from_chars(name.data(), name.data() + name.size(), n);
  if (r.ec != std::errc() || n >= rows) return std::nullopt;
  return static_cast<std::size_t>(n);
}

bool contains(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

std::optional<FigureDraft> figure_network(const FigureContext& context) {
  std::vector<GraphEdge> edges;
  std::string graph_name;
  bool from_input = false;
  for (const auto& [name, value] : context.request_inputs) {
    const DeclaredInput* d = find_declared(context.declared, name);
    if (d == nullptr || d->type != "edges" || d->spec == nullptr) continue;
    const CoerceResult coerced = coerce_input(*d->spec, value);
    const TypedValue* typed = std::get_if<TypedValue>(&coerced);
    if (typed == nullptr || typed->tag() != TypedValue::Tag::Edges) continue;
    for (const Edge& e : std::get<std::vector<Edge>>(typed->v)) edges.push_back({e.u, e.v, e.weight});
    graph_name = name;
    from_input = true;
    break;
  }
  if (edges.size() > 60) return std::nullopt;
  if (edges.empty()) {
    from_input = false;
    for (const ComputedOutput& o : context.computed) {
      if (o.name.find("edge") == std::string::npos || !o.value.is_array()) continue;
      const auto& items = o.value.items();
      for (std::size_t i = 0; i < items.size() && i < 60; ++i) {
        if (!items[i].is_array() || items[i].items().size() < 2) return std::nullopt;
        edges.push_back({entry_text(items[i].items()[0]), entry_text(items[i].items()[1]), std::nullopt});
      }
      graph_name = o.name;
    }
  }
  if (edges.empty() || edges.size() > 60) return std::nullopt;
  std::vector<std::string> nodes;
  for (const GraphEdge& e : edges) {
    if (!contains(nodes, e.from)) nodes.push_back(e.from);
    if (!contains(nodes, e.to)) nodes.push_back(e.to);
  }
  if (nodes.size() > 32) return std::nullopt;
  const std::size_t n = nodes.size();

  std::optional<std::vector<std::pair<double, double>>> given;
  for (const auto& [name, value] : context.request_inputs) {
    const DeclaredInput* d = find_declared(context.declared, name);
    if (d == nullptr || d->type != "matrix" || d->spec == nullptr) continue;
    const CoerceResult coerced = coerce_input(*d->spec, value);
    const TypedValue* typed = std::get_if<TypedValue>(&coerced);
    if (typed == nullptr || typed->tag() != TypedValue::Tag::Matrix) continue;
    const auto& matrix = std::get<TypedValue::Matrix>(typed->v);
    if (matrix.empty() || matrix.front().size() != 2) continue;
    std::vector<std::pair<double, double>> points;
    for (const std::string& node : nodes) {
      const std::optional<std::size_t> r = row_number(node, matrix.size());
      if (!r || matrix[*r].size() != 2) break;
      points.emplace_back(matrix[*r][0], matrix[*r][1]);
    }
    if (points.size() == n) given = std::move(points);
  }

  std::vector<std::string> answer_nodes;
  std::optional<std::pair<std::string, std::vector<std::string>>> per_node;
  for (const ComputedOutput& o : context.computed) {
    if (o.value.is_array() && !o.value.items().empty() && o.value.items().size() <= 64) {
      const auto& items = o.value.items();
      std::vector<std::optional<std::string>> texts;
      for (const JsonValue& item : items) {
        texts.push_back(item.is_string() ? std::optional<std::string>(item.as_string()) : integer_text(item));
      }
      const bool all_named = std::all_of(texts.begin(), texts.end(), [&](const auto& t) { return t && contains(nodes, *t); });
      const bool all_numbers =
          std::all_of(items.begin(), items.end(), [](const JsonValue& v) { return json_finite(v).has_value(); });
      if (items.size() == n && !per_node && all_numbers) {
        if (!all_named) {
          std::vector<std::string> entries;
          for (const JsonValue& item : items) entries.push_back(format_g(*json_finite(item), 3));
          per_node.emplace(o.name, std::move(entries));
        }
      } else if (all_named && items.size() < n) {
        for (const auto& t : texts) {
          if (!contains(answer_nodes, *t)) answer_nodes.push_back(*t);
        }
      }
      continue;
    }
    std::optional<std::string> text;
    if (o.value.is_string()) {
      text = o.value.as_string();
    } else if (!o.value.is_array()) {
      text = integer_text(o.value);
    }
    if (!text || !contains(nodes, *text)) continue;
    for (std::string_view word : {"best", "most", "node", "nearest", "farthest"}) {
      if (o.name.find(word) != std::string::npos) {
        answer_nodes.push_back(*text);
        break;
      }
    }
  }

  std::vector<std::string> input_nodes;
  for (const auto& [name, value] : context.request_inputs) {
    if (name == graph_name) continue;
    const DeclaredInput* d = find_declared(context.declared, name);
    if (d == nullptr) continue;
    const std::string text = input_value_text(value).value_or("");
    std::vector<std::string> tokens;
    if (d->type == "text" || d->type == "integer" || d->type == "vector") {
      std::size_t start = 0;
      for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ',' || text[i] == ';' || text[i] == ' ') {
          const std::string_view piece = trim_white_space(std::string_view(text).substr(start, i - start));
          if (!piece.empty()) tokens.emplace_back(piece);
          start = i + 1;
        }
      }
    } else if (d->type == "number") {
      const std::string_view piece = trim_white_space(text);
      if (!piece.empty()) tokens.emplace_back(piece);
    }
    if (tokens.empty() || tokens.size() >= n) continue;
    if (!std::all_of(tokens.begin(), tokens.end(), [&](const std::string& t) { return contains(nodes, t); })) continue;
    for (const std::string& t : tokens) {
      if (!contains(input_nodes, t)) input_nodes.push_back(t);
    }
  }

  std::vector<std::pair<double, double>> positions;
  if (given) {
    double minx = INFINITY, maxx = -INFINITY, miny = INFINITY, maxy = -INFINITY;
    for (const auto& [x, y] : *given) {
      if (!std::isnan(x)) minx = std::min(minx, x), maxx = std::max(maxx, x);
      if (!std::isnan(y)) miny = std::min(miny, y), maxy = std::max(maxy, y);
    }
    double span = 1e-300;
    if (maxx - minx > span) span = maxx - minx;
    if (maxy - miny > span) span = maxy - miny;
    const double cx = (minx + maxx) / 2, cy = (miny + maxy) / 2;
    const double h = 0.58 * span * 408 / 234;
    double xlo = cx - h, xhi = cx + h, ylo = cy - 0.58 * span, yhi = cy + 0.58 * span;
    auto widen = [](double& lo, double& hi) {
      if (lo < hi && std::isfinite(hi - lo)) return;
      const double pad = lo == 0 ? 1 : 0.1 * std::fabs(lo);
      lo -= pad;
      hi += pad;
    };
    widen(xlo, xhi);
    widen(ylo, yhi);
    for (const auto& [x, y] : *given) {
      positions.emplace_back(96 + 408 * (x - xlo) / (xhi - xlo), 278 - 234 * (y - ylo) / (yhi - ylo));
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      const double a = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n) - std::numbers::pi / 2;
      positions.emplace_back(300 + 136.25 * std::cos(a), 165 + 109 * std::sin(a));
    }
  }
  auto position = [&](const std::string& node) {
    return positions[static_cast<std::size_t>(std::find(nodes.begin(), nodes.end(), node) - nodes.begin())];
  };

  // Texts that would cover one another are left out: the node names first,
  // then the values under the nodes, then the weights.
  const double r = n <= 16 ? 13 : 9;
  WrittenTexts placed;
  std::vector<bool> name_shown(n), value_shown(n), weight_shown(edges.size());
  for (std::size_t i = 0; i < n; ++i) {
    name_shown[i] = placed.claim(centred_text_box(shorten_text(nodes[i], 4), TextFace::SansBold, 13,
                                                  positions[i].first, positions[i].second + 4.5));
  }
  // A node drawn after a value or a weight would hide it.
  for (const auto& [x, y] : positions) placed.block({x - r, x + r, y - r, y + r});
  for (std::size_t i = 0; i < n && per_node; ++i) {
    value_shown[i] = placed.claim(centred_text_box(per_node->second[i], TextFace::Mono, 13, positions[i].first,
                                                   positions[i].second + r + 15));
  }
  for (std::size_t k = 0; k < edges.size() && edges.size() <= 30; ++k) {
    if (!edges[k].weight) continue;
    const auto [x1, y1] = position(edges[k].from);
    const auto [x2, y2] = position(edges[k].to);
    weight_shown[k] = placed.claim(centred_text_box(format_g(*edges[k].weight, 4), TextFace::Mono, 13,
                                                    (x1 + x2) / 2 + 4, (y1 + y2) / 2 - 4));
  }

  FigureDraft draft;
  std::string& out = draft.body;
  draw_marker_note(out, context.answer_note);
  bool weights = false;
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const GraphEdge& e = edges[k];
    const auto [x1, y1] = position(e.from);
    const auto [x2, y2] = position(e.to);
    out += "<line class=\"dwemp-k\"";
    put_attr1(out, "x1", x1);
    put_attr1(out, "y1", y1);
    put_attr1(out, "x2", x2);
    put_attr1(out, "y2", y2);
    out += "/>";
    if (weight_shown[k]) {
      weights = true;
      out += "<text class=\"dwemp-vt\"";
      put_attr1(out, "x", (x1 + x2) / 2 + 4);
      put_attr1(out, "y", (y1 + y2) / 2 - 4);
      out += " text-anchor=\"middle\">" + xml_escape(format_g(*e.weight, 4)) + "</text>";
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const auto [x, y] = positions[i];
    if (contains(input_nodes, nodes[i])) {
      out += "<circle class=\"dwemp-k\"";
      put_attr1(out, "cx", x);
      put_attr1(out, "cy", y);
      put_attr1(out, "r", r + 5);
      out += "/>";
    }
    out += "<circle";
    put_attr(out, "class", contains(answer_nodes, nodes[i]) ? "dwemp-d" : "dwemp-d4");
    put_attr1(out, "cx", x);
    put_attr1(out, "cy", y);
    put_attr(out, "r", n <= 16 ? "13" : "9");
    out += "/>";
    if (name_shown[i]) {
      out += "<text class=\"dwemp-nt\"";
      put_attr1(out, "x", x);
      put_attr1(out, "y", y + 4.5);
      out += " text-anchor=\"middle\">" + xml_escape(shorten_text(nodes[i], 4)) + "</text>";
    }
    if (value_shown[i]) {
      out += "<text class=\"dwemp-vt\"";
      put_attr1(out, "x", x);
      put_attr1(out, "y", y + r + 15);
      out += " text-anchor=\"middle\">" + xml_escape(per_node->second[i]) + "</text>";
    }
  }
  draft.title = from_input ? "The network of " + graph_name + " (" + std::to_string(n) + " nodes, " +
                                 std::to_string(edges.size()) + " edges)"
                           : "The computed " + graph_name + " as a graph";
  draft.desc = "The " + std::to_string(edges.size()) + " edges as given" + (weights ? " (weights written on them)" : "") +
               ", drawn " + (given ? "at the given coordinates" : "with the nodes on a circle") + ".";
  if (!answer_nodes.empty()) draft.desc += " Filled: nodes named by the answer (" + join(answer_nodes, ", ") + ").";
  if (!input_nodes.empty()) draft.desc += " Ringed: nodes named in the inputs (" + join(input_nodes, ", ") + ").";
  if (per_node) draft.desc += " Under each node: its " + per_node->first + ".";
  return draft;
}

}  // namespace dwem
