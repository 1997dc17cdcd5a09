// The asked result reader: which output of a procedure a question asks for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ask/tokens.h"
#include "pack/pack.h"

namespace dwem {

// The symbol of the output the question asks for, or none when it is not clear.
std::optional<std::string> read_target(const Capability& capability, const std::vector<Token>& tokens);

}  // namespace dwem
