// The engine's solve entry and the procedure-call path: a request names a
// capability by key and gives raw inputs by symbol; `solve_capability` reads
// the inputs into SI values and typed values, checks them and the
// capability's conditions, runs the procedure (through the model's native
// dispatcher, or from the pack's output expressions) and answers with a
// `SolveResult` whose outcome and message say what happened. Every bad
// request is answered with a result, never with an error or an abort.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "coerce/coerce.h"  // InputValue, NamedInputs, TypedValue
#include "engine/outcome.h"
#include "json/json.h"
#include "pack/pack.h"

namespace dwem {

// The request {key, inputs, target} as the engine reads it from JSON.
struct SolveRequest {
  std::string key;
  NamedInputs inputs;
  std::optional<std::string> target;
};

// "key" when it is a string, else empty; "inputs" as an object (name to value,
// in order) or an array of [name, value] pairs (a pair without a string name
// gets an empty name, one without a value null), anything else no inputs;
// "target" when it is a string. Fields of a value that is not an object count
// as missing.
SolveRequest read_solve_request(const JsonValue& json);

// The request of a JSON text of the usual shape, read without a JSON tree:
// one object whose members are "key" (a string), "inputs" (an object of
// strings, numbers, true, false and null) and "target" (a string or null),
// each at most once, every string printable ASCII without escapes. nullopt
// for any other text; where it gives a request, read_solve_request of
// parse_json(text) gives the same.
std::optional<SolveRequest> read_plain_request_text(std::string_view text);

// A text of a result: one of the model's own texts, referred to (the model
// outlives the results it answers, so a solve need not copy its capability's
// name, method and assumptions), or a text the solve made, held. It reads as
// the text it stands for.
class ResultText {
 public:
  ResultText() = default;
  ResultText(std::string text) : held_(std::move(text)) {}
  ResultText(const char* text) : held_(text) {}
  // Refers to `text`, which must outlive the result: a text of the model.
  static ResultText of(const std::string& text) {
    ResultText referred;
    referred.model_ = &text;
    return referred;
  }

  // Refers to `text` from now on, as of() does, without a ResultText made and
  // moved in; `json_plain` when the model knows json_plain_text(text).
  void refer(const std::string& text, bool json_plain = false) {
    model_ = &text;
    held_.clear();
    json_plain_ = json_plain;
  }

  const std::string& str() const { return model_ != nullptr ? *model_ : held_; }
  // Known to be written in JSON as it is, in quotes (false: not known).
  bool json_plain() const { return json_plain_; }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }
  bool empty() const { return str().empty(); }
  std::size_t size() const { return str().size(); }
  void clear() { *this = ResultText(); }
  friend bool operator==(const ResultText& a, std::string_view b) { return a.str() == b; }

 private:
  const std::string* model_ = nullptr;
  std::string held_;
  bool json_plain_ = false;
};

// A list of texts of a result, the model's own referred to or the solve's held, as ResultText.
class ResultTexts {
 public:
  using value_type = std::string;
  using const_iterator = std::vector<std::string>::const_iterator;
  using iterator = const_iterator;

  ResultTexts() = default;
  ResultTexts(std::vector<std::string> texts) : held_(std::move(texts)) {}
  ResultTexts(std::initializer_list<std::string> texts) : held_(texts) {}
  // Refers to `texts`, which must outlive the result: texts of the model.
  static ResultTexts of(const std::vector<std::string>& texts) {
    ResultTexts referred;
    referred.model_ = &texts;
    return referred;
  }

  // Refers to `texts` from now on, as of() does; `json_plain` as for ResultText.
  void refer(const std::vector<std::string>& texts, bool json_plain = false) {
    model_ = &texts;
    held_.clear();
    json_plain_ = json_plain;
  }

  const std::vector<std::string>& list() const { return model_ != nullptr ? *model_ : held_; }
  bool json_plain() const { return json_plain_; }
  operator const std::vector<std::string>&() const { return list(); }
  const_iterator begin() const { return list().begin(); }
  const_iterator end() const { return list().end(); }
  bool empty() const { return list().empty(); }
  std::size_t size() const { return list().size(); }
  const std::string& operator[](std::size_t i) const { return list()[i]; }
  void clear() { *this = ResultTexts(); }
  friend bool operator==(const ResultTexts& a, const std::vector<std::string>& b) { return a.list() == b; }

 private:
  const std::vector<std::string>* model_ = nullptr;
  std::vector<std::string> held_;
  bool json_plain_ = false;
};

// A number-typed input in SI units.
struct SiValue {
  ResultText name;
  double value = 0.0;
};

// One computed output: its name as the procedure gave it, its value moved from
// the procedure's outcome (normally a number, but any JSON value is carried)
// and the SI unit text of the declared output's kind (empty for kind "number",
// an unknown kind or an undeclared output).
struct OutputValue {
  std::string name;
  JsonValue value;
  ResultText unit;
};

// An input as a record: a number-typed input has its kind's unit text and its
// SI value (text empty); a text input has its text (unit empty, value NaN).
struct InputRecord {
  ResultText symbol;
  ResultText unit;
  double value = 0.0;
  std::string text;
};

struct SolveResult {
  std::optional<double> value;  // only for SOLVED, when the primary output is a finite number
  Outcome outcome = Outcome::InternalError;
  std::string message;          // empty for SOLVED
  std::vector<SiValue> si;      // number-typed inputs in order of first appearance
  std::vector<OutputValue> values;  // only for SOLVED, in the procedure's order
  ResultText phrase;                // meaning of the first declared output
  ResultTexts assumptions;
  ResultText name;      // the capability's display name
  ResultText equation;  // the capability's method text
  std::vector<InputRecord> input_records;  // written into no answer
  std::optional<std::string> unit;         // SI unit text of the primary output's kind
  std::optional<std::string> solved_for;
  std::optional<std::string> target;
};

// The first procedure with the key (byte for byte) answers through
// call_procedure, where the target plays no part; else the first formula
// capability with the key through the formula path (engine/formula.h); any
// other key "unknown capability '{}'".
SolveResult solve_capability(const ModelData& model, std::string_view key, const NamedInputs& inputs,
                             const std::optional<std::string>& target);

// The procedure path for the first procedure with the key.
SolveResult call_procedure(const ModelData& model, std::string_view key, const NamedInputs& inputs);

// The failing results: only outcome and message, or the engine's internal
// error, or an INVALID_INPUT "{name}: {reason}." that keeps the request's SI
// list and names the primary output as solved_for.
SolveResult fail_result(Outcome outcome, std::string message);
SolveResult internal_error_result();
SolveResult rejection_result(const Capability& capability, std::vector<SiValue> si, std::string_view reason);

// "" for the kind "number" and for kinds the model lacks, else the kind's SI unit text.
const std::string& kind_unit_text(const ModelData& model, std::string_view kind);

// INVALID_INPUT "cannot read {name}={value}: give a number and a unit of {kind} (e.g. '3 {unit}')."
SolveResult unreadable_quantity_result(std::string_view name, const InputValue& raw, const QuantityKind& kind);

// INVALID_INPUT "{name} is a {kind}: its unit must be like {kind unit}, not '{unit}'."
SolveResult other_dimension_result(std::string_view name, const QuantityKind& kind, std::string_view unit);

}  // namespace dwem
