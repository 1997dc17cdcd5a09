#include "compute/last_solve.h"

namespace qelmor {

std::optional<LastSolve>& last_solve_cell() {
  // Holds only plain data (no runtime values), so its destructor at thread
  // end touches nothing of the runtime.
  thread_local std::optional<LastSolve> cell;
  return cell;
}

std::string figure_key_text(const dwem::JsonValue& request) {
  dwem::JsonValue key = dwem::JsonValue::array();
  for (const char* member : {"key", "inputs", "target"}) {
    const dwem::JsonValue* value = request.find(member);
    key.push_back(value != nullptr ? *value : dwem::JsonValue::null());
  }
  return dwem::write_json(key);
}

}  // namespace qelmor
