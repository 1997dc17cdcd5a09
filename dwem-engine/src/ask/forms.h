// Documented questions: learning a pack form into a StructuredForm (which of
// the question's tokens carry which input, and in what shape), and matching a
// typed question against a learned form.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ask/tokens.h"
#include "ask/values.h"
#include "coerce/coerce.h"  // InputValue, NamedInputs
#include "json/json.h"
#include "pack/pack.h"  // ModelData

namespace dwem {

// A pack form ({"q", "outcome", "key", "inputs", "target", "checks", ...}) as
// a StructuredForm; none when the entry is not a usable documented question.
// `model` tells formula capabilities (values in SI) and their kinds.
std::optional<StructuredForm> read_documented_form(const ModelData& model, const JsonValue& form);

// The half-open token range a documented form can match: leading request
// phrases and trailing ".", "?", "!" left out.
std::pair<std::size_t, std::size_t> structured_span(const std::vector<Token>& tokens);

std::vector<Token> copy_tokens(const std::vector<Token>& tokens, std::size_t start, std::size_t end);

// The named inputs the question gives through the form, or none on any mismatch.
std::optional<NamedInputs> match_form(const StructuredForm& form, const std::vector<Token>& span_tokens);

// A word compared as written: short, or with an upper-case letter after the first.
bool is_symbol_like(const Token& token);

std::string without_white_space(std::string_view text);

}  // namespace dwem
