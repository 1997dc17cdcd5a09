#include "py/symbolic_seam.h"

#include <atomic>

namespace dwem {
namespace {

// The services while no symbolic value can exist.
[[noreturn]] void no_symbolic_values() {
  abort_computation("a symbolic value exists, but this build has no symbolic layer");
}

constexpr SymbolicServices kWithoutSymbolicLayer = {
    [](const PyValue&) -> std::string { no_symbolic_values(); },
    [](const PyValue&) -> bool { no_symbolic_values(); },
    [](const PyValue&) -> std::string { no_symbolic_values(); },
    [](const PyValue&) -> bool { no_symbolic_values(); },
    [](const PyValue&, const PyValue&, std::string_view) -> LayerResult { return std::nullopt; },
    [](std::string_view name, std::span<const PyValue>) -> PyResult {
      return PyError::unsupported("sympy." + std::string(name));
    },
};

std::atomic<const SymbolicServices*> g_services{&kWithoutSymbolicLayer};

}  // namespace

void install_symbolic_services(const SymbolicServices& services) {
  g_services.store(&services, std::memory_order_release);
}

const SymbolicServices& symbolic_services() { return *g_services.load(std::memory_order_acquire); }

}  // namespace dwem
