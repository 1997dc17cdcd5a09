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

void file_last_solve(std::string cache_key, SolveResult result, std::uint64_t work) {
  std::optional<LastSolve> held;
  if (result.outcome == Outcome::Solved) held = LastSolve{std::move(result), work};
  Borrowed borrowed(LastSolveCell::Borrow::Writing);
  t_cell.held = std::move(held);
  t_cell.key = t_cell.held ? std::move(cache_key) : std::string();
}

void remember_last_solve(const JsonValue& request, const SolveResult& result, std::uint64_t work) {
  if (result.outcome != Outcome::Solved) {
    file_last_solve({}, SolveResult{}, 0);
    return;
  }
  file_last_solve(figure_cache_key(request), result, work);
}

std::optional<LastSolve> lookup_last_solve(const JsonValue& request) {
  const std::string key = figure_cache_key(request);
  Borrowed borrowed(LastSolveCell::Borrow::Reading);
  if (!t_cell.held || t_cell.key != key) return std::nullopt;
  return t_cell.held;
}

void clear_last_solve() {
  Borrowed borrowed(LastSolveCell::Borrow::Writing);
  t_cell.held.reset();
  t_cell.key.clear();
}

}  // namespace dwem
