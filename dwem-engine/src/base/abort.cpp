/*
 * Throws every abort from one place, so a misread Result unwinds like any other.
 */
#include "base/abort.h"

#include <string>

#include "base/error.h"

namespace dwem {

void abort_computation(std::string_view why) { throw ComputationAborted(std::string(why)); }

namespace result_detail {
// Callers pass the phrase after "read", giving "read the value of a failed result".
void misuse(const char* what) { abort_computation(std::string("read ") + what); }
}  // namespace result_detail

}  // namespace dwem
