// The asked result reader: which output of a procedure a question asks for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ask/question_model.h"  // WordSet
#include "ask/tokens.h"
#include "pack/pack.h"

namespace dwem {

// What the asked-result reader takes from a question, whatever the capability:
// the asked words, their head word, and the content words of the asked clause.
struct AskedTarget {
  std::vector<std::string> asked;
  std::optional<std::string> head;
  WordSet question;
};
AskedTarget asked_target(const std::vector<Token>& tokens);

// The symbol of the output the question asks for, or none when it is not clear.
std::optional<std::string> read_target(const Capability& capability, const std::vector<Token>& tokens);
std::optional<std::string> read_target(const Capability& capability, const AskedTarget& asked);

}  // namespace dwem
