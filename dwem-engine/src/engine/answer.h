// The "answer" object: a SolveResult written as JSON, member by member, for
// the question's answer, the desktop and the engine driver. The writers append
// one member each; answer_object puts them in the answer's order and leaves
// out the optional members that are absent or empty.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/solve.h"
#include "json/json.h"
#include "pack/pack.h"

namespace dwem {

// A JSON array of strings, in order (also the "needs" of an incomplete reading).
JsonValue text_list_value(const std::vector<std::string>& texts);

// key = the text, or null when there is none.
void write_text_field(JsonValue& object, std::string key, const std::optional<std::string>& text);
// "si" = [[name, SI value], ...]; a value that is not finite is null.
void write_si_field(JsonValue& object, const std::vector<SiValue>& si);
// "values" = [[name, value, unit text], ...], each value a copy of the output's JSON value.
void write_values_field(JsonValue& object, const std::vector<OutputValue>& values);
// "assumptions" = the texts as an array.
void write_assumptions_field(JsonValue& object, const std::vector<std::string>& assumptions);

// "outcome", "message", "value" and "unit" always; then "solved_for", "si",
// "values", "target", "phrase", "assumptions", "name" and "equation", each
// only when present or not empty.
JsonValue answer_object(const SolveResult& result);

// write_json(answer_object(result)), written member by member without the tree.
std::string answer_text(const SolveResult& result);

// One request JSON text answered as a compact "answer" object; a text that is
// not JSON answers UNRECOGNIZED_FORMAT "not a JSON request: {reader's error}".
std::string answer_request_text(const ModelData& model, std::string_view request_text);

}  // namespace dwem
