/*
 * Turns the engine's capability search into sorted, cut hit records for the desktop. A query loses
 * its leading white space, is looked up in a one-entry cache shared by all callers and, on a miss,
 * goes to the engine; the JSON text that comes back is parsed element by element into hits, whose
 * titles and topics come from the model index where it lists the key. The cache's mutex is held
 * only to read or replace the entry, never during a search.
 */
#include "search/search_box.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#include "ask/search.h"
#include "base/utf8.h"
#include "data/model_index.h"
#include "json/json.h"
#include "lib.h"

namespace qelmor {

using dwem::JsonValue;

namespace {

// The entry is read and written only with the mutex held. It stays empty until the first search
// finishes, and each later search replaces it whole.
struct SearchCache {
  std::mutex mutex;
  struct Entry {
    std::string query;
    std::size_t limit = 0;
    std::vector<CapabilityHit> hits;
  };
  std::optional<Entry> entry;
};

SearchCache& search_cache() {
  static SearchCache cache;
  return cache;
}

// Higher scores come first, and ties fall to model id and then key, so the order does not depend
// on how the engine listed the hits. The scores must not be NaN, or this would be no valid
// ordering for the sort; the parser below admits finite numbers only.
bool hit_before(const CapabilityHit& a, const CapabilityHit& b) {
  if (a.score != b.score) return a.score > b.score;
  if (a.model_id != b.model_id) return a.model_id < b.model_id;
  return a.key < b.key;
}

}  // namespace

// Steps by the width of each character, not by byte, so a multi-byte space is removed whole. The
// result is a view into the caller's text and lives no longer than that text.
std::string_view trim_leading_white_space(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && dwem::is_white_space_at(text, at)) at += dwem::utf8_width(text, at);
  return text.substr(at);
}

CapabilityHit make_search_hit(std::string_view model_id, std::string_view key, std::string_view name,
                              std::string_view topic, float score) {
  CapabilityHit hit;
  hit.key = std::string(key);
  hit.score = score;
  // The field is a view, so it is set from the constant and not from the argument, whose text
  // might not outlive the hit.
  hit.model_id = hp::kModelId;  // the program carries this one model
  const IndexModel* model = find_index_model(model_id);
  const IndexPlace place = model != nullptr ? find_index_capability(*model, key) : IndexPlace{};
  if (place.capability != nullptr) {
    hit.title = place.capability->title;
    hit.topic = place.topic->name;
  } else {
    hit.title = std::string(name.empty() ? key : name);
    hit.topic = std::string(topic);
  }
  hit.model_display = model != nullptr ? model->display : std::string(model_id);
  return hit;
}

std::vector<CapabilityHit> hits_from_search_text(std::string_view text, std::size_t limit) {
  std::vector<CapabilityHit> hits;
  const dwem::JsonParseResult parsed = dwem::parse_json(text);
  if (parsed.ok() && parsed.value().is_array()) {
    for (const JsonValue& element : parsed.value().items()) {
      const JsonValue* key = element.find("key");
      if (key == nullptr || !key->is_string()) continue;
      float score = 0.0f;
      if (const JsonValue* s = element.find("score"); s != nullptr && s->is_number()) {
        const double value = *s->number_value();
        if (std::isfinite(value)) score = static_cast<float>(value);
      }
      const JsonValue* name = element.find("name");
      const JsonValue* topic = element.find("topic");
      hits.push_back(make_search_hit(hp::kModelId, key->as_string(),
                                     name != nullptr && name->is_string() ? name->as_string() : std::string(),
                                     topic != nullptr && topic->is_string() ? topic->as_string() : std::string(),
                                     score));
    }
  }
  // Sorting comes before the cut, so that the hits dropped are the lowest ranked ones.
  std::stable_sort(hits.begin(), hits.end(), hit_before);
  if (hits.size() > limit) hits.resize(limit);
  return hits;
}

std::optional<CachedSearch> cached_search() {
  SearchCache& cache = search_cache();
  const std::lock_guard<std::mutex> lock(cache.mutex);
  if (!cache.entry) return std::nullopt;
  return CachedSearch{cache.entry->query, cache.entry->limit};
}

std::vector<CapabilityHit> search_model(std::string_view query, std::size_t limit) {
  const std::string_view q = trim_leading_white_space(query);
  // A blank query returns before the cache is touched, so the previous entry stays.
  if (q.empty()) return {};
  SearchCache& cache = search_cache();
  {
    const std::lock_guard<std::mutex> lock(cache.mutex);
    // The match is exact, trailing white space included: "heart" and "heart " are two different
    // searches.
    if (cache.entry && cache.entry->query == q && cache.entry->limit == limit) return cache.entry->hits;
  }
  // The search runs without the lock, so a slow one blocks no other caller.
  dwem::force_physiology_model();
  std::vector<CapabilityHit> hits =
      hits_from_search_text(dwem::search_capabilities(dwem::physiology_model(), q, limit), limit);
  // Two callers that miss at the same time both search, and the one that stores last leaves its
  // entry.
  const std::lock_guard<std::mutex> lock(cache.mutex);
  cache.entry = SearchCache::Entry{std::string(q), limit, hits};
  return hits;
}

}  // namespace qelmor
