// The last solved result of the calling thread, which the answer pipeline
// leaves for the figure builder that runs next on the same thread: it then
// neither solves the request again nor measures its own base budget.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/solve.h"
#include "json/json.h"

namespace qelmor {

struct LastSolve {
  dwem::SolveResult result;  // a SOLVED result
  std::string figure_key;    // figure_key_text of its request
  std::uint64_t work = 0;    // work units counted around its solve
};

// The cell of the calling thread: empty at thread start, replaced after every
// solve of the answer pipeline (by its entry, or emptied when not solved).
std::optional<LastSolve>& last_solve_cell();

// The compact JSON text of [request's "key", "inputs", "target"], a missing
// member written as null: two requests with equal texts ask the same thing.
std::string figure_key_text(const dwem::JsonValue& request);

}  // namespace qelmor
