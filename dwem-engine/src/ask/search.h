// The capability search of the desktop's search box and question router: a
// short query matched tolerantly against the model's vocabulary, scored, and
// answered as a JSON array of hits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ask/question_model.h"
#include "ask/scorer.h"
#include "ask/tokens.h"
#include "json/json.h"
#include "pack/pack.h"

namespace dwem {

// The JSON text of at most `limit` hits {key, name, kind, topic, score, snippet}, best first.
std::string search_capabilities(const ModelData& model, std::string_view query, std::size_t limit);

// The "score" of the hit for `key` among the first `limit` hits of the same
// search, as that search's JSON would carry it; none when the key is not
// among them or its score is written as null. What the question router
// reads, without writing and parsing the hits.
std::optional<double> search_hit_score(const ModelData& model, std::string_view query, std::size_t limit,
                                       std::string_view key);
// The same on a question model already fetched, given the tokens
// (tokenize_question) of the whole query when the caller has them.
std::optional<double> search_hit_score(const QuestionModel& qm, std::string_view query,
                                       const std::vector<Token>* query_tokens, std::size_t limit,
                                       std::string_view key);

// A normalised query word's candidate terms: exact, prefix, edit distance; at most 40.
std::vector<TermMatch> match_terms(const std::vector<std::string>& vocabulary, std::string_view word, bool as_prefix);
// The same with the vocabulary's code points decoded already (vocabulary_chars of it).
std::vector<TermMatch> match_terms(const std::vector<std::string>& vocabulary, const VocabularyChars& term_chars,
                                   std::string_view word, bool as_prefix);

// A hit's "score": the score to 3 decimals, halves away from zero; null when not finite.
JsonValue hit_score(float score);

}  // namespace dwem
