// The capability search: a short query's words matched tolerantly against the
// vocabulary (exactly, as the beginning of a term, within a small edit
// distance), scored, rewarded for covering a capability's name or naming its
// key, and written as a JSON array of hits, each with a snippet.
#include "ask/search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>

#include "base/abort.h"
#include "ask/tokens.h"
#include "base/utf8.h"

namespace dwem {
namespace {

constexpr std::size_t kMaxQueryChars = 200;
constexpr std::size_t kMaxQueryWords = 12;
constexpr std::size_t kMaxMatches = 40;
constexpr std::size_t kMaxEditChars = 40;
constexpr std::size_t kSnippetChars = 160;

// The first code points of a text, at most 40: what the edit distance compares.
struct EditChars {
  std::array<char32_t, kMaxEditChars> chars;
  std::size_t size = 0;
};

EditChars edit_chars(std::string_view text) {
  EditChars out;
  for (std::size_t pos = 0; pos < text.size() && out.size < kMaxEditChars; pos += utf8_width(text, pos))
    out.chars[out.size++] = utf8_decode(text, pos);
  return out;
}

// The Levenshtein distance of a and b when it is at most `allowed`; none as
// soon as a completed row exceeds it. Only the cells within `allowed` of the
// diagonal are computed: a path through any other costs more than allowed,
// so the others count as allowed + 1.
std::optional<std::size_t> bounded_edit_distance(const EditChars& a, std::span<const char32_t> b, std::size_t allowed) {
  // Lengths further apart than allowed are as far apart at least.
  if (a.size > b.size() + allowed || b.size() > a.size + allowed) return std::nullopt;
  const std::size_t over = allowed + 1;
  std::array<std::size_t, kMaxEditChars + 1> rows[2];
  std::size_t* above = rows[0].data();
  std::size_t* row = rows[1].data();
  // Row 0 as far as the first row's band reads it; the next rows extend their reach cell by cell.
  for (std::size_t j = 0; j <= std::min(b.size(), allowed + 1); ++j) above[j] = std::min(j, over);
  for (std::size_t i = 1; i <= a.size; ++i) {
    const std::size_t first = i > allowed ? i - allowed : 1;
    const std::size_t last = std::min(b.size(), i + allowed);
    // The cells next to the band: left of it, which this row reads, and right
    // of it, which the next row reads above its band's last cell.
    row[first - 1] = first == 1 ? std::min(i, over) : over;
    if (last + 1 <= b.size()) row[last + 1] = over;
    std::size_t smallest = row[first - 1];
    for (std::size_t j = first; j <= last; ++j) {
      const std::size_t substitution = above[j - 1] + (a.chars[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({above[j] + 1, row[j - 1] + 1, substitution, over});
      smallest = std::min(smallest, row[j]);
    }
    if (smallest > allowed) return std::nullopt;
    std::swap(above, row);
  }
  if (above[b.size()] > allowed) return std::nullopt;
  return above[b.size()];
}

// Every matched term with its best weight over all match lists.
using MatchedTerms = std::unordered_map<std::string_view, float>;

MatchedTerms matched_terms(const std::vector<std::vector<TermMatch>>& lists) {
  MatchedTerms matched;
  for (const std::vector<TermMatch>& list : lists) {
    for (const TermMatch& m : list) {
      auto [it, added] = matched.try_emplace(m.term, m.weight);
      if (!added) it->second = std::max(it->second, m.weight);
    }
  }
  return matched;
}

// The query's words from its Word tokens, apostrophes removed, at most 12.
std::vector<std::string> query_words(std::span<const Token> tokens) {
  std::vector<std::string> words;
  for (const Token& token : tokens) {
    if (token.kind != TokenKind::Word) continue;
    std::string word = token.lower;
    std::erase(word, '\'');
    words.push_back(std::move(word));
    if (words.size() == kMaxQueryWords) break;
  }
  return words;
}

// One match list per looked-up word, then one per hyphen piece of it. The
// prefix word (the last one, while it is still being typed) is looked up even
// when it is a stop word.
std::vector<std::vector<TermMatch>> query_match_lists(const std::vector<std::string>& vocabulary,
                                                      const VocabularyChars& term_chars,
                                                      const std::vector<std::string>& words, bool last_is_prefix) {
  std::vector<std::vector<TermMatch>> lists;
  std::vector<std::pair<std::size_t, std::size_t>> lists_of_word;  // [from, to) in lists, per word
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const bool prefix_word = last_is_prefix && i + 1 == words.size();
    const std::size_t from = lists.size();
    // A word said again ("mmHg" after every pressure) gives its lists again.
    const auto earlier = std::ranges::find(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(i), word);
    if (!prefix_word && earlier != words.begin() + static_cast<std::ptrdiff_t>(i)) {
      const auto [first, last] = lists_of_word[static_cast<std::size_t>(earlier - words.begin())];
      for (std::size_t l = first; l < last; ++l) {
        std::vector<TermMatch> again = lists[l];
        lists.push_back(std::move(again));
      }
      lists_of_word.emplace_back(from, lists.size());
      continue;
    }
    if (!prefix_word && is_stop_word(word)) {
      lists_of_word.emplace_back(from, from);
      continue;
    }
    lists.push_back(match_terms(vocabulary, term_chars, normalize_word(word), prefix_word));
    for (std::size_t start = 0; word.find('-') != std::string::npos && start <= word.size();) {
      const std::size_t end = std::min(word.find('-', start), word.size());
      if (end - start >= 2)
        lists.push_back(match_terms(vocabulary, term_chars, normalize_word(word.substr(start, end - start)), false));
      start = end + 1;
    }
    lists_of_word.emplace_back(from, lists.size());
  }
  return lists;
}

// The first snippet text that holds a matched term (`holds` of its index),
// else the summary; cut to 160 characters, with "…" when it was longer.
template <class Holds>
std::string snippet(const CapabilityEntry& entry, Holds holds) {
  std::string_view text = entry.summary;
  for (std::size_t i = 0; i < entry.snippet_terms.size(); ++i) {
    if (holds(i)) {
      text = entry.snippets[i];
      break;
    }
  }
  std::size_t end = 0;
  for (std::size_t n = 0; n < kSnippetChars && end < text.size(); ++n) end += utf8_width(text, end);
  std::string out(text.substr(0, end));
  if (end < text.size()) out += "\u2026";
  return out;
}

// A query's ranking: every scored capability with its rewards, best first,
// and the match lists it came from (their terms choose the snippets).
struct Ranking {
  std::vector<std::vector<TermMatch>> lists;
  std::vector<ScoredCapability> scored;
  // When every match carries its vocabulary position: each position's best
  // weight (0 for a term not matched).
  bool by_position = false;
  std::vector<float> best_at;
};

// `query_tokens`, when given, are the tokens of the whole query: they serve
// when the query is within the characters the search reads. Not `ordered`,
// the capabilities stay in entry order.
Ranking rank(const QuestionModel& qm, std::string_view query, const std::vector<Token>* query_tokens = nullptr,
             bool ordered = true) {
  std::size_t end = 0;
  std::size_t last_char = 0;
  for (std::size_t n = 0; n < kMaxQueryChars && end < query.size(); ++n) {
    last_char = end;
    end += utf8_width(query, end);
  }
  const std::string_view working = query.substr(0, end);
  // White space after the last word tells that the word is complete.
  const bool last_is_prefix = working.empty() || !is_white_space_at(working, last_char);

  Ranking ranking;
  std::vector<Token> own_tokens;
  if (query_tokens == nullptr || working.size() != query.size()) {
    own_tokens = tokenize_question(working);
    query_tokens = &own_tokens;
  }
  ranking.lists = query_match_lists(qm.vocabulary, qm.vocabulary_chars, query_words(*query_tokens), last_is_prefix);
  ranking.scored = score_capabilities(qm, ranking.lists, false);
  // Name coverage compares vocabulary positions when the lists and the name
  // words carry them, else the terms themselves.
  const bool by_position = std::ranges::all_of(ranking.lists, [&](const std::vector<TermMatch>& list) {
    return std::ranges::all_of(list, [&](const TermMatch& m) { return m.term_index < qm.vocabulary.size(); });
  });
  ranking.by_position = by_position;
  std::vector<float>& best_at = ranking.best_at;
  best_at.assign(by_position ? qm.vocabulary.size() : 0, 0.0f);
  if (by_position) {
    for (const std::vector<TermMatch>& list : ranking.lists) {
      for (const TermMatch& m : list) best_at[m.term_index] = std::max(best_at[m.term_index], m.weight);
    }
  }
  std::optional<MatchedTerms> matched;

  const std::string lowered = lower_case(trim_white_space(working));
  std::string as_key = lowered;
  std::ranges::replace(as_key, ' ', '_');
  const bool name_test = utf8_length(lowered) >= 3;
  for (ScoredCapability& s : ranking.scored) {
    if (s.index >= qm.entries.size() || s.index >= qm.name_words.size())
      abort_computation("a scored capability is not in the question model");
    const NameWords& name = qm.name_words[s.index];
    const std::vector<std::string>& name_words = name.words;
    if (!name_words.empty()) {
      float covered = 0.0f;
      for (std::size_t w = 0; w < name_words.size(); ++w) {
        if (by_position && name.terms.size() == name_words.size()) {
          if (name.terms[w] < best_at.size() && best_at[name.terms[w]] > 0.0f) covered += best_at[name.terms[w]];
          continue;
        }
        if (!matched) matched = matched_terms(ranking.lists);
        const auto it = matched->find(name_words[w]);
        if (it != matched->end()) covered += it->second;
      }
      s.score += 3.0f * covered / static_cast<float>(name_words.size());
    }
    if (lowered.empty()) continue;
    const CapabilityEntry& entry = qm.entries[s.index];
    if (as_key == entry.key_lower) {
      s.score += 10.0f;
    } else if (name_test && entry.name_lower.find(lowered) != std::string::npos) {
      s.score += 3.0f;
    }
  }
  if (ordered) order_by_score(ranking.scored, qm);
  return ranking;
}

std::string ranked_hits(const ModelData& model, std::string_view query, std::size_t limit) {
  const std::shared_ptr<const QuestionModel> qm = question_model(model);
  const Ranking ranking = rank(*qm, query);
  std::optional<MatchedTerms> matched;
  JsonValue hits = JsonValue::array();
  for (std::size_t i = 0; i < std::min(limit, ranking.scored.size()); ++i) {
    const CapabilityEntry& entry = qm->entries[ranking.scored[i].index];
    JsonValue hit = JsonValue::object();
    hit.add("key", JsonValue::string(entry.key));
    hit.add("name", JsonValue::string(entry.name));
    hit.add("kind", JsonValue::string(std::string(entry.kind)));
    hit.add("topic", JsonValue::string(entry.topic));
    hit.add("score", hit_score(ranking.scored[i].score));
    const bool by_position = ranking.by_position && entry.snippet_positions.size() == entry.snippet_terms.size();
    hit.add("snippet", JsonValue::string(snippet(entry, [&](std::size_t i) {
      if (by_position) {
        return std::ranges::any_of(entry.snippet_positions[i],
                                   [&](std::uint32_t p) { return ranking.best_at[p] > 0.0f; });
      }
      if (!matched) matched = matched_terms(ranking.lists);
      return std::ranges::any_of(entry.snippet_terms[i], [&](const std::string& t) { return matched->contains(t); });
    })));
    hits.push_back(std::move(hit));
  }
  return write_json(hits);
}

double rounded_score(float score) { return std::round(static_cast<double>(score) * 1000.0) / 1000.0; }

}  // namespace

std::vector<TermMatch> match_terms(const std::vector<std::string>& vocabulary, std::string_view word, bool as_prefix) {
  return match_terms(vocabulary, vocabulary_chars(vocabulary), word, as_prefix);
}

std::vector<TermMatch> match_terms(const std::vector<std::string>& vocabulary, const VocabularyChars& term_chars,
                                   std::string_view word, bool as_prefix) {
  // Code points of another vocabulary (a model built by hand) are decoded anew.
  if (term_chars.starts.size() != vocabulary.size() + 1 || term_chars.rank.size() != vocabulary.size() ||
      term_chars.order.size() != vocabulary.size() || (term_chars.deletion_slots.empty() && !vocabulary.empty()))
    return match_terms(vocabulary, word, as_prefix);
  std::vector<TermMatch> matches;
  const std::size_t chars = utf8_length(word);
  const std::size_t allowed = chars < 7 ? 1 : 2;
  const float prefix_weight = as_prefix ? 0.85f : 0.7f;
  // Two characters begin too many terms unless the user is still typing them.
  const bool prefix_allowed = chars >= 3 || (chars == 2 && as_prefix);
  const bool edit_allowed = chars >= 4;
  const EditChars word_chars = edit_allowed ? edit_chars(word) : EditChars{};

  // The terms equal to the word or beginning with it stand together in byte
  // order, from the first term that is not below the word.
  const std::vector<std::uint32_t>& order = term_chars.order;
  const std::size_t first = static_cast<std::size_t>(
      std::ranges::lower_bound(order, word, std::less<>(), [&](std::uint32_t i) -> std::string_view {
        return vocabulary[i];
      }) - order.begin());
  std::size_t past = first;
  if (prefix_allowed) {
    for (; past < order.size() && vocabulary[order[past]].starts_with(word); ++past) {
      const std::string& term = vocabulary[order[past]];
      matches.push_back({term, term == word ? 1.0f : prefix_weight, order[past]});
    }
  } else {
    for (; past < order.size() && vocabulary[order[past]] == word; ++past)
      matches.push_back({vocabulary[order[past]], 1.0f, order[past]});
  }

  // The other terms within the allowed distance: each shares a variant with
  // the word when both leave out up to `allowed` code points.
  if (edit_allowed) {
    // Scratch kept per thread: a search runs many words, each needing both lists.
    thread_local std::vector<std::uint64_t> variants;
    thread_local std::vector<std::uint32_t> candidates;
    variants.clear();
    candidates.clear();
    deletion_hashes(std::span(word_chars.chars.data(), word_chars.size), allowed, variants);
    for (const std::uint64_t h : variants) {
      const std::span<const std::uint32_t> terms = deletion_neighbours(term_chars, h);
      candidates.insert(candidates.end(), terms.begin(), terms.end());
    }
    std::ranges::sort(candidates);
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (const std::uint32_t i : candidates) {
      if (term_chars.rank[i] >= first && term_chars.rank[i] < past) continue;
      const std::span<const char32_t> term_code_points(term_chars.chars.data() + term_chars.starts[i],
                                                       term_chars.starts[i + 1] - term_chars.starts[i]);
      if (std::optional<std::size_t> d = bounded_edit_distance(word_chars, term_code_points, allowed))
        matches.push_back({vocabulary[i], *d <= 1 ? 0.65f : 0.5f, i});
    }
  }

  // Terms are distinct, so the order is total and a plain sort is stable.
  std::ranges::sort(matches, [](const TermMatch& a, const TermMatch& b) {
    if (a.weight != b.weight) return a.weight > b.weight;
    return a.term < b.term;
  });
  if (matches.size() > kMaxMatches) matches.resize(kMaxMatches);
  return matches;
}

JsonValue hit_score(float score) { return JsonValue::number(rounded_score(score)); }

std::optional<double> search_hit_score(const ModelData& model, std::string_view query, std::size_t limit,
                                       std::string_view key) {
  return at_computation_boundary([&] { return search_hit_score(*question_model(model), query, nullptr, limit, key); },
                                 [] { return std::optional<double>(); });
}

std::optional<double> search_hit_score(const QuestionModel& qm, std::string_view query,
                                       const std::vector<Token>* query_tokens, std::size_t limit,
                                       std::string_view key) {
  const auto score = [&]() -> std::optional<double> {
    // Only the key's place is needed: the capabilities that rank before it
    // are counted, not sorted.
    const Ranking ranking = rank(qm, query, query_tokens, false);
    check_scores(ranking.scored, qm);
    // The best placed of the key's entries, should two share it.
    const ScoredCapability* hit = nullptr;
    for (const ScoredCapability& s : ranking.scored) {
      if (qm.entries[s.index].key == key && (hit == nullptr || ranks_before(s, *hit, qm))) hit = &s;
    }
    if (hit == nullptr) return std::nullopt;
    std::size_t before = 0;
    for (const ScoredCapability& s : ranking.scored) before += ranks_before(s, *hit, qm) ? 1 : 0;
    if (before >= limit) return std::nullopt;
    const double rounded = rounded_score(hit->score);
    // + 0.0 as the JSON number reads back: never -0.0.
    return std::isfinite(rounded) ? std::optional<double>(rounded + 0.0) : std::nullopt;
  };
  return at_computation_boundary(score, [] { return std::optional<double>(); });
}

std::string search_capabilities(const ModelData& model, std::string_view query, std::size_t limit) {
  // The search answers on the UI thread: a fault below it gives no hits, never an end of the program.
  return at_computation_boundary([&] { return ranked_hits(model, query, limit); }, [] { return std::string("[]"); });
}

}  // namespace dwem
