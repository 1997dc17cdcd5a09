// libFuzzer target for the capability search: any bytes, UTF-8 or not, as a
// query of the physiology model give a JSON array of at most `limit` hits
// without a crash, a hang or a sanitizer report, and the score the question
// router takes as data (search_hit_score) is, for every hit, the score that
// hit's JSON carries; a key the search does not return has none.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ask/search.h"
#include "lib.h"

namespace {

using dwem::JsonValue;

void check_search(const dwem::ModelData& model, std::string_view query, std::size_t limit) {
  const dwem::JsonParseResult parsed = dwem::parse_json(dwem::search_capabilities(model, query, limit));
  if (!parsed.ok() || !parsed.value().is_array() || parsed.value().items().size() > limit) __builtin_trap();
  for (const JsonValue& hit : parsed.value().items()) {
    const JsonValue* key = hit.find("key");
    const JsonValue* score = hit.find("score");
    if (key == nullptr || !key->is_string() || score == nullptr) __builtin_trap();
    const std::optional<double> as_data = dwem::search_hit_score(model, query, limit, key->as_string());
    const std::optional<double> as_json =
        score->kind() == JsonValue::Kind::Number ? score->number_value() : std::optional<double>();
    if (as_data != as_json) __builtin_trap();
  }
  if (dwem::search_hit_score(model, query, limit, "no such capability")) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view query(reinterpret_cast<const char*>(data), size);
  check_search(dwem::physiology_model(), query, 20);
  check_search(dwem::physiology_model(), query, 1);
  return 0;
}
