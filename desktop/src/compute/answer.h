// The answer pipeline: a filled form becomes the request JSON text
// {"key", "inputs", "target"}, is solved by the engine, and comes back as the
// AnswerView that a capability page shows: what reading the engine's answer
// JSON text back gives.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compute/capability_form.h"
#include "data/model_document.h"
#include "engine/solve.h"
#include "json/json.h"

namespace qelmor {

// One computed value as shown. Its texts point into the texts of the view
// that holds the row.
struct AnswerRow {
  std::string_view name;       // the output (or input) symbol
  std::string_view label;      // its meaning, from the form or the document's outputs; may be empty
  std::string_view display;    // the value as shown (6 significant digits for numbers)
  std::string_view full_text;  // every digit, for the hover text and the clipboard
  std::string_view unit;       // "1" shows as empty
};

struct AnswerView {
  std::string outcome;  // SOLVED, INVALID_INPUT, ...
  std::string message;
  std::vector<AnswerRow> rows;      // empty unless solved
  std::string_view equation_line;   // "{name}: {equation}"; empty unless solved
  std::vector<std::string_view> assumptions;
  std::optional<std::string> explanation;
  double elapsed_ms = 0.0;  // the engine path only
  bool solved = false;
  // The one block of text that the rows, the equation line and the
  // assumptions point into, written once when the view is made and shared
  // by its copies: a view carries no text of its own per row.
  std::shared_ptr<const char[]> texts;
};

struct ComputedAnswer {
  AnswerView view;
  std::string request_text;  // compact JSON of the request that was solved
};

// Computes the form on the descriptor's model. Files the solved result for the
// thread's figure builder (dwem::file_last_solve), or empties that cell. May abort on a broken
// invariant of the engine; callers guard it.
ComputedAnswer compute_answer(const ModelDescriptor& model, const CapabilityForm& form);

// The view of an answer text of `form`'s capability: outcome and message,
// and for a solved answer its rows, equation line, assumptions and the
// explanation of the document's templates (null document: none). The
// elapsed time is the caller's.
AnswerView read_answer_view(std::string_view answer_text, const CapabilityForm& form, const ModelDocument* document,
                            const dwem::JsonValue& typed_inputs);

// read_answer_view of the result's answer text (dwem::answer_text), read from
// the result itself where the text would read back unchanged.
AnswerView answer_view_of(const dwem::SolveResult& result, const CapabilityForm& form, const ModelDocument* document,
                          const dwem::JsonValue& typed_inputs);

// The typed value of a field's value text, which feeds the explanation: a
// boolean (boolean fields only), an integer, a finite number, else the text.
dwem::JsonValue typed_value(std::string_view text, std::string_view type);

}  // namespace qelmor
