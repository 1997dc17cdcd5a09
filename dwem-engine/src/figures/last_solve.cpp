// The last solved result of each thread (see last_solve.h).
#include "figures/last_solve.h"

#include "base/abort.h"

namespace dwem {

namespace {

struct LastSolveCell {
  enum class Borrow : std::uint8_t { Free, Reading, Writing };
  Borrow borrow = Borrow::Free;
  std::optional<LastSolve> held;
  std::string key;
  // The identity of the model the held result was solved on (never 0 for a model).
  std::uint64_t model = 0;
};

// The cell is never shared between threads; the borrow state only refuses a
// nested use on the same thread.
thread_local LastSolveCell t_cell;

class Borrowed {
 public:
  explicit Borrowed(LastSolveCell::Borrow how) {
    if (t_cell.borrow != LastSolveCell::Borrow::Free) abort_computation("the last-solve cell is in use");
    t_cell.borrow = how;
  }
  ~Borrowed() { t_cell.borrow = LastSolveCell::Borrow::Free; }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;
};

}  // namespace

std::string figure_cache_key(const JsonValue& request) {
  JsonValue key = JsonValue::array();
  for (const char* name : {"key", "inputs", "target"}) {
    const JsonValue* value = request.is_object() ? request.find(name) : nullptr;
    key.push_back(value != nullptr ? *value : JsonValue::null());
  }
  return write_json(key);
}

void file_last_solve(const ModelData& model, std::string cache_key, SolveResult result, std::uint64_t work) {
  Borrowed borrowed(LastSolveCell::Borrow::Writing);
  if (result.outcome != Outcome::Solved) {
    t_cell.held.reset();
    t_cell.key = std::string();
    t_cell.model = 0;
    return;
  }
  // Moved straight into the cell, over the result it held.
  if (t_cell.held) {
    t_cell.held->result = std::move(result);
    t_cell.held->work = work;
  } else {
    t_cell.held.emplace(LastSolve{std::move(result), work});
  }
  t_cell.key = std::move(cache_key);
  t_cell.model = model.identity.value();
}

void remember_last_solve(const ModelData& model, const JsonValue& request, const SolveResult& result,
                         std::uint64_t work) {
  if (result.outcome != Outcome::Solved) {
    file_last_solve(model, {}, SolveResult{}, 0);
    return;
  }
  file_last_solve(model, figure_cache_key(request), result, work);
}

std::optional<LastSolve> lookup_last_solve(const ModelData& model, const JsonValue& request) {
  const std::string key = figure_cache_key(request);
  Borrowed borrowed(LastSolveCell::Borrow::Reading);
  if (!t_cell.held || t_cell.model != model.identity.value() || t_cell.key != key) return std::nullopt;
  return t_cell.held;
}

void clear_last_solve() {
  Borrowed borrowed(LastSolveCell::Borrow::Writing);
  t_cell.held.reset();
  t_cell.key.clear();
  t_cell.model = 0;
}

}  // namespace dwem
