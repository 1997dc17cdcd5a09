// The formula path of the solve entry: a request for a formula capability
// (a relation among a few quantities, any one of which may be asked for)
// read into SI values, its target chosen, defaults filled in with the
// assumptions they make, then solved from the relation's closed forms and
// refused where cancellation leaves too few certain digits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "coerce/coerce.h"
#include "engine/solve.h"
#include "pack/pack.h"

namespace dwem {

SolveResult solve_formula(const ModelData& model, const Relation& relation, const NamedInputs& inputs,
                          const std::optional<std::string>& target);

// The quantity of the relation a text names: its symbol, its kind, its kind
// and role joined by "/", a label phrase or its description; none when no
// rule singles one out.
std::optional<std::string> resolve_symbol(const Relation& relation, const ModelData& model, std::string_view text);

}  // namespace dwem
