// The last solved result of each thread, kept for the figures of the same
// request: the answer pipeline files every solve here (a solve that is not
// SOLVED empties the cell), and the figure request finds it under its cache
// key, so the figures neither solve it again nor lose the cost of that solve.
// A result refers to its model's texts, so it is filed under its model's
// identity too and found only by a request on that same model: a model freed
// since, and another one loaded (maybe at the same address), never reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/solve.h"
#include "json/json.h"
#include "pack/pack.h"

namespace dwem {

// The compact JSON text of [key, inputs, target] of a request object, each
// copied as it stands, or null when missing.
std::string figure_cache_key(const JsonValue& request);

struct LastSolve {
  SolveResult result;
  std::uint64_t work = 0;
};

// Files the result of a request solved on this thread on `model`, with the
// work the WorkMeter counted around that solve.
void remember_last_solve(const ModelData& model, const JsonValue& request, const SolveResult& result,
                         std::uint64_t work);

// The same, for a caller that wrote the request's cache key text itself
// (figure_cache_key's text of that request) and gives up its result.
void file_last_solve(const ModelData& model, std::string cache_key, SolveResult result, std::uint64_t work);

// A copy of this thread's filed result when it was filed on `model` under the
// request's key.
std::optional<LastSolve> lookup_last_solve(const ModelData& model, const JsonValue& request);

// Empties this thread's cell.
void clear_last_solve();

}  // namespace dwem
