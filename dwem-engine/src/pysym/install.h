// Makes Expr and Poly values work in the runtime of this process.
#pragma once

namespace dwem {

// Installs the symbolic layer's services into the runtime's seam. Every
// program that computes calls it once at its start, before any computation;
// calling it again changes nothing.
void install_symbolic_runtime();

}  // namespace dwem
