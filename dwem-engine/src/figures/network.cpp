// The network graph of an edges input or of edge outputs (see kinds.h).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "base/text_parts.h"
#include "base/ascii.h"
#include "base/utf8.h"
#include "figures/chart.h"
#include "figures/kinds.h"
#include "figures/text.h"
#include "figures/write.h"
#include "num/number_text.h"

namespace dwem {

namespace {

// Turns a list of edges into an SVG drawing of a graph, with a title and a description. The edges
// come from a request input or, failing that, from computed outputs, and the nodes are numbered by
// first appearance in them; positions, name flags and values under the nodes share that numbering.
// Other outputs and inputs are compared with the node names as text to choose the nodes to fill or
// ring. Texts must be placed before anything is drawn, because the drawing functions read the
// flags that placing sets.
struct GraphEdge {
  std::string from;
  std::string to;
  std::optional<double> weight;
};

// A string is taken without its quotes, so an entry "3" and a number 3 name the same node.
std::string entry_text(const JsonValue& v) { return v.is_string() ? v.as_string() : write_json(v); }

// A JSON number whose text is a signed 64-bit integer, in decimal.
std::optional<std::string> integer_text(const JsonValue& v) {
  if (!v.is_number()) return std::nullopt;
  std::string_view t = v.number_text();
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    // from_chars takes no sign for an unsigned type, so the sign is kept aside and only digits are
    // left to read.
    t.remove_prefix(1);
  }
  if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return is_ascii_digit(c); })) return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), magnitude);
  // The negative side reaches one further: 9223372036854775808 is accepted after a minus sign and
  // refused without one. More than 64 bits is already an error from from_chars.
  if (r.ec != std::errc() || magnitude > (negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1)) {
    return std::nullopt;
  }
  // Keeps "-0" from becoming a name different from "0".
  if (magnitude == 0) return std::string("0");
  return (negative ? "-" : "") + std::to_string(magnitude);
}

// "+"? digits, below `rows`.
std::optional<std::size_t> row_number(std::string_view name, std::size_t rows) {
  if (!name.empty() && name.front() == '+') name.remove_prefix(1);
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return is_ascii_digit(c); })) {
    return std::nullopt;
  }
  std::uint64_t n = 0;
  const auto r = std::from_chars(name.data(), name.data() + name.size(), n);
  // Rows count from 0, so with 3 rows "2" is the last valid name and "3" gives none.
  if (r.ec != std::errc() || n >= rows) return std::nullopt;
  return static_cast<std::size_t>(n);
}

bool contains(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// The name is that of the input or output the edges came from. It goes into the title, and it
// keeps the graph's own input from being searched for node names.
struct Graph {
  std::vector<GraphEdge> edges;
  std::string name;
  bool from_input = false;
};

// The edges of the first input that reads as an edge list, else of the outputs
// named like edges; none when the graph is empty or too large.
std::optional<Graph> read_edges(const FigureContext& context) {
  Graph g;
  for (const auto& [name, value] : context.request_inputs) {
    const DeclaredInput* d = find_declared(context.declared, name);
    if (d == nullptr || d->type != "edges" || d->spec == nullptr) continue;
    const CoerceResult coerced = coerce_input(*d->spec, value);
    const TypedValue* typed = std::get_if<TypedValue>(&coerced);
    // An input that cannot be coerced, or comes out as another type, is passed over and the next
    // one is tried.
    if (typed == nullptr || typed->tag() != TypedValue::Tag::Edges) continue;
    for (const Edge& e : std::get<std::vector<Edge>>(typed->v)) g.edges.push_back({e.u, e.v, e.weight});
    g.name = name;
    g.from_input = true;
    // The first input that reads as edges ends the search even when it holds no edges; the outputs
    // are then tried.
    break;
  }
  // Tested before the outputs are tried, so an input with 61 edges gives no figure instead of
  // falling back to them.
  if (g.edges.size() > 60) return std::nullopt;
  if (g.edges.empty()) {
    g.from_input = false;
    for (const ComputedOutput& o : context.computed) {
      // The word may stand anywhere in the name, as in "tree_edges", but in lower case.
      if (o.name.find("edge") == std::string::npos || !o.value.is_array()) continue;
      const auto& items = o.value.items();
      for (std::size_t i = 0; i < items.size() && i < 60; ++i) {
        // One entry that is not an array of at least two items gives up the whole figure.
        if (!items[i].is_array() || items[i].items().size() < 2) return std::nullopt;
        // Items after the second are not read, so edges from outputs carry no weight.
        g.edges.push_back({entry_text(items[i].items()[0]), entry_text(items[i].items()[1]), std::nullopt});
      }
      // Several matching outputs add their edges to one graph, and the last of them gives it its
      // name.
      g.name = o.name;
    }
  }
  if (g.edges.empty() || g.edges.size() > 60) return std::nullopt;
  return g;
}

// The edges A-B and C-A give the order A, B, C. A node without an edge cannot appear, as nodes are
// known only from edges.
std::vector<std::string> nodes_of(const std::vector<GraphEdge>& edges) {
  std::vector<std::string> nodes;
  for (const GraphEdge& e : edges) {
    if (!contains(nodes, e.from)) nodes.push_back(e.from);
    if (!contains(nodes, e.to)) nodes.push_back(e.to);
  }
  return nodes;
}

using Points = std::vector<std::pair<double, double>>;

// The last matrix input whose rows give every node (named by row number) a point.
std::optional<Points> given_coordinates(const FigureContext& context, const std::vector<std::string>& nodes) {
  std::optional<Points> given;
  for (const auto& [name, value] : context.request_inputs) {
    const DeclaredInput* d = find_declared(context.declared, name);
    if (d == nullptr || d->type != "matrix" || d->spec == nullptr) continue;
    const CoerceResult coerced = coerce_input(*d->spec, value);
    const TypedValue* typed = std::get_if<TypedValue>(&coerced);
    if (typed == nullptr || typed->tag() != TypedValue::Tag::Matrix) continue;
    const auto& matrix = std::get<TypedValue::Matrix>(typed->v);
    // Two columns are needed, read as x and y.
    if (matrix.empty() || matrix.front().size() != 2) continue;
    Points points;
    for (const std::string& node : nodes) {
      const std::optional<std::size_t> r = row_number(node, matrix.size());
      // Stopping early leaves fewer points than nodes, and the size test below then rejects this
      // matrix. With 4 rows, the nodes "0", "1" and "4" fail at "4".
      if (!r || matrix[*r].size() != 2) break;
      points.emplace_back(matrix[*r][0], matrix[*r][1]);
    }
    // A later matrix that fits replaces an earlier one.
    if (points.size() == nodes.size()) given = std::move(points);
  }
  return given;
}

struct AnswerMarks {
  std::vector<std::string> answer_nodes;
  // The output's name and one text per node.
  std::optional<std::pair<std::string, std::vector<std::string>>> per_node;
};

// A list output that names nodes marks them; one with a number per node is
// written under the nodes; a single node in an output named like a choice marks it.
AnswerMarks answer_marks(const FigureContext& context, const std::vector<std::string>& nodes) {
  const std::size_t n = nodes.size();
  AnswerMarks marks;
  for (const ComputedOutput& o : context.computed) {
    if (o.value.is_array() && !o.value.items().empty() && o.value.items().size() <= 64) {
      const auto& items = o.value.items();
      std::vector<std::optional<std::string>> texts;
      for (const JsonValue& item : items) {
        // Numbers are compared with node names through their integer text; a fraction gives none,
        // so its list cannot count as naming nodes.
        texts.push_back(item.is_string() ? std::optional<std::string>(item.as_string()) : integer_text(item));
      }
      const bool all_named = std::all_of(texts.begin(), texts.end(), [&](const auto& t) { return t && contains(nodes, *t); });
      const bool all_numbers =
          std::all_of(items.begin(), items.end(), [](const JsonValue& v) { return json_finite(v).has_value(); });
      // For nodes 0, 1, 2 the list 0.5, 1.2, 3 becomes the values under the nodes. The list 2, 0,
      // 1 has one number per node too, but each is a node name, as in a visiting order, so it is
      // neither written nor marked. Only the first list of values is kept.
      if (items.size() == n && !marks.per_node && all_numbers) {
        if (!all_named) {
          std::vector<std::string> entries;
          for (const JsonValue& item : items) entries.push_back(format_g(*json_finite(item), 3));
          marks.per_node.emplace(o.name, std::move(entries));
        }
      } else if (all_named && items.size() < n) {
        for (const auto& t : texts) {
          if (!contains(marks.answer_nodes, *t)) marks.answer_nodes.push_back(*t);
        }
      }
      continue;
    }
    // Empty arrays and those of more than 64 items arrive here too; they leave the text unset and
    // are skipped.
    std::optional<std::string> text;
    if (o.value.is_string()) {
      text = o.value.as_string();
    } else if (!o.value.is_array()) {
      text = integer_text(o.value);
    }
    if (!text || !contains(nodes, *text)) continue;
    // An integer result can equal a node name by chance, say a distance of 3 in a graph with a
    // node 3, so the output's name must contain one of these words as well.
    for (std::string_view word : {"best", "most", "node", "nearest", "farthest"}) {
      if (o.name.find(word) != std::string::npos) {
        marks.answer_nodes.push_back(*text);
        // Without this, a name such as "best_node" would add its node twice.
        break;
      }
    }
  }
  return marks;
}

std::vector<std::string> input_tokens(const std::string& type, const std::string& text) {
  std::vector<std::string> tokens;
  if (type == "text" || type == "integer" || type == "vector") {
    std::size_t start = 0;
    // The index runs one past the last character so that the end of the text closes the last
    // piece. "A, C;D" gives A, C and D; the empty piece between the comma and the space is
    // dropped.
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == ',' || text[i] == ';' || text[i] == ' ') {
        const std::string_view piece = trim_white_space(std::string_view(text).substr(start, i - start));
        if (!piece.empty()) tokens.emplace_back(piece);
        start = i + 1;
      }
    }
  } else if (type == "number") {
    const std::string_view piece = trim_white_space(text);
    if (!piece.empty()) tokens.emplace_back(piece);
  }
  // Other types give no tokens, and the caller skips inputs without tokens.
  return tokens;
}

// Nodes that the other inputs name (fewer than all of them).
std::vector<std::string> input_nodes_of(const FigureContext& context, const std::string& graph_name,
                                        const std::vector<std::string>& nodes) {
  std::vector<std::string> input_nodes;
  for (const auto& [name, value] : context.request_inputs) {
    if (name == graph_name) continue;
    const DeclaredInput* d = find_declared(context.declared, name);
    if (d == nullptr) continue;
    const std::vector<std::string> tokens = input_tokens(d->type, input_value_text(value).value_or(""));
    if (tokens.empty() || tokens.size() >= nodes.size()) continue;
    // One token that is not a node rules out the whole input, so a text such as "start at A" rings
    // nothing unless its other words are nodes too.
    if (!std::all_of(tokens.begin(), tokens.end(), [&](const std::string& t) { return contains(nodes, t); })) continue;
    for (const std::string& t : tokens) {
      if (!contains(input_nodes, t)) input_nodes.push_back(t);
    }
  }
  return input_nodes;
}

// Given coordinates in a window of equal units on both axes.
Points positions_at(const Points& given) {
  double minx = INFINITY, maxx = -INFINITY, miny = INFINITY, maxy = -INFINITY;
  for (const auto& [x, y] : given) {
    if (!std::isnan(x)) minx = std::min(minx, x), maxx = std::max(maxx, x);
    if (!std::isnan(y)) miny = std::min(miny, y), maxy = std::max(maxy, y);
  }
  // The larger extent of the two axes. The tiny floor keeps it positive when the points coincide.
  double span = 1e-300;
  if (maxx - minx > span) span = maxx - minx;
  if (maxy - miny > span) span = maxy - miny;
  const double cx = (minx + maxx) / 2, cy = (miny + maxy) / 2;
  // The plot area is 408 wide and 234 high, so the horizontal range is longer by that ratio and
  // one unit has the same length on both axes. With a span of 10 the ranges are about 20.2 and
  // 11.6 units, both about 20.2 pixels per unit. Using 0.58 rather than 0.5 leaves a margin around
  // the outermost points.
  const double h = 0.58 * span * 408 / 234;
  double xlo = cx - h, xhi = cx + h, ylo = cy - 0.58 * span, yhi = cy + 0.58 * span;
  // When all points lie at (5, 5), adding the tiny span changes nothing and both bounds are 5;
  // they are then opened to 4.5 and 5.5.
  auto widen = [](double& lo, double& hi) {
    if (lo < hi && std::isfinite(hi - lo)) return;
    const double pad = lo == 0 ? 1 : 0.1 * std::fabs(lo);
    lo -= pad;
    hi += pad;
  };
  widen(xlo, xhi);
  widen(ylo, yhi);
  Points positions;
  for (const auto& [x, y] : given) {
    // SVG's y grows downwards, so it is subtracted from the bottom edge at 278 and larger values
    // stand higher.
    positions.emplace_back(96 + 408 * (x - xlo) / (xhi - xlo), 278 - 234 * (y - ylo) / (yhi - ylo));
  }
  return positions;
}

// Node 0 at the top, the others clockwise.
Points positions_on_ellipse(std::size_t n) {
  Points positions;
  for (std::size_t i = 0; i < n; ++i) {
    // The quarter turn taken off puts node 0 at (300, 56). With 4 nodes, node 1 is at (436.25,
    // 165) on the right and node 2 at (300, 274) at the bottom.
    const double a = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n) - std::numbers::pi / 2;
    positions.emplace_back(300 + 136.25 * std::cos(a), 165 + 109 * std::sin(a));
  }
  return positions;
}

// Everything the body draws, placed.
struct Layout {
  // The references are to locals of figure_network, which must outlive the layout. It is filled by
  // position there, so the order of the fields matters.
  const Graph& graph;
  const std::vector<std::string>& nodes;
  const AnswerMarks& marks;
  const std::vector<std::string>& input_nodes;
  Points positions;
  double r = 0;
  // The first two are indexed by node, the last by edge.
  std::vector<bool> name_shown, value_shown, weight_shown;

  // The node must be in the list, or the index would run past the positions. Edge ends always are,
  // since nodes_of collected the list from the same edges.
  const std::pair<double, double>& position(const std::string& node) const {
    return positions[static_cast<std::size_t>(std::find(nodes.begin(), nodes.end(), node) - nodes.begin())];
  }
};

// Texts that would cover one another are left out: the node names first,
// then the values under the nodes, then the weights.
void place_texts(Layout& l) {
  const std::size_t n = l.nodes.size();
  const std::vector<GraphEdge>& edges = l.graph.edges;
  WrittenTexts placed;
  l.name_shown.assign(n, false);
  l.value_shown.assign(n, false);
  l.weight_shown.assign(edges.size(), false);
  for (std::size_t i = 0; i < n; ++i) {
    // The shortened text and the offset must stay the same as in draw_nodes, or the space claimed
    // is not the space written on.
    l.name_shown[i] = placed.claim(centred_text_box(shorten_text(l.nodes[i], 4), TextFace::SansBold, 13,
                                                    l.positions[i].first, l.positions[i].second + 4.5));
  }
  // A node drawn after a value or a weight would hide it.
  for (const auto& [x, y] : l.positions) placed.block({x - l.r, x + l.r, y - l.r, y + l.r});
  // Without values the condition fails at once and the flags stay false.
  for (std::size_t i = 0; i < n && l.marks.per_node; ++i) {
    l.value_shown[i] = placed.claim(centred_text_box(l.marks.per_node->second[i], TextFace::Mono, 13,
                                                     l.positions[i].first, l.positions[i].second + l.r + 15));
  }
  // Beyond 30 edges no weights are written. An edge from (100, 100) to (200, 140) has its weight
  // centred at (154, 116), slightly right of and above its middle; draw_edges repeats this sum.
  for (std::size_t k = 0; k < edges.size() && edges.size() <= 30; ++k) {
    if (!edges[k].weight) continue;
    const auto [x1, y1] = l.position(edges[k].from);
    const auto [x2, y2] = l.position(edges[k].to);
    l.weight_shown[k] = placed.claim(centred_text_box(format_g(*edges[k].weight, 4), TextFace::Mono, 13,
                                                      (x1 + x2) / 2 + 4, (y1 + y2) / 2 - 4));
  }
}

// The edges, then the weights that fit (over their halos, after every edge:
// no later edge runs through one); tells whether any weight was written.
bool draw_edges(std::string& out, const Layout& l) {
  bool weights = false;
  std::string weight_texts;
  for (std::size_t k = 0; k < l.graph.edges.size(); ++k) {
    const GraphEdge& e = l.graph.edges[k];
    const auto [x1, y1] = l.position(e.from);
    const auto [x2, y2] = l.position(e.to);
    out += "<line class=\"dwemp-k\"";
    put_attr1(out, "x1", x1);
    put_attr1(out, "y1", y1);
    put_attr1(out, "x2", x2);
    put_attr1(out, "y2", y2);
    out += "/>";
    // The flag is set only for an edge that has a weight, so reading the weight below is valid.
    if (l.weight_shown[k]) {
      weights = true;
      weight_texts += "<text class=\"dwemp-vt\"";
      put_attr1(weight_texts, "x", (x1 + x2) / 2 + 4);
      put_attr1(weight_texts, "y", (y1 + y2) / 2 - 4);
      weight_texts += " text-anchor=\"middle\">" + xml_escape(format_g(*e.weight, 4)) + "</text>";
    }
  }
  out += weight_texts;
  return weights;
}

void draw_nodes(std::string& out, const Layout& l) {
  const std::size_t n = l.nodes.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto [x, y] = l.positions[i];
    // The ring is drawn before its node and is 5 wider in radius, 18 around 13, so it shows
    // outside the circle.
    if (contains(l.input_nodes, l.nodes[i])) {
      out += "<circle class=\"dwemp-k\"";
      put_attr1(out, "cx", x);
      put_attr1(out, "cy", y);
      put_attr1(out, "r", l.r + 5);
      out += "/>";
    }
    out += "<circle";
    put_attr(out, "class", contains(l.marks.answer_nodes, l.nodes[i]) ? "dwemp-d" : "dwemp-d4");
    put_attr1(out, "cx", x);
    put_attr1(out, "cy", y);
    // These radii repeat the choice made for the layout in figure_network, and the two must change
    // together: text placement and rings use the layout's value.
    put_attr(out, "r", n <= 16 ? "13" : "9");
    out += "/>";
    if (l.name_shown[i]) {
      out += "<text class=\"dwemp-nt\"";
      put_attr1(out, "x", x);
      put_attr1(out, "y", y + 4.5);
      // Shortened before escaping, so the cut cannot fall inside an entity such as &amp;.
      out += " text-anchor=\"middle\">" + xml_escape(shorten_text(l.nodes[i], 4)) + "</text>";
    }
    if (l.value_shown[i]) {
      out += "<text class=\"dwemp-vt\"";
      put_attr1(out, "x", x);
      put_attr1(out, "y", y + l.r + 15);
      // A shown value implies that the values exist, as place_texts sets the flag only with them.
      out += " text-anchor=\"middle\">" + xml_escape(l.marks.per_node->second[i]) + "</text>";
    }
  }
}

}  // namespace

std::optional<FigureDraft> figure_network(const FigureContext& context) {
  const std::optional<Graph> graph = read_edges(context);
  if (!graph) return std::nullopt;
  const std::vector<GraphEdge>& edges = graph->edges;
  const std::vector<std::string> nodes = nodes_of(edges);
  if (nodes.size() > 32) return std::nullopt;
  const std::size_t n = nodes.size();
  const std::optional<Points> given = given_coordinates(context, nodes);
  const AnswerMarks marks = answer_marks(context, nodes);
  const std::vector<std::string> input_nodes = input_nodes_of(context, graph->name, nodes);

  // Above 16 nodes the circles shrink from 13 to 9. The empty flag lists are sized by place_texts,
  // which therefore has to run before either drawing function.
  Layout layout{*graph, nodes, marks, input_nodes, given ? positions_at(*given) : positions_on_ellipse(n),
                n <= 16 ? 13.0 : 9.0, {}, {}, {}};
  place_texts(layout);

  FigureDraft draft;
  std::string& out = draft.body;
  draw_marker_note(out, context.answer_note);
  // Edges go out before nodes, so the circles are painted over the line ends. The result tells
  // whether a weight was really written, and the description mentions weights only then.
  const bool weights = draw_edges(out, layout);
  draw_nodes(out, layout);

  const std::vector<std::string>& answer_nodes = marks.answer_nodes;
  draft.title = graph->from_input ? "The network of " + graph->name + " (" + std::to_string(n) + " nodes, " +
                                        std::to_string(edges.size()) + " edges)"
                                  : "The computed " + graph->name + " as a graph";
  draft.desc = "The " + std::to_string(edges.size()) + " edges as given" + (weights ? " (weights written on them)" : "") +
               ", drawn " + (given ? "at the given coordinates" : "with the nodes on a circle") + ".";
  if (!answer_nodes.empty()) draft.desc += " Filled: nodes named by the answer (" + join(answer_nodes, ", ") + ").";
  if (!input_nodes.empty()) draft.desc += " Ringed: nodes named in the inputs (" + join(input_nodes, ", ") + ").";
  if (marks.per_node) draft.desc += " Under each node: its " + marks.per_node->first + ".";
  return draft;
}

}  // namespace dwem
