/*
 * Throws ComputationAborted with its own copy of the reason's text.
 */
#include "abort.h"

namespace dwem {

void abort_computation(std::string_view why) { throw ComputationAborted(std::string(why)); }

}  // namespace dwem
