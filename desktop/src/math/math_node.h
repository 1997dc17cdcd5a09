// Formula trees: the typed form of the trees that the model document carries as
// JSON (arrays whose first element names the kind), and the reader that checks
// a JSON tree and turns it into one. Only a tree that reads is ever laid out, so
// the layout routines need not check arguments again.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "json/json.h"

namespace qelmor::math {

enum class MathKind : std::uint8_t {
  Ident,      // "i" identifier, italic
  Number,     // "n"
  Operator,   // "o" operator or relation
  Punct,      // "p" punctuation
  Roman,      // "r" upright text: brackets, function names, units, primes, words
  Bold,       // "k"
  Prose,      // "t" prose in the interface's face
  Space,      // "s" horizontal space in em
  Group,      // "g" a row of nodes
  Fraction,   // "f"
  Radical,    // "q"
  Sub,        // "_"
  Sup,        // "^"
  SubSup,     // "^_"
  Accent,     // "a"
  Delimited,  // "d" body between fences that grow with it
  LargeOp,    // "L" large operator with optional limits
  Matrix,     // "m"
};

// The kind as the JSON tree writes it ("i", "^_", ...).
const char* kind_text(MathKind kind);

struct MathNode {
  MathKind kind = MathKind::Group;
  // The text of a text kind; the accent's name; the large operator's text; the
  // opening fence of a delimited group or a matrix.
  std::string text;
  // The closing fence of a delimited group or a matrix.
  std::string close;
  // A matrix's alignment ("c" unless the tree gives a text).
  std::string align;
  double em = 0;     // a space's width in em
  bool bar = true;   // a fraction's rule
  // Parts in the tree's order. Group: its children. Fraction: numerator and
  // denominator. Radical: body, then the index when there is one. Scripts: base,
  // then the subscript and/or the superscript. Accent and delimited group: the
  // body. Large operator: the limits that are present, lower first.
  std::vector<MathNode> parts;
  bool has_lower = false, has_upper = false;  // large operator
  std::vector<std::vector<MathNode>> rows;    // matrix cells, row by row

  const MathNode* index() const { return kind == MathKind::Radical && parts.size() > 1 ? &parts[1] : nullptr; }
  const MathNode* sub() const { return kind == MathKind::Sub || kind == MathKind::SubSup ? &parts[1] : nullptr; }
  const MathNode* sup() const {
    return kind == MathKind::Sup ? &parts[1] : kind == MathKind::SubSup ? &parts[2] : nullptr;
  }
  const MathNode* lower() const { return has_lower ? &parts[0] : nullptr; }
  const MathNode* upper() const { return has_upper ? &parts[has_lower ? 1 : 0] : nullptr; }

  bool is_text_kind() const { return kind <= MathKind::Prose; }
};

// A text run node ("i", "n", "o", "p", "r", "k", "t").
MathNode make_text_node(MathKind kind, std::string text);
// The group ["g", nodes].
MathNode make_group_node(std::vector<MathNode> nodes);
// The space ["s", em].
MathNode make_space_node(double em);

// The reader's result: the tree, or the text of the first fault found.
class MathRead {
 public:
  static MathRead success(MathNode n) { return MathRead(std::move(n)); }
  static MathRead failure(std::string e) { return MathRead(Error{std::move(e)}); }
  bool ok() const { return r_.index() == 0; }
  const MathNode& node() const& { return std::get<0>(r_); }
  MathNode&& node() && { return std::get<0>(std::move(r_)); }
  const std::string& error() const { return std::get<1>(r_).text; }

 private:
  struct Error {
    std::string text;
  };
  explicit MathRead(MathNode n) : r_(std::in_place_index<0>, std::move(n)) {}
  explicit MathRead(Error e) : r_(std::in_place_index<1>, std::move(e)) {}
  std::variant<MathNode, Error> r_;
};

// Checks the whole JSON tree, depth first in argument order, and reads it. The
// first fault wins: "not a node: {json}", "{kind}: text",
// "unknown node {kind} with {n} arguments", "g: row", "s: em", "m: rows",
// "m: row". Arguments past those a kind reads are ignored.
MathRead read_math_node(const dwem::JsonValue& value);

// Only the check, for callers that keep the JSON: the error text, or empty.
std::string validate_math_node(const dwem::JsonValue& value);

}  // namespace qelmor::math
