// Reading formula trees from their JSON form (see math_node.h).
#include "math/math_node.h"

#include <cmath>
#include <string_view>

namespace qelmor::math {

using dwem::JsonValue;

// Indexes the table by the enum's value, so the entries must stand in the order MathKind declares
// them: SubSup has the value 13 and finds "^_" at index 13. A kind added or moved in the enum
// needs the same change here.
const char* kind_text(MathKind kind) {
  static const char* const kTexts[] = {"i", "n", "o", "p", "r", "k", "t", "s", "g",
                                       "f", "q", "_", "^", "^_", "a", "d", "L", "m"};
  return kTexts[static_cast<int>(kind)];
}

MathNode make_text_node(MathKind kind, std::string text) {
  MathNode n;
  n.kind = kind;
  n.text = std::move(text);
  return n;
}

MathNode make_group_node(std::vector<MathNode> nodes) {
  MathNode n;
  n.kind = MathKind::Group;
  n.parts = std::move(nodes);
  return n;
}

// Takes the width as given; the finite check applies only to spaces read from JSON.
MathNode make_space_node(double em) {
  MathNode n;
  n.kind = MathKind::Space;
  n.em = em;
  return n;
}

namespace {

struct KindName {
  std::string_view text;
  MathKind kind;
};
// Searched by text, so the order here is free, but each pair must agree with kind_text for a kind
// to read back as it is written.
constexpr KindName kKinds[] = {
    {"i", MathKind::Ident},  {"n", MathKind::Number}, {"o", MathKind::Operator}, {"p", MathKind::Punct},
    {"r", MathKind::Roman},  {"k", MathKind::Bold},   {"t", MathKind::Prose},    {"s", MathKind::Space},
    {"g", MathKind::Group},  {"f", MathKind::Fraction}, {"q", MathKind::Radical}, {"_", MathKind::Sub},
    {"^", MathKind::Sup},    {"^_", MathKind::SubSup}, {"a", MathKind::Accent},  {"d", MathKind::Delimited},
    {"L", MathKind::LargeOp}, {"m", MathKind::Matrix},
};

// A fraction loses its rule only for a third argument that is the JSON integer
// 0: 0.0, false and "0" keep it.
bool is_integer_zero(const JsonValue& v) {
  if (!v.is_number()) return false;
  const std::string& t = v.number_text();
  // The spelling separates 0 from 0.0 and 0e0, which are equal as values.
  return t.find_first_of(".eE") == std::string::npos && v.number_value() == 0.0;
}

// Recursive descent over the JSON tree, filling nodes in place. Each false is passed straight up,
// so error_ keeps the first fault, and the node is then only partly filled and must not be used.
class Reader {
 public:
  // Reads `v` into `out`; false with error_ set at the first fault.
  bool read(const JsonValue& v, MathNode& out) {
    // The emptiness test has to come before the look at the first element.
    if (!v.is_array() || v.items().empty() || !v.items()[0].is_string()) {
      return fail("not a node: " + dwem::write_json(v));
    }
    const JsonValue::Array& a = v.items();
    const std::string& kind = a[0].as_string();
    // The kind sits at a[0], so argument i is a[i] and exists only when i <= n.
    const std::size_t n = a.size() - 1;  // arguments
    const KindName* k = nullptr;
    for (const KindName& e : kKinds) {
      if (e.text == kind) k = &e;
    }
    if (k == nullptr) return unknown(kind, n);
    out.kind = k->kind;
    switch (k->kind) {
      case MathKind::Ident:
      case MathKind::Number:
      case MathKind::Operator:
      case MathKind::Punct:
      case MathKind::Roman:
      case MathKind::Bold:
      case MathKind::Prose:
        if (n < 1 || !a[1].is_string()) return text_fault(kind);
        out.text = a[1].as_string();
        return true;
      case MathKind::Space: {
        const auto em = n >= 1 ? a[1].number_value() : std::nullopt;
        if (!em || !std::isfinite(*em)) return fail("s: em");
        out.em = *em;
        return true;
      }
      case MathKind::Group:
        if (n < 1 || !a[1].is_array()) return fail("g: row");
        return read_all(a[1].items(), out.parts);
      case MathKind::Sub:
      case MathKind::Sup:
        // sub() and sup() index the parts unchecked, so the count must be exact here.
        if (n != 2) return unknown(kind, n);
        return read_parts(a, 1, 3, out);
      case MathKind::SubSup:
        if (n != 3) return unknown(kind, n);
        return read_parts(a, 1, 4, out);
      case MathKind::Fraction:
        if (n < 2) return unknown(kind, n);
        // With ["f", x, y, 0], n is 3 and the rule goes; with two arguments a[3] is never touched
        // and the rule stays.
        out.bar = !(n >= 3 && is_integer_zero(a[3]));
        return read_parts(a, 1, 3, out);
      case MathKind::Radical:
        if (n < 1) return unknown(kind, n);
        // The end is exclusive: 3 reads body and index, 2 the body alone. index() tells the two
        // apart by the number of parts.
        return read_parts(a, 1, n >= 2 ? 3 : 2, out);
      case MathKind::LargeOp:
        if (n != 3) return unknown(kind, n);
        if (!a[1].is_string()) return text_fault(kind);
        out.text = a[1].as_string();
        // A null limit adds no part, so the flags are what locate the others: with only an upper
        // limit, upper() finds it at parts[0].
        out.has_lower = !a[2].is_null();
        out.has_upper = !a[3].is_null();
        if (out.has_lower && !read_part(a[2], out)) return false;
        return !out.has_upper || read_part(a[3], out);
      case MathKind::Accent:
        if (n != 2) return unknown(kind, n);
        if (!a[1].is_string()) return text_fault(kind);
        out.text = a[1].as_string();
        return read_parts(a, 2, 3, out);
      case MathKind::Delimited:
        if (n != 3) return unknown(kind, n);
        // Both fences are checked before the body, so a bad fence is reported ahead of a fault
        // inside it.
        if (!a[1].is_string() || !a[2].is_string()) return text_fault(kind);
        out.text = a[1].as_string();
        out.close = a[2].as_string();
        return read_parts(a, 3, 4, out);
      case MathKind::Matrix:
        return read_matrix(a, out);
    }
    // Each kind in the table returns from its case above.
    return unknown(kind, n);
  }

  std::string error_;

 private:
  bool fail(std::string e) {
    error_ = std::move(e);
    return false;
  }
  bool unknown(const std::string& kind, std::size_t n) {
    return fail("unknown node " + kind + " with " + std::to_string(n) + " arguments");
  }
  bool text_fault(const std::string& kind) { return fail(kind + ": text"); }

  bool read_part(const JsonValue& v, MathNode& out) {
    out.parts.emplace_back();
    // The reference stays valid through the recursion, which grows the new child's own parts and
    // not this vector.
    return read(v, out.parts.back());
  }
  bool read_parts(const JsonValue::Array& a, std::size_t from, std::size_t to, MathNode& out) {
    out.parts.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
      if (!read_part(a[i], out)) return false;
    }
    return true;
  }
  bool read_all(const JsonValue::Array& items, std::vector<MathNode>& out) {
    // Sized first so that each item is read into its own slot; an empty array gives an empty row
    // and no error.
    out.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!read(items[i], out[i])) return false;
    }
    return true;
  }

  // Rows are read before the fences, so a faulty cell is reported first. Rows may differ in
  // length, as nothing here compares them.
  bool read_matrix(const JsonValue::Array& a, MathNode& out) {
    const std::size_t n = a.size() - 1;
    if (n < 3) return unknown("m", n);
    if (!a[1].is_array()) return fail("m: rows");
    out.rows.resize(a[1].items().size());
    for (std::size_t r = 0; r < out.rows.size(); ++r) {
      const JsonValue& row = a[1].items()[r];
      if (!row.is_array()) return fail("m: row");
      if (!read_all(row.items(), out.rows[r])) return false;
    }
    if (!a[2].is_string() || !a[3].is_string()) return text_fault("m");
    out.text = a[2].as_string();
    out.close = a[3].as_string();
    // A missing alignment, or one that is not a string, falls back to "c" and is no fault.
    out.align = n >= 4 && a[4].is_string() ? a[4].as_string() : "c";
    return true;
  }
};

}  // namespace

MathRead read_math_node(const JsonValue& value) {
  Reader reader;
  MathNode node;
  if (!reader.read(value, node)) return MathRead::failure(std::move(reader.error_));
  return MathRead::success(std::move(node));
}

// Runs the full read and drops the tree, so its verdict cannot differ from that of read_math_node.
std::string validate_math_node(const JsonValue& value) {
  MathRead r = read_math_node(value);
  return r.ok() ? std::string() : r.error();
}

}  // namespace qelmor::math
