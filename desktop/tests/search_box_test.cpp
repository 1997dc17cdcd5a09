// The search box's search: hits read from the engine's text, ordered and cut,
// titles and topics from the index, and the one-entry cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/search_box.h"

namespace qelmor {
namespace {

std::vector<std::string> keys_of(const std::vector<CapabilityHit>& hits) {
  std::vector<std::string> keys;
  for (const CapabilityHit& hit : hits) keys.push_back(hit.key);
  return keys;
}

TEST(SearchHits, OrderAndCut) {
  const std::string text =
      R"([{"key":"b","score":1.5},{"key":"a","score":1.5},{"name":"no key","score":9},{"key":7,"score":9},)"
      R"({"key":"low","score":0.25},{"key":"top","score":3},{"key":"none"},{"key":"str","score":"5"},)"
      R"({"key":"inf","score":1e999},{"key":"neg","score":-1}])";
  EXPECT_EQ(keys_of(hits_from_search_text(text, 60)),
            (std::vector<std::string>{"top", "a", "b", "low", "inf", "none", "str", "neg"}));
  EXPECT_EQ(keys_of(hits_from_search_text(text, 3)), (std::vector<std::string>{"top", "a", "b"}));
  const std::vector<CapabilityHit> hits = hits_from_search_text(text, 60);
  EXPECT_EQ(hits[4].score, 0.0f);  // not finite
  EXPECT_EQ(hits[5].score, 0.0f);  // missing
  EXPECT_EQ(hits[6].score, 0.0f);  // not a number
  EXPECT_TRUE(hits_from_search_text("not json", 5).empty());
  EXPECT_TRUE(hits_from_search_text(R"({"key":"a"})", 5).empty());
}

TEST(SearchHits, TitlesAndTopicsFromTheIndex) {
  const std::vector<CapabilityHit> hits = hits_from_search_text(
      R"([{"key":"hp_bmi","name":"Engine name","topic":"engine topic","score":2},)"
      R"({"key":"hp_unlisted","name":"Unlisted","topic":"t","score":1},{"key":"hp_bare","score":0.5}])",
      10);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].title, "Body mass index");
  EXPECT_EQ(hits[0].topic, "Body composition");
  EXPECT_EQ(hits[0].model_display, "Human Physiology");
  EXPECT_EQ(hits[0].model_id, "human_physiology");
  EXPECT_EQ(hits[1].title, "Unlisted");
  EXPECT_EQ(hits[1].topic, "t");
  EXPECT_EQ(hits[2].title, "hp_bare");
  EXPECT_EQ(hits[2].topic, "");

  const CapabilityHit other = make_search_hit("other_model", "hp_bmi", "N", "T", 1.0f);
  EXPECT_EQ(other.title, "N");  // the index has no such model
  EXPECT_EQ(other.model_display, "other_model");
}

TEST(SearchModel, FindsAndCachesTheLastQuery) {
  const std::vector<CapabilityHit> hits = search_model("alveolar", 5);
  ASSERT_FALSE(hits.empty());
  EXPECT_LE(hits.size(), 5u);
  for (std::size_t i = 1; i < hits.size(); ++i) EXPECT_GE(hits[i - 1].score, hits[i].score);
  ASSERT_TRUE(cached_search());
  EXPECT_EQ(cached_search()->query, "alveolar");

  // Blank queries find nothing and leave the cache as it was.
  EXPECT_TRUE(search_model("", 5).empty());
  EXPECT_TRUE(search_model(" \t\u3000", 5).empty());
  EXPECT_EQ(cached_search()->query, "alveolar");
  EXPECT_EQ(cached_search()->limit, 5u);

  // Leading white space is dropped, trailing white space kept.
  EXPECT_EQ(keys_of(search_model("  heart", 10)), keys_of(search_model("heart", 10)));
  EXPECT_EQ(cached_search()->query, "heart");
  search_model("heart ", 10);
  EXPECT_EQ(cached_search()->query, "heart ");
  // Another limit searches again and replaces the entry.
  const std::vector<CapabilityHit> two = search_model("heart ", 2);
  EXPECT_EQ(two.size(), 2u);
  EXPECT_EQ(cached_search()->limit, 2u);
}

}  // namespace
}  // namespace qelmor
