// Registration of the physiology model: the embedded pack is read the first
// time anyone asks for the model, under a one-time guard, and the model then
// lives, unchanged and read without locks, until the process ends.
#include "lib.h"

#include <atomic>
#include <mutex>
#include <string>

#include "base/abort.h"
#include "base/quote.h"
#include "procedures.h"

// The merged pack, linked in at build time (dwem_embed).
extern "C" const unsigned char dwem_physiology_pack[];
extern "C" const unsigned long long dwem_physiology_pack_size;

namespace dwem {
namespace {

std::once_flag g_once;  // a build that aborts leaves it unset, so the next use retries
std::atomic<bool> g_ready{false};
const ModelData* g_model = nullptr;  // never released

}  // namespace

std::string_view physiology_pack_text() {
  return {reinterpret_cast<const char*>(dwem_physiology_pack), static_cast<std::size_t>(dwem_physiology_pack_size)};
}

ModelData load_physiology_model(std::string_view pack_text) {
  Result<ModelData> loaded = load_pack(pack_text);
  if (!loaded.ok()) {
    abort_computation("the bundled model data is valid: " + quoted_literal(loaded.error().message()));
  }
  ModelData model = std::move(loaded).value();
  model.native = dispatch_procedure;
  return model;
}

bool physiology_model_ready() { return g_ready.load(std::memory_order_acquire); }

void force_physiology_model() {
  if (physiology_model_ready()) return;
  std::call_once(g_once, [] {
    g_model = new ModelData(load_physiology_model(physiology_pack_text()));
    g_ready.store(true, std::memory_order_release);
  });
}

const ModelData& physiology_model() {
  force_physiology_model();
  return *g_model;
}

}  // namespace dwem
