// The question model: the per-model index that question reading and the
// capability search share (weighted term groups, term weights, the sorted
// vocabulary, name words, learned documented forms, input symbols and input
// signatures). Built once per model, cached process-wide, immutable after
// building and shared by reference between threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ask/values.h"  // StructuredForm
#include "pack/pack.h"

namespace dwem {

using WordSet = std::unordered_set<std::string>;

struct TermGroup {
  float weight = 0.0f;
  WordSet terms;
};

struct CapabilityEntry {
  std::string key;
  std::string name;
  std::string topic;  // "_" shown as blanks; "other" (procedure) or "formulas" (formula) when empty
  std::vector<TermGroup> groups;
  std::vector<std::string> snippets;
  std::vector<std::vector<std::string>> snippet_terms;  // text_terms of each snippet, so a search tokenizes none
  // Per snippet, the vocabulary positions of those of its terms that are in
  // the vocabulary (only these can be matched); empty in a model built by hand.
  std::vector<std::vector<std::uint32_t>> snippet_positions;
  std::string summary;
  std::string_view kind;  // "procedure" or "formula"
  // lower_case of key and name, which every search compares with the query
  std::string key_lower;
  std::string name_lower;
};

struct NameWords {
  std::vector<std::string> words;  // text_terms of the name, sorted by bytes, distinct
  float total = 0.0f;              // sum of their term weights
  // Per word, its position in the model's vocabulary and its term weight;
  // 0xFFFFFFFF and 0 for a word that is not a term.
  std::vector<std::uint32_t> terms;
  std::vector<float> weights;
};

// A sorted list of (type, kind) pairs of a capability's inputs.
using InputSignature = std::vector<std::pair<std::string, std::string>>;

struct InputSignatureHash {
  std::size_t operator()(const InputSignature& s) const noexcept;
};

// One variant of the deletion neighbourhood: the terms that give the hash,
// deletion_terms[begin, end). A hash of 0 marks an empty slot.
struct DeletionSlot {
  std::uint64_t hash = 0;
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

// The code points of each term of a vocabulary, its first 40 at most, decoded
// once for the search's edit distances: term i's stand from starts[i] to
// starts[i + 1].
struct VocabularyChars {
  std::vector<char32_t> chars;
  std::vector<std::uint32_t> starts;  // one more than the terms
  // The terms in byte order (order[r] is the term of rank r, rank[i] the rank
  // of term i), so the equal and prefix terms are found by binary search
  // whatever order the vocabulary is in; the identity for a sorted one.
  std::vector<std::uint32_t> order;
  std::vector<std::uint32_t> rank;
  // The deletion neighbourhood of every term: the hash of its code points
  // with up to two of them left out, each with the terms that give it. Two
  // texts within edit distance 2 have a variant in common, so the tolerant
  // match looks up the word's variants instead of comparing the word with
  // every term of a near length. Open addressing, a power of 2 long.
  std::vector<DeletionSlot> deletion_slots;
  std::vector<std::uint32_t> deletion_terms;
};

VocabularyChars vocabulary_chars(const std::vector<std::string>& vocabulary);

// Appends the hash of every variant of `chars` with at most `deletions` (0 to
// 2) of its code points left out; a variant reached twice comes twice.
void deletion_hashes(std::span<const char32_t> chars, std::size_t deletions, std::vector<std::uint64_t>& out);

// The terms with a variant of this hash (a hash may be shared by chance: the
// caller checks each term).
std::span<const std::uint32_t> deletion_neighbours(const VocabularyChars& v, std::uint64_t hash);

// One capability entry that uses a term, with the largest weight among the
// entry's groups that hold it and the term's own weight: what the scorer
// multiplies.
struct TermPosting {
  std::uint32_t entry = 0;
  float group_weight = 0.0f;
  float term_weight = 0.0f;
};

using TermEntries = std::unordered_map<std::string, std::vector<TermPosting>, TextHash, std::equal_to<>>;

struct QuestionModel {
  std::vector<CapabilityEntry> entries;  // formulas first, then procedures, in pack order
  std::vector<std::string> vocabulary;   // every term, sorted by bytes
  VocabularyChars vocabulary_chars;      // of vocabulary
  std::vector<StructuredForm> forms;     // learned documented questions, in pack order
  std::vector<NameWords> name_words;     // one per entry
  std::unordered_map<std::string, float> term_weights;
  // Every term with the entries that use it, in entry order, so the scorer
  // visits only those entries.
  TermEntries term_entries;  // term_entries(entries, term_weights)
  // Per vocabulary position, that term's postings as in term_entries; empty
  // in a model built by hand, which is looked up by text.
  std::vector<std::vector<TermPosting>> postings_at;
  WordSet symbols;  // lower-cased input symbols (and formula symbol names)
  std::unordered_map<InputSignature, std::vector<std::string>, InputSignatureHash> signatures;
};

// The cached question model of `model` (built now when the cache has none).
std::shared_ptr<const QuestionModel> question_model(const ModelData& model);

std::shared_ptr<const QuestionModel> build_question_model(const ModelData& model);

// SipHash-1-3 (keys 0) over the model's identity texts and counts.
std::uint64_t model_fingerprint(const ModelData& model);

// Every term of the entries' groups that has a weight, with the entries that use it.
TermEntries term_entries(const std::vector<CapabilityEntry>& entries,
                         const std::unordered_map<std::string, float>& weights);

void add_term_group(std::vector<TermGroup>& groups, float weight, const std::vector<std::string_view>& texts);

// (type or "number", kind) of every input (only the required ones when asked), sorted.
InputSignature input_signature(const std::vector<InputSpec>& inputs, bool required_only);

// The signature of all inputs followed by the pair ("*", "all"), which keeps it
// apart from a signature of required inputs in the one map.
InputSignature marked_signature_of_all_inputs(const std::vector<InputSpec>& inputs);

std::vector<std::string>& signature_entry(
    std::unordered_map<InputSignature, std::vector<std::string>, InputSignatureHash>& map, const InputSignature& sig);

}  // namespace dwem
