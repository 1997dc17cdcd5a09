// The engine driver's default model (dwem-eval solve without --pack): the
// registered physiology model. Linked into dwem-eval from here, so that the
// engine library itself never depends on the model.
#include <ostream>

#include "base/abort.h"
#include "lib.h"
#include "modes.h"

namespace dwem::tools {

const ModelData* default_model(std::ostream& err) {
  try {
    return &physiology_model();
  } catch (const ComputationAborted& aborted) {  // the driver is a computation boundary
    err << "dwem-eval: " << aborted.what() << "\n";
    return nullptr;
  }
}

}  // namespace dwem::tools
