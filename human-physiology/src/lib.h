// The physiology model: its identity, and the process-wide `PhysiologyModel`,
// the model data pack carried by the program read once into a ModelData whose
// native dispatcher slot holds dispatch_procedure. Everything that answers,
// searches or draws for the physiology model works on that one instance.
#pragma once

#include <string_view>

#include "pack/pack.h"

namespace hp {

inline constexpr std::string_view kModelId = "human_physiology";
inline constexpr std::string_view kModelVersion = "1.0.0";

}  // namespace hp

namespace dwem {

// The model, built on first use (force_physiology_model) and never changed.
const ModelData& physiology_model();

// Builds the model unless that is done; other threads wait for the one that
// builds it. A failed build aborts the asking thread's computation and is
// tried again on the next use.
void force_physiology_model();

// The completion test: when true, physiology_model() returns at once.
bool physiology_model_ready();

// The initialiser the guard runs: the pack read by load_pack, with its native
// slot set to dispatch_procedure. A pack that does not read aborts the
// computation with "the bundled model data is valid: " and the quoted error.
ModelData load_physiology_model(std::string_view pack_text);

// The model data pack carried by the program.
std::string_view physiology_pack_text();

}  // namespace dwem
