// The program's entry. The window, its pages and the command line of the
// desktop come with the desktop shell; until then the program names itself.
#include <cstdio>

#include "lib.h"

int main() {
  std::printf("QELMOR Human Physiology 1.2.0 (model %.*s): the engine is being built; the window is not there yet.\n",
              static_cast<int>(hp::kModelId.size()), hp::kModelId.data());
  return 0;
}
