// A small model whose answers have the shapes the physiology model never
// gives (packs/figure_shapes.json): truth values, logic formulas, genotypes,
// graphs, points, vectors, complex roots, lists, short texts, words and
// matrices. Its procedures are computed here. Shared by the figure tests and
// the figures fuzz target, which load the pack from their own paths.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/abort.h"
#include "coerce/coerce.h"
#include "figures/logic.h"
#include "py/value.h"
#include "pack/pack.h"

namespace dwem::shapes {

// The pointer leads into the caller's map, so it holds only as long as that entry does. Null means
// the symbol was not given, and the typed readers below pass that on.
inline const TypedValue* input(const InputMap& inputs, std::string_view symbol) {
  const auto found = inputs.find(symbol);
  return found == inputs.end() ? nullptr : &found->second;
}

// Reads a double or a 64-bit integer as a double; integers beyond 2^53 may be rounded. A missing
// symbol and a value of another type both give nullopt, so callers cannot tell the two apart.
inline std::optional<double> number(const InputMap& inputs, std::string_view symbol) {
  const TypedValue* t = input(inputs, symbol);
  if (t == nullptr) return std::nullopt;
  if (const double* d = std::get_if<double>(&t->v)) return *d;
  if (const std::int64_t* i = std::get_if<std::int64_t>(&t->v)) return static_cast<double>(*i);
  return std::nullopt;
}

inline const std::string* text(const InputMap& inputs, std::string_view symbol) {
  const TypedValue* t = input(inputs, symbol);
  return t == nullptr ? nullptr : std::get_if<std::string>(&t->v);
}

// As with text, null covers both a missing symbol and one holding another type.
inline const std::vector<double>* vector(const InputMap& inputs, std::string_view symbol) {
  const TypedValue* t = input(inputs, symbol);
  return t == nullptr ? nullptr : std::get_if<std::vector<double>>(&t->v);
}

inline JsonValue list(const std::vector<double>& xs) {
  JsonValue out = JsonValue::array();
  for (double x : xs) out.push_back(JsonValue::number(x));
  return out;
}

inline JsonValue complex_json(std::complex<double> z) {
  JsonValue out = JsonValue::object();
  out.add("re", JsonValue::number(z.real()));
  out.add("im", JsonValue::number(z.imag()));
  return out;
}

// A formula over constants (variables count as false): not, and, xor, or,
// implies and iff, loosest last, as the usual words and signs.
class FormulaValue {
 public:
  // Keeps a view, not a copy, so the text must outlive this object.
  explicit FormulaValue(std::string_view text) : text_(text) {}
  // The whole text must be used up: "a b" parses a, stops at b and gives nullopt. The cursor is
  // not reset, so an object evaluates its formula once.
  std::optional<bool> value() {
    const std::optional<bool> v = iff();
    skip();
    if (!v || at_ < text_.size()) return std::nullopt;
    return v;
  }

 private:
  void skip() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  // Tries the forms in order at the cursor, after skipping blanks, and moves past the first that
  // matches. If none does, only the blanks have been consumed, so a caller can go on to try other
  // forms.
  bool take(std::initializer_list<std::string_view> forms) {
    skip();
    for (std::string_view f : forms) {
      if (text_.substr(at_, f.size()) != f) continue;
      // A form that starts with a letter must end at a word boundary, so "nothing" is read as a
      // name and not as "not" followed by "hing". Signs and digits need no boundary.
      const bool word = std::isalpha(static_cast<unsigned char>(f.front()));
      const std::size_t end = at_ + f.size();
      if (word && end < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[end])) || text_[end] == '_')) {
        continue;
      }
      at_ = end;
      return true;
    }
    return false;
  }
  std::optional<bool> atom() {
    // The count goes up on each call and never down, so it bounds all operands, negations and
    // parentheses in one formula as well as the recursion depth. Past 200 the formula is refused.
    if (++depth_ > 200) return std::nullopt;
    skip();
    // Recurses into atom, not into a looser level, so "not a and b" means (not a) and b.
    if (take({"not", "!", "~", "\xC2\xAC"})) {
      const auto v = atom();
      return v ? std::optional<bool>(!*v) : std::nullopt;
    }
    // Parentheses restart at the loosest level, so any operator may stand inside them.
    if (take({"("})) {
      const auto v = iff();
      if (!take({")"})) return std::nullopt;
      return v;
    }
    if (take({"1", "true", "True", "TRUE", "t"})) return true;
    if (take({"0", "false", "False", "FALSE", "f"})) return false;
    // Any other run of letters, digits and underscores is a variable and counts as false: "a or
    // not b" gives false or true, which is true. An empty run means an operand is missing, and the
    // formula fails.
    const std::size_t start = at_;
    while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_')) ++at_;
    if (at_ == start) return std::nullopt;
    return false;
  }
  // Each binary level parses the next tighter level for its operands, which is what sets the
  // precedence. The right side is parsed before the values are combined, so its text is consumed
  // even when the left side already decides the result. A failed operand empties v, which ends the
  // loop and fails the formula.
  std::optional<bool> conj() {
    auto v = atom();
    while (v && take({"and", "&"})) {
      const auto r = atom();
      v = r ? std::optional<bool>(*v && *r) : std::nullopt;
    }
    return v;
  }
  std::optional<bool> exclusive() {
    auto v = conj();
    while (v && take({"xor", "^"})) {
      const auto r = conj();
      v = r ? std::optional<bool>(*v != *r) : std::nullopt;
    }
    return v;
  }
  // Looser than xor: "1 or 1 xor 1" is 1 or (1 xor 1), which is true, while grouping from the left
  // would give false.
  std::optional<bool> disj() {
    auto v = exclusive();
    while (v && take({"or", "|"})) {
      const auto r = exclusive();
      v = r ? std::optional<bool>(*v || *r) : std::nullopt;
    }
    return v;
  }
  // Recursing on the right side makes this group from the right: "0 -> 1 -> 0" is 0 -> (1 -> 0),
  // which is true, where left grouping would give false.
  std::optional<bool> implies() {
    auto v = disj();
    if (v && take({"->", "=>", "implies"})) {
      const auto r = implies();
      v = r ? std::optional<bool>(!*v || *r) : std::nullopt;
    }
    return v;
  }
  std::optional<bool> iff() {
    auto v = implies();
    while (v && take({"<->", "<=>", "iff"})) {
      const auto r = implies();
      v = r ? std::optional<bool>(*v == *r) : std::nullopt;
    }
    return v;
  }
  std::string_view text_;
  std::size_t at_ = 0;
  int depth_ = 0;
};

inline bool genotype(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

// Picks the procedure by key. Bad input comes back as ProcedureRejected with a short reason, and a
// key that matches no branch falls through to ProcedureNoAnswer. Work is counted before anything
// is computed.
inline ProcedureOutcome dispatch(std::string_view key, const InputMap& inputs) {
  if (!count_work().ok()) return ProcedureRejected{"work limit"};
  if (key == "fs_assign") {
    const std::string* rule = text(inputs, "rule");
    const auto assignments = rule ? read_assignment_list(*rule) : std::nullopt;
    if (!assignments) return ProcedureRejected{"rule: write switches as a = 1, b = 0"};
    double score = 0;
    for (std::size_t k = 0; k < assignments->size(); ++k) {
      const Assignment& a = (*assignments)[k];
      std::string v = rule->substr(a.value_start, a.value_end - a.value_start);
      for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Each switch that is on adds its 1-based place in the list, so "a = 1, b = 0, c = true"
      // scores 1 + 3 = 4.
      if (v == "1" || v == "t" || v == "true") score += static_cast<double>(k + 1);
    }
    return ProcedureSolved{{{"score", JsonValue::number(score)}}, 0.0};
  }
  if (key == "fs_formula") {
    bool holds = true;
    for (std::string_view symbol : {"f", "g"}) {
      const std::string* f = text(inputs, symbol);
      // Either formula may be left out; holds is the conjunction of those given, and stays true if
      // there are none.
      if (f == nullptr) continue;
      if (f->size() > 400) return ProcedureRejected{"too long"};
      const TypedValue* strict = input(inputs, "strict");
      // Under strict, a 0 or 1 anywhere in the text rejects it, even inside a name such as x1.
      if (strict != nullptr && *strict == TypedValue::boolean(true) && f->find_first_of("01") != std::string::npos) {
        return ProcedureRejected{std::string(symbol) + ": write true and false, not digits"};
      }
      const std::optional<bool> v = FormulaValue(*f).value();
      if (!v) return ProcedureRejected{std::string(symbol) + ": not a formula"};
      holds = holds && *v;
    }
    // The witness is fixed and does not depend on the formulas; it mixes a boolean with an
    // integer.
    JsonValue witness = JsonValue::object();
    witness.add("a", JsonValue::boolean(true));
    witness.add("b", JsonValue::integer(0));
    return ProcedureSolved{{{"holds", JsonValue::boolean(holds)}, {"witness", std::move(witness)}}, 0.0};
  }
  if (key == "fs_genes") {
    const std::string* p = text(inputs, "p");
    const std::string* q = text(inputs, "q");
    if (p == nullptr || q == nullptr || !genotype(*p) || !genotype(*q)) return ProcedureRejected{"not a genotype"};
    // Capitals weigh 1 in p and 2.5 in q, so the two inputs are not interchangeable: p "Aa" with q
    // "BB" scores 1 + 5 = 6.
    double score = 0;
    for (char c : *p) score += std::isupper(static_cast<unsigned char>(c)) ? 1 : 0;
    for (char c : *q) score += std::isupper(static_cast<unsigned char>(c)) ? 2.5 : 0;
    return ProcedureSolved{{{"score", JsonValue::number(score)}}, 0.0};
  }
  if (key == "fs_graph") {
    const TypedValue* g = input(inputs, "g");
    const auto* edges = g ? std::get_if<std::vector<Edge>>(&g->v) : nullptr;
    if (edges == nullptr || edges->empty()) return ProcedureRejected{"no edges"};
    std::vector<std::string> nodes;
    std::vector<double> degree;
    double total = 0;
    // Finds a node or appends it, growing nodes and degree together so that one index serves both.
    // Nodes are thus numbered by first appearance.
    auto index = [&](const std::string& n) {
      auto it = std::find(nodes.begin(), nodes.end(), n);
      if (it != nodes.end()) return static_cast<std::size_t>(it - nodes.begin());
      nodes.push_back(n);
      degree.push_back(0);
      return nodes.size() - 1;
    };
    const std::string* start = text(inputs, "start");
    std::optional<std::pair<double, std::string>> nearest;
    for (const Edge& e : *edges) {
      // Degree counts edge ends and ignores weights; a loop from a node to itself adds 2.
      degree[index(e.u)] += 1;
      degree[index(e.v)] += 1;
      const double w = e.weight.value_or(1);
      total += w;
      // The strict comparison keeps the earlier edge when weights tie. The neighbour is the edge's
      // other end, whichever side start is on.
      if (start != nullptr && (e.u == *start || e.v == *start) && (!nearest || w < nearest->first)) {
        nearest.emplace(w, e.u == *start ? e.v : e.u);
      }
    }
    JsonValue adjacency = JsonValue::array();
    // Runs after every node is known, so index adds none here and each row has its final width. An
    // edge is entered only from u to v, and repeated edges add up: a-b of weight 2 and b-c without
    // a weight give rows 0 2 0, 0 0 1 and 0 0 0.
    for (std::size_t r = 0; r < nodes.size(); ++r) {
      std::vector<double> row(nodes.size(), 0.0);
      for (const Edge& e : *edges) {
        if (e.u == nodes[r]) row[index(e.v)] += e.weight.value_or(1);
      }
      adjacency.push_back(list(row));
    }
    std::vector<ProcedureOutput> out{
        {"total", JsonValue::number(total)}, {"degree", list(degree)}, {"adjacency", std::move(adjacency)}};
    // Present only if start was given and touches an edge.
    if (nearest) out.push_back({"nearest", JsonValue::string(nearest->second)});
    return ProcedureSolved{std::move(out), 0.0};
  }
  if (key == "fs_points") {
    const TypedValue* xt = input(inputs, "X");
    const auto* rows = xt ? std::get_if<TypedValue::Matrix>(&xt->v) : nullptr;
    const std::vector<double>* w = vector(inputs, "w");
    const std::optional<double> b = number(inputs, "b");
    if (rows == nullptr || w == nullptr || w->size() != 2 || !b || rows->front().size() != 2) {
      return ProcedureRejected{"X: two columns; w: two entries"};
    }
    const double norm = std::hypot((*w)[0], (*w)[1]);
    double margin = INFINITY, cx = 0, cy = 0;
    JsonValue side = JsonValue::array();
    for (const auto& row : *rows) {
      // The sign of s tells the side of the line, and |s| / norm the distance. With w = (3, 4), b
      // = -5 and the point (3, 4), s is 20 and the distance 4. A zero w has no line, so the margin
      // is set to 0 instead of dividing by zero.
      const double s = (*w)[0] * row[0] + (*w)[1] * row[1] + *b;
      margin = std::min(margin, norm > 0 ? std::fabs(s) / norm : 0.0);
      // A point exactly on the line counts as above.
      side.push_back(JsonValue::string(s >= 0 ? "above" : "below"));
      cx += row[0];
      cy += row[1];
    }
    const double n = static_cast<double>(rows->size());
    // A list holding one point, so the centre has the shape of a one-row matrix.
    JsonValue centre = JsonValue::array();
    centre.push_back(list({cx / n, cy / n}));
    return ProcedureSolved{{{"margin", JsonValue::number(margin)}, {"side", std::move(side)}, {"centre", std::move(centre)}},
                           0.0};
  }
  if (key == "fs_vectors") {
    const std::vector<double>* u = vector(inputs, "u");
    const std::vector<double>* v = vector(inputs, "v");
    if (u == nullptr || v == nullptr || u->size() != 2 || v->size() != 2) return ProcedureRejected{"two entries each"};
    return ProcedureSolved{{{"dot", JsonValue::number((*u)[0] * (*v)[0] + (*u)[1] * (*v)[1])},
                            {"sum", list({(*u)[0] + (*v)[0], (*u)[1] + (*v)[1]})},
                            {"diff", list({(*u)[0] - (*v)[0], (*u)[1] - (*v)[1]})}},
                           0.0};
  }
  if (key == "fs_roots") {
    // A missing coefficient counts as 0, so leaving out a is rejected below.
    const double a = number(inputs, "a").value_or(0), b = number(inputs, "b").value_or(0),
                 c = number(inputs, "c").value_or(0);
    if (a == 0) return ProcedureRejected{"a must not be 0"};
    // The complex square root takes a negative discriminant, where the real one would give NaN.
    // For a = 1, b = 2, c = 5 it is -16, the root is 4i, the answers are -1 + 2i and -1 - 2i, and
    // the radius is about 2.236.
    const std::complex<double> root = std::sqrt(std::complex<double>(b * b - 4 * a * c, 0));
    const std::complex<double> r1 = (-b + root) / (2 * a), r2 = (-b - root) / (2 * a);
    return ProcedureSolved{{{"radius", JsonValue::number(std::max(std::abs(r1), std::abs(r2)))},
                            {"r1", complex_json(r1)},
                            {"r2", complex_json(r2)}},
                           0.0};
  }
  if (key == "fs_pairs" || key == "fs_series") {
    const double n = number(inputs, "n").value_or(0);
    // Written as a negated range so that NaN is rejected too. A missing n reads as 0 and fails
    // here; a fraction is cut off later, so 2.7 gives two entries.
    if (!(n >= 2 && n <= 400)) return ProcedureRejected{"n: 2 to 400"};
    std::vector<double> first, second, third;
    JsonValue names = JsonValue::array();
    if (key == "fs_pairs") {
      const double x = number(inputs, "x").value_or(1);
      for (int k = 0; k < static_cast<int>(n); ++k) {
        first.push_back(k);
        second.push_back(x * k + 0.5);
        third.push_back(std::exp(-0.3 * k) * 2.25);
      }
      return ProcedureSolved{{{"t", list(first)}, {"c", list(second)}, {"d", list(third)}}, 0.0};
    }
    const double k = number(inputs, "k").value_or(1);
    for (int i = 0; i < static_cast<int>(n); ++i) {
      // The two flows cycle with periods 4 and 3, so the pair repeats every 12 entries. With k =
      // 1, flow_a runs 1.5, 2.5, 3.5, 4.5, 1.5 and flow_b 2.5, 3.5, 4.5, 2.5.
      first.push_back(k * (i % 4) + 1.5);
      second.push_back(k * (i % 3) + 2.5);
      names.push_back(JsonValue::string("entry number " + std::to_string(i + 1)));
    }
    return ProcedureSolved{{{"flow_a", list(first)}, {"flow_b", list(second)}, {"names", std::move(names)}}, 0.0};
  }
  if (key == "fs_zone") {
    const double s = number(inputs, "x").value_or(0) + number(inputs, "y").value_or(0);
    if (!std::isfinite(s) || s < -10) return ProcedureRejected{"out of range"};
    // Giving levels switches from the three named zones to numbered ones. With five levels, s = 4
    // gives z2, s = 20 is held at z4, and a negative s at z0. The inner max keeps the upper bound
    // from falling below 0, as std::clamp requires.
    if (const std::optional<double> levels = number(inputs, "levels")) {
      // Finer zones, 1.5 apart: z0, z1, ... up to the given count.
      const double level = std::clamp(std::floor(s / 1.5), 0.0, std::max(*levels - 1, 0.0));
      return ProcedureSolved{{{"zone", JsonValue::string("z" + std::to_string(static_cast<int>(level)))}}, 0.0};
    }
    // The bounds belong to the upper zone: 3 is mid and 6 is high.
    return ProcedureSolved{{{"zone", JsonValue::string(s < 3 ? "low" : s < 6 ? "mid" : "high")}}, 0.0};
  }
  if (key == "fs_words") {
    double score = 0;
    for (std::string_view symbol : {"word", "other"}) {
      const std::string* w = text(inputs, symbol);
      if (w == nullptr) continue;
      if (w->empty()) return ProcedureRejected{"empty word"};
      for (std::size_t i = 0; i < w->size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>((*w)[i])));
        // Letters score 1 to 26 whatever their case, at half weight in other; "cab" as word gives
        // 3 + 1 + 2 = 6. Other characters add nothing.
        if (c >= 'a' && c <= 'z') score += (c - 'a' + 1) * (symbol == "word" ? 1.0 : 0.5);
      }
    }
    return ProcedureSolved{{{"score", JsonValue::number(score)}}, 0.0};
  }
  if (key == "fs_matrix") {
    const double s = number(inputs, "s").value_or(1);
    JsonValue edges = JsonValue::array(), rates = JsonValue::array();
    // Builds a 3 by 3 matrix of identical rows and a 3 by 4 one that changes by row and has
    // negative entries for nonzero s. With s = 2, row r = 1 of rates is 0, 1, -2, 4.
    for (int r = 0; r < 3; ++r) {
      edges.push_back(list({0, s, 2 * s}));
      rates.push_back(list({s * (r - 1), s * r * 0.5, -s, s * (3 - r)}));
    }
    return ProcedureSolved{{{"edge_weights", std::move(edges)}, {"rates", std::move(rates)}}, 0.0};
  }
  return ProcedureNoAnswer{};
}

// The model, loaded from the pack at `path` with this file's procedures.
inline ModelData load_model(const std::string& path) {
  // Binary mode passes the bytes on without newline translation. A file that does not open raises
  // no error here; load_pack simply gets no text.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream pack;
  pack << in.rdbuf();
  Result<ModelData> loaded = load_pack(pack.str());
  if (!loaded.ok()) abort_computation("the figure shapes pack does not load: " + loaded.error().message());
  ModelData model = std::move(loaded).value();
  // Set after loading, because the pack text cannot carry a function pointer.
  model.native = &dispatch;
  return model;
}

#ifdef DWEM_TEST_DATA
// The pack is read on the first call only, and later calls return the same object. Initialising a
// local static is thread-safe in C++.
inline const ModelData& test_model() {
  static const ModelData model = load_model(std::string(DWEM_TEST_DATA) + "/packs/figure_shapes.json");
  return model;
}
#endif

}  // namespace dwem::shapes
