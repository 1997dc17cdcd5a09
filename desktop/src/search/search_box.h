// The desktop's view of the engine's capability search: hits as
// CapabilityHit records (titles and topics from the model index), ordered and
// cut, with a one-entry cache so that the search panel, which asks on every
// frame, searches only when its query or limit changes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelmor {

struct CapabilityHit {
  std::string key;
  std::string title;
  std::string topic;  // possibly empty
  std::string model_display;
  std::string_view model_id;  // the model descriptor's id
  float score = 0.0f;         // 0.0 for capabilities offered as alternatives
};

// A hit of the model `model_id`: title and topic from the model index when it
// lists the key, else `name` (or the key when that is empty) and `topic`.
CapabilityHit make_search_hit(std::string_view model_id, std::string_view key, std::string_view name,
                              std::string_view topic, float score);

// The best `limit` capabilities for the query, best first. Leading white
// space is removed; trailing white space stays (it tells the engine that the
// last word is complete). A query of white space only gives no hits.
std::vector<CapabilityHit> search_model(std::string_view query, std::size_t limit);

// The hits of a search_capabilities text: elements without a text "key" are
// dropped, a "score" that is not a finite number reads as 0; then sorted
// (score, then model id, then key) and cut to `limit`.
std::vector<CapabilityHit> hits_from_search_text(std::string_view text, std::size_t limit);

// The query and limit of the search box's cache entry, if any (for tests).
struct CachedSearch {
  std::string query;
  std::size_t limit = 0;
};
std::optional<CachedSearch> cached_search();

// Removes Unicode white space at the start only.
std::string_view trim_leading_white_space(std::string_view text);

}  // namespace qelmor
