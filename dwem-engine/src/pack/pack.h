// The model data pack read into ModelData: one subject model's identity, its
// quantity kinds, its procedure and formula capabilities with their declared
// inputs, outputs, conditions and equations, its phrase labels, and the two
// blocks the question reader interprets itself (documented questions and
// phrase tables), kept as JSON. Built once per process and then only read,
// from any thread, without a lock: nothing in here changes after loading
// except the native slot, which the model's registration fills once.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/abort.h"
#include "expr/expr.h"
#include "json/json.h"
#include "base/error.h"
#include "base/same_text.h"
#include "units/units.h"

namespace dwem {

// A unit text and what parse_unit reads it as.
struct UnitReading {
  std::string text;
  ParsedUnit unit;
};

// A quantity kind. (Named QuantityKind because `Kind` is the runtime's value kind tag.)
struct QuantityKind {
  std::string name;        // snake_case: "pressure", "temperature_difference"
  std::string unit;        // SI unit text: "m/s^2", "J/(mol*K)", "1" for a pure number
  Dimension dim;           // 8 rational exponents, mass ... angle
  bool difference = false; // takes a unit's scale but never its offset
};

// A numeric bound of an input, with its text as written for messages ("-3", "0.5", "1e-05").
struct InputBound {
  double value = 0.0;
  std::string text;
};

struct InputSpec {
  std::string symbol;  // "PaCO2"
  std::string kind;    // a kind name, or "number" ("integer": a plain number that must be whole)
  std::string meaning;
  std::string type;    // "" or "number", "integer", "choice", "vector", "matrix", "boolean", "text", "edges"
  bool required = true;
  std::vector<std::string> choices;
  std::optional<InputBound> min;
  std::optional<InputBound> max;
  std::optional<std::uint64_t> min_length;
  std::optional<std::uint64_t> max_length;
  // Found by load_pack, so that requests need not look them up for every
  // input: the position of `kind` in the model's kinds, a hint that
  // KindTable::find checks by name (kNoPosition when the kind is missing), and
  // the kind's unit text with its reading, when it reads.
  std::size_t kind_position = kNoPosition;
  std::optional<UnitReading> kind_unit;

  static constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);
};

struct OutputSpec {
  std::string symbol;
  std::string kind;
  std::string meaning;
  std::optional<ExprNode> expr;  // computes the output of a capability that is not native
};

// A precondition: the sign of `diff` compared with zero by `op`.
// How a condition's difference compares with zero.
enum class ConditionOp : unsigned char { Greater, Less, GreaterOrEqual, LessOrEqual, NotEqual };

struct Condition {
  std::string text;  // as shown
  ExprNode diff;
  ConditionOp op = ConditionOp::Greater;
};

// A relation that a procedure's results must satisfy.
struct Equation {
  ExprNode lhs;
  ExprNode rhs;
};

// One procedure capability.
struct Capability {
  std::string key;  // "hp_aa_gradient"
  std::string name;
  std::string method;   // the formula as shown
  std::string primary;  // symbol of the output that is the answer's value
  std::vector<InputSpec> inputs;
  std::vector<OutputSpec> outputs;
  std::vector<Condition> conditions;
  std::vector<Equation> equations;
  std::vector<std::string> assumptions;
  std::string structured_example;
  std::string topic;
  std::vector<std::string> keywords;
  std::vector<std::string> templates;  // question texts in the documented form
  std::vector<std::string> questions;  // example questions, including ones meant to fail
  bool native = false;                 // computed by the native dispatcher, else by output expressions
  // Set by load_pack when the texts every answer shows (name, method, the
  // first output's meaning, the assumptions) are JSON-plain (json_plain_text),
  // so answers copy them without a scan.
  bool plain_texts = false;
};

struct SymbolDefault {
  double value = 0.0;
  std::string unit;  // the unit of `value`
  std::optional<std::string> assumption;
  std::vector<std::string> unless;
};

// One quantity of a formula capability.
struct RelationSymbol {
  std::string name;
  std::string kind;
  std::string role = "plain";
  std::string sign = "any";  // admissibility word: "any", "nonnegative", ...
  std::string desc;
  std::optional<SymbolDefault> default_;  // pack key "default"
};

// One solved form of a relation.
struct RelationForm {
  ExprNode form;
  std::optional<ExprNode> alt;
  std::vector<ExprNode> variants;
  std::vector<ExprNode> terms;
  std::vector<ExprNode> bounded_terms;
};

// One formula capability.
struct Relation {
  std::string key;
  std::string name;
  std::string equation;
  std::string lhs;  // the left-hand symbol, the preferred target
  std::vector<RelationSymbol> order;
  std::vector<std::string> assumptions;
  std::vector<std::string> requires_;  // pack key "requires"
  std::vector<std::string> excludes;
  std::vector<ExprNode> residual_terms;
  std::vector<ExprNode> residual_bounded;
  std::string family;
  std::vector<std::string> examples;
  std::unordered_map<std::string, std::vector<RelationForm>> forms;
  bool dimensions_consistent = false;
};

// What a phrase of "labels" names.
struct Label {
  std::string kind;
  std::string role;
};

// --- The native dispatcher (the procedure framework's `dispatch_procedure`).

class InputMap;  // coerce/coerce.h: input symbol to coerced value

struct ProcedureOutput {
  std::string name;  // the output's symbol
  JsonValue value;
};

// Outputs in the order the procedure produced them, and the self-check residual
// (0 or a small relative difference; NaN or +inf when the check was impossible).
struct ProcedureSolved {
  std::vector<ProcedureOutput> outputs;
  double residual = 0.0;
};
// The procedure's reason for refusing the inputs.
struct ProcedureRejected {
  std::string message;
};
// The key is unknown to the dispatcher, or the procedure gave no answer.
struct ProcedureNoAnswer {};

using ProcedureOutcome = std::variant<ProcedureSolved, ProcedureRejected, ProcedureNoAnswer>;

// Called synchronously with the capability key and the request's inputs (read only).
using NativeDispatcher = ProcedureOutcome (*)(std::string_view key, const InputMap& inputs);

// --- The model.

// Kind name to quantity kind, as a map. Kinds are looked up by name for
// every quantity of every request: the names are kept sorted by length, then
// by bytes, and found by a binary search of inline comparisons (no hashing,
// no division, no memcmp).
class KindTable {
 public:
  using value_type = std::pair<std::string, QuantityKind>;
  using const_iterator = std::vector<value_type>::const_iterator;

  const_iterator find(std::string_view name) const {
    const auto at = lower(name);
    return at != entries_.end() && same_text(at->first, name) ? at : entries_.end();
  }
  // find, trying the entry at `hint` first: a position remembered from an
  // earlier search saves the search while the table is unchanged.
  const_iterator find(std::string_view name, std::size_t hint) const {
    if (hint < entries_.size() && same_text(entries_[hint].first, name)) {
      return entries_.begin() + static_cast<std::ptrdiff_t>(hint);
    }
    return find(name);
  }
  bool contains(std::string_view name) const { return find(name) != end(); }
  std::size_t count(std::string_view name) const { return contains(name) ? 1 : 0; }
  // The kind of that name; a missing one is a broken invariant.
  const QuantityKind& at(std::string_view name) const {
    const auto found = find(name);
    if (found == end()) abort_computation("no quantity kind of that name");
    return found->second;
  }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Adds the kind, or replaces the kind of that name.
  void insert_or_assign(std::string_view name, QuantityKind kind) { (*this)[name] = std::move(kind); }
  // The kind of that name, added empty when it is missing.
  QuantityKind& operator[](std::string_view name) {
    const auto at = entries_.begin() + (lower(name) - entries_.cbegin());
    if (at != entries_.end() && same_text(at->first, name)) return at->second;
    return entries_.insert(at, value_type(std::string(name), QuantityKind{}))->second;
  }

 private:
  static bool before(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() < b.size();
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    return false;
  }
  const_iterator lower(std::string_view name) const {
    return std::lower_bound(entries_.begin(), entries_.end(), name,
                            [](const value_type& entry, std::string_view key) { return before(entry.first, key); });
  }

  std::vector<value_type> entries_;
};

// A number that tells one ModelData from every other of the process, also
// from one that later lives at the same address. A copy is another model (it
// may be changed apart from its original) and draws a new number; a move
// carries the number along with the records, and the model left behind,
// emptied or refilled, draws a new one: it matches nothing kept for the
// number it had.
class ModelIdentity {
 public:
  ModelIdentity() : value_(next()) {}
  ModelIdentity(const ModelIdentity&) : value_(next()) {}
  ModelIdentity(ModelIdentity&& other) noexcept : value_(std::exchange(other.value_, next())) {}
  ModelIdentity& operator=(const ModelIdentity&) {
    value_ = next();
    return *this;
  }
  ModelIdentity& operator=(ModelIdentity&& other) noexcept {
    if (this != &other) value_ = std::exchange(other.value_, next());
    return *this;
  }
  std::uint64_t value() const { return value_; }

 private:
  static std::uint64_t next() noexcept { return counter_.fetch_add(1, std::memory_order_relaxed) + 1; }
  static inline std::atomic<std::uint64_t> counter_{0};
  std::uint64_t value_;
};

// Hashes a key given as any text, so that a map of std::string keys is searched with a string_view.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

struct ModelData {
  ModelData() = default;
  ModelData(const ModelData&) = default;
  ModelData& operator=(const ModelData&) = default;
  // Out of line: a move draws a number for the model left behind, and the
  // compiler, which cannot follow that draw into a model held in a Result,
  // would otherwise warn of freeing the result's error there.
  ModelData(ModelData&&) noexcept;
  ModelData& operator=(ModelData&&) noexcept;
  ~ModelData() = default;

  ModelIdentity identity;
  std::string model;  // "human_physiology"
  std::string distribution;
  std::string version;
  std::vector<Relation> formulas;      // "relations"
  std::vector<Capability> procedures;  // "procedures"
  std::vector<JsonValue> forms;        // documented questions, uninterpreted
  JsonValue terms;                     // phrase tables, uninterpreted (null when absent)
  KindTable kinds;
  std::unordered_map<std::string, Label> labels;
  NativeDispatcher native = nullptr;  // empty after load_pack; the registration fills it once
  // The position of the first procedure of each key, made by load_pack so that
  // a solve does not compare its key with every procedure's (see find_capability).
  std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> procedure_positions;
};

// Reads a pack's JSON text. The first fault ends the load; its text is the
// error's message ("no kinds", "bad dimension of pressure", "{} at line {}
// column {}", ...). The native slot is always empty.
Result<ModelData> load_pack(std::string_view pack_text);

// The first record whose key equals `key` byte for byte (Capability or Relation), or null.
template <class Record>
const Record* find_procedure(const std::vector<Record>& records, std::string_view key) {
  for (const Record& r : records) {
    if (same_text(r.key, key)) return &r;
  }
  return nullptr;
}

// find_procedure over the model's procedures, by procedure_positions where the
// position still holds the key; a table changed after the load is searched in full.
inline const Capability* find_capability(const ModelData& model, std::string_view key) {
  const auto found = model.procedure_positions.find(key);
  if (found != model.procedure_positions.end() && found->second < model.procedures.size() &&
      same_text(model.procedures[found->second].key, key)) {
    return &model.procedures[found->second];
  }
  return find_procedure(model.procedures, key);
}

// Field readers: a field of a value that is not an object counts as missing.
// The text at `key`, else "".
std::string read_optional_text(const JsonValue& object, std::string_view key);
// The string entries of the array at `key` in order, else an empty list.
std::vector<std::string> read_text_list(const JsonValue& object, std::string_view key);
// Every entry of the array at `key` as an expression node; "expected a list"
// when it is missing or not an array; the first node's failure otherwise.
Result<std::vector<ExprNode>> read_expr_value_list(const JsonValue& object, std::string_view key);

}  // namespace dwem
