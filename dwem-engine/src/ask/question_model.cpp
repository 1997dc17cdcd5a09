// The question model: every capability's weighted term groups, the term
// weights and the vocabulary derived from them, name words, learned documented
// forms, input symbols and input signatures; and the process-wide cache that
// builds it once per model identity (never shared by two models, also at one
// address) and fingerprint.
#include "ask/question_model.h"


#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <mutex>
#include <numeric>
#include <optional>

#include "ask/forms.h"
#include "ask/tokens.h"
#include "base/text_parts.h"
#include "base/utf8.h"

namespace dwem {
namespace {

// Turns a model's relations and procedures into one QuestionModel and keeps finished models for
// reuse. build_question_model first makes an entry with weighted term groups per capability, then
// derives term weights from all entries, and from those the postings and the sorted vocabulary
// whose positions the later tables use, so its steps depend on their order. For inexact words,
// vocabulary_chars hashes each term with up to two characters left out, and deletion_neighbours
// finds the terms behind such a hash. question_model is the way in: it compares identity and
// fingerprint with a mutex-guarded list shared by all threads and builds only on a miss.
void append_views(std::vector<std::string_view>& out, const std::vector<std::string>& texts) {
  out.insert(out.end(), texts.begin(), texts.end());
}

// The group weights rank where a term was found, from 4.0 for the name down to 0.7 for the method
// text. A term found in several groups later counts with the highest of them.
CapabilityEntry procedure_entry(const Capability& c) {
  CapabilityEntry e;
  e.key = c.key;
  e.name = c.name;
  e.kind = "procedure";
  const std::string topic = blanks_for_underscores(c.topic);
  e.topic = topic.empty() ? "other" : topic;

  // These views point into the capability and are used only within this function; the entry itself
  // receives copies.
  std::vector<std::string_view> keywords;
  append_views(keywords, c.keywords);
  std::vector<std::string_view> meanings;
  for (const InputSpec& input : c.inputs) meanings.push_back(input.meaning);
  for (const OutputSpec& output : c.outputs) meanings.push_back(output.meaning);
  std::vector<std::string_view> examples;
  append_views(examples, c.templates);
  append_views(examples, c.questions);

  add_term_group(e.groups, 4.0f, {c.name});
  add_term_group(e.groups, 3.5f, {blanks_for_underscores(c.key)});
  add_term_group(e.groups, 3.0f, keywords);
  // Uses the capability's own topic, not the "other" put into e.topic, so the filler does not
  // become a searchable term.
  add_term_group(e.groups, 2.0f, {topic});
  add_term_group(e.groups, 1.5f, meanings);
  add_term_group(e.groups, 1.0f, examples);
  add_term_group(e.groups, 0.7f, {c.method});

  e.snippets.assign(examples.begin(), examples.end());
  e.snippets.push_back(c.method);
  e.summary = c.method;
  return e;
}

// Uses the same weight scale as procedure_entry, so relations and procedures can be ranked
// together. Symbol descriptions and kinds take the place of input and output meanings.
CapabilityEntry formula_entry(const Relation& r) {
  CapabilityEntry e;
  e.key = r.key;
  e.name = r.name;
  e.kind = "formula";
  const std::string family = blanks_for_underscores(r.family);
  e.topic = family.empty() ? "formulas" : family;

  std::vector<std::string> symbol_texts;
  // symbol_texts owns the joined strings and must be complete before views of them are taken,
  // because growing the vector could move them.
  for (const RelationSymbol& s : r.order) symbol_texts.push_back(s.desc + " " + blanks_for_underscores(s.kind));
  std::vector<std::string_view> symbols;
  append_views(symbols, symbol_texts);
  std::vector<std::string_view> examples;
  append_views(examples, r.examples);
  std::vector<std::string_view> assumptions;
  append_views(assumptions, r.assumptions);

  add_term_group(e.groups, 4.0f, {r.name});
  add_term_group(e.groups, 3.5f, {blanks_for_underscores(r.key)});
  add_term_group(e.groups, 2.0f, {family});
  add_term_group(e.groups, 1.5f, symbols);
  add_term_group(e.groups, 1.0f, examples);
  add_term_group(e.groups, 0.7f, assumptions);

  e.snippets = r.examples;
  // The equation becomes a snippet but joins no term group, so a word that occurs only there gets
  // no weight from it.
  e.snippets.push_back(r.equation);
  e.summary = r.equation;
  return e;
}

// ln(N / df + 1) for every term, where df counts the entries using the term.
std::unordered_map<std::string, float> term_weights(const std::vector<CapabilityEntry>& entries) {
  struct Usage {
    std::size_t entries = 0;
    std::size_t last = std::numeric_limits<std::size_t>::max();  // the last entry counted
  };
  std::unordered_map<std::string, Usage> usage;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (const TermGroup& group : entries[i].groups) {
      for (const std::string& term : group.terms) {
        Usage& u = usage[term];
        // Counts an entry once however many of its groups hold the term. A term in both name and
        // keywords of entry 3 sets `last` to 3 the first time and is skipped the second. The start
        // value matches no entry index.
        if (u.last != i) {
          u.last = i;
          ++u.entries;
        }
      }
    }
  }
  const float n = static_cast<float>(std::max<std::size_t>(entries.size(), 1));
  std::unordered_map<std::string, float> weights;
  weights.reserve(usage.size());
  for (const auto& [term, u] : usage) {
    // With 100 entries, a term used by one gets ln(101), about 4.62, and a term used by all gets
    // ln(2), about 0.69. Common terms thus weigh less but never reach zero.
    const float ratio = n / static_cast<float>(u.entries) + 1.0f;
    weights.emplace(term, static_cast<float>(std::log(static_cast<double>(ratio))));
  }
  return weights;
}

// Words are sorted and each is kept once, so a repeated word adds to `total` only once. Words
// without a weight stay in the list but add nothing.
NameWords name_words_of(std::string_view name, const std::unordered_map<std::string, float>& weights) {
  NameWords nw;
  nw.words = text_terms(name);
  std::ranges::sort(nw.words);
  nw.words.erase(std::unique(nw.words.begin(), nw.words.end()), nw.words.end());
  for (const std::string& word : nw.words) {
    auto it = weights.find(word);
    if (it != weights.end()) nw.total += it->second;
  }
  return nw;
}

// SipHash-1-3 with both keys 0. Bytes are gathered into little-endian words
// and each whole word is compressed at once: every question and search takes
// the fingerprint, so it runs a word at a time rather than a byte at a time.
class SipHash13 {
 public:
  void add_text(std::string_view text) {
    // Fills a partly gathered word byte by byte, so that the loop below starts on a word boundary
    // with nothing pending.
    std::size_t at = 0;
    while (at < text.size() && length_ % 8 != 0) add_byte(static_cast<std::uint8_t>(text[at++]));
    for (; at + 8 <= text.size(); at += 8) {
      std::uint64_t word = 0;
      // Reads byte 7 first, so text[at] ends up in the lowest byte whatever the byte order of the
      // machine. This has to agree with the order in add_byte.
      for (int i = 7; i >= 0; --i) word = (word << 8) | static_cast<std::uint8_t>(text[at + i]);
      compress(word);
      length_ += 8;
    }
    while (at < text.size()) add_byte(static_cast<std::uint8_t>(text[at++]));
    // Marks the end of the text, so that moving a character across a border changes the hash:
    // "ab", "c" feeds 61 62 FF 63 FF, while "a", "bc" feeds 61 FF 62 63 FF.
    add_byte(0xFF);
  }
  // Feeds the number as eight little-endian bytes. On a word boundary nothing is pending, so
  // compressing it whole gives the same state as the byte loop.
  void add_count(std::uint64_t n) {
    if (length_ % 8 == 0) {
      compress(n);
      length_ += 8;
      return;
    }
    for (int i = 0; i < 8; ++i) add_byte(static_cast<std::uint8_t>(n >> (8 * i)));
  }
  // The last word holds the low 8 bits of the length in its top byte and the up to 7 pending bytes
  // below. Call it once, after all input, since it changes the state.
  std::uint64_t finish() {
    const std::uint64_t last = (length_ << 56) | pending_;
    compress(last);
    v2_ ^= 0xFF;
    for (int i = 0; i < 3; ++i) round();
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

 private:
  void add_byte(std::uint8_t b) {
    // The length gives the byte's place: after 10 bytes the next one is shifted by 16 bits, to
    // byte 2 of the word.
    pending_ |= std::uint64_t{b} << (8 * (length_ % 8));
    if (++length_ % 8 == 0) {
      compress(pending_);
      pending_ = 0;
    }
  }
  // One round per word and three in finish() are the 1 and 3 of SipHash-1-3.
  void compress(std::uint64_t m) {
    v3_ ^= m;
    round();
    v0_ ^= m;
  }
  void round() {
    v0_ += v1_;
    v1_ = std::rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = std::rotl(v0_, 32);
    v2_ += v3_;
    v3_ = std::rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = std::rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = std::rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = std::rotl(v2_, 32);
  }

  // "somepseudorandomlygeneratedbytes" xor the zero keys.
  std::uint64_t v0_ = 0x736f6d6570736575;
  std::uint64_t v1_ = 0x646f72616e646f6d;
  std::uint64_t v2_ = 0x6c7967656e657261;
  std::uint64_t v3_ = 0x7465646279746573;
  std::uint64_t pending_ = 0;  // the bytes after the last whole word, little-endian
  // Counts all bytes fed, whole words included; its remainder by 8 is the number of bytes waiting
  // in pending_.
  std::uint64_t length_ = 0;
};

// A model that changes gets a new record with a new fingerprint. The earlier record stays until it
// is pushed out.
struct CacheRecord {
  std::uint64_t identity;  // the model's ModelIdentity, never reused in the process
  std::uint64_t fingerprint;
  std::shared_ptr<const QuestionModel> model;
};

// At this size the record added first is dropped, however recently it was used.
constexpr std::size_t kMaxCachedModels = 64;

// Every step under the lock is a lookup or one vector change, so an exception
// there (bad_alloc) leaves the records whole and the cache in use.
struct ModelCache {
  std::mutex mutex;
  std::vector<CacheRecord> records;  // oldest first
};

// Never destroyed: threads that are never joined may still ask at exit.
ModelCache& model_cache() {
  static ModelCache* const cache = new ModelCache;
  return *cache;
}

// What the fingerprint covers, as this thread last saw it for one model, with
// that fingerprint: when nothing covered has changed since, comparing the
// texts is much cheaper than hashing them again.
struct FingerprintMemo {
  struct Procedure {
    std::string key, name;
    std::size_t templates = 0, inputs = 0;
  };
  // Empty until something is remembered. An empty optional differs from any identity, so the first
  // check fails and the fingerprint is computed.
  std::optional<std::uint64_t> identity;
  std::uint64_t fingerprint = 0;
  std::string model, version;
  std::size_t forms = 0;
  std::vector<std::string> formula_keys;
  std::vector<Procedure> procedures;

  // Must compare everything that model_fingerprint feeds into the hash. A field added there but
  // not here would let an old fingerprint pass for a changed model. The sizes are compared first
  // so that the loops can index both lists.
  bool covers(const ModelData& m) const {
    if (identity != m.identity.value() || model != m.model || version != m.version || forms != m.forms.size() ||
        formula_keys.size() != m.formulas.size() || procedures.size() != m.procedures.size())
      return false;
    for (std::size_t i = 0; i < formula_keys.size(); ++i) {
      if (formula_keys[i] != m.formulas[i].key) return false;
    }
    for (std::size_t i = 0; i < procedures.size(); ++i) {
      const Procedure& p = procedures[i];
      const Capability& c = m.procedures[i];
      if (p.key != c.key || p.name != c.name || p.templates != c.templates.size() || p.inputs != c.inputs.size())
        return false;
    }
    return true;
  }

  // Keeps one model per thread. A thread that alternates between two models overwrites the memo
  // and hashes again at each switch.
  void remember(const ModelData& m, std::uint64_t print) {
    identity = m.identity.value();
    fingerprint = print;
    model = m.model;
    version = m.version;
    forms = m.forms.size();
    formula_keys.clear();
    for (const Relation& r : m.formulas) formula_keys.push_back(r.key);
    procedures.clear();
    for (const Capability& c : m.procedures) procedures.push_back({c.key, c.name, c.templates.size(), c.inputs.size()});
  }
};

std::uint64_t remembered_fingerprint(const ModelData& model) {
  // Each thread has its own memo, so reading and updating it needs no lock.
  thread_local FingerprintMemo memo;
  if (memo.covers(model)) return memo.fingerprint;
  const std::uint64_t print = model_fingerprint(model);
  memo.remember(model, print);
  return print;
}

}  // namespace

// The result depends on the order of the pairs. That suits signatures from input_signature, which
// are sorted before they are used as keys.
std::size_t InputSignatureHash::operator()(const InputSignature& s) const noexcept {
  std::hash<std::string> hash;
  std::size_t h = s.size();
  for (const auto& [type, kind] : s) {
    for (std::size_t part : {hash(type), hash(kind)}) h ^= part + 0x9e3779b97f4a7c15 + (h << 6) + (h >> 2);
  }
  return h;
}

// Builds, per term, a list of the entries using it, in ascending entry order with one posting per
// entry. A term in a name (4.0) and in an example (1.0) of one entry gives a single posting with
// 4.0.
TermEntries term_entries(const std::vector<CapabilityEntry>& entries,
                         const std::unordered_map<std::string, float>& weights) {
  TermEntries index;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto entry = static_cast<std::uint32_t>(i);
    for (const TermGroup& group : entries[i].groups) {
      for (const std::string& term : group.terms) {
        const auto weight = weights.find(term);
        if (weight == weights.end()) continue;  // counts nothing
        // The list is created only after a weight was found, so a term without weight leaves no
        // empty list behind.
        std::vector<TermPosting>& postings = index[term];
        // Entries are visited in ascending order, so looking at the last posting is enough to tell
        // whether this entry already has one.
        if (postings.empty() || postings.back().entry != entry) {
          postings.push_back({entry, group.weight, weight->second});
        } else {
          postings.back().group_weight = std::max(postings.back().group_weight, group.weight);
        }
      }
    }
  }
  return index;
}

// The texts share one set of terms, so a word repeated among them counts once. A group is added
// even if it ends up with no terms.
void add_term_group(std::vector<TermGroup>& groups, float weight, const std::vector<std::string_view>& texts) {
  TermGroup group;
  group.weight = weight;
  for (std::string_view text : texts) {
    for (std::string& term : text_terms(text)) group.terms.insert(std::move(term));
  }
  groups.push_back(std::move(group));
}

// Sorting makes the order of the inputs irrelevant, while duplicates are kept, so two masses
// differ from one. An empty type counts as "number": a mass of type "number" and a length without
// type give (number, length), (number, mass).
InputSignature input_signature(const std::vector<InputSpec>& inputs, bool required_only) {
  InputSignature sig;
  for (const InputSpec& input : inputs) {
    if (required_only && !input.required) continue;
    sig.emplace_back(input.type.empty() ? "number" : input.type, input.kind);
  }
  std::ranges::stable_sort(sig);
  return sig;
}

InputSignature marked_signature_of_all_inputs(const std::vector<InputSpec>& inputs) {
  InputSignature signature = input_signature(inputs, false);
  // Added after the sort, so it stays last. The mark keeps a signature of all inputs apart from
  // one of required inputs only, as both kinds are keys of the same map.
  signature.emplace_back("*", "all");
  return signature;
}

std::vector<std::string>& signature_entry(
    std::unordered_map<InputSignature, std::vector<std::string>, InputSignatureHash>& map, const InputSignature& sig) {
  // Finds the list for the signature or creates an empty one, so callers can append straight away.
  return map.try_emplace(sig).first->second;
}

namespace {

// A variant's slot hash from its polynomial value and length; never 0, the empty slot.
std::uint64_t variant_hash(std::uint64_t value, std::size_t length) {
  // Mixes the length in, so that variants of different lengths with the same polynomial value
  // still get different hashes.
  std::uint64_t h = value ^ (length * 0x9e3779b97f4a7c15ull);
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 32;
  // Setting the lowest bit keeps the hash from being 0, which marks a free slot in the table.
  return h | 1;
}

}  // namespace

// Appends to `out` without clearing it: first the word itself, then its variants with one and, if
// asked, two characters left out. Only the first 40 characters count, which bounds the output at 1
// + 40 + 780 = 821 hashes. The same variant may still come up more than once.
void deletion_hashes(std::span<const char32_t> chars, std::size_t deletions, std::vector<std::uint64_t>& out) {
  // Polynomial values (mod 2^64) of the prefixes: a variant's value is put
  // together from its pieces without writing the variant out.
  constexpr std::size_t kMaxChars = 40;
  constexpr std::uint64_t kBase = 0x100000001b3ull;
  const std::size_t n = std::min(chars.size(), kMaxChars);
  std::array<std::uint64_t, kMaxChars + 1> prefix;
  std::array<std::uint64_t, kMaxChars + 1> power;
  prefix[0] = 0;
  power[0] = 1;
  for (std::size_t k = 0; k < n; ++k) {
    // Adding 1 lets a character with code 0 still change the value. Overflow is intended: unsigned
    // arithmetic wraps, which is the mod 2^64 of the scheme.
    prefix[k + 1] = prefix[k] * kBase + (static_cast<std::uint64_t>(chars[k]) + 1);
    power[k + 1] = power[k] * kBase;
  }
  // The value of the characters from `from` up to but not including `to`, as if they stood alone.
  // An empty range gives 0.
  const auto piece = [&](std::size_t from, std::size_t to) { return prefix[to] - prefix[from] * power[to - from]; };
  out.push_back(variant_hash(prefix[n], n));
  if (deletions == 0) return;
  for (std::size_t i = 0; i < n; ++i) {
    // Leaving out either of two equal neighbours gives the same variants.
    if (i > 0 && chars[i] == chars[i - 1]) continue;
    // The part before i is shifted by the n - 1 - i characters that follow the gap. For "cat" and
    // i = 1 this is prefix[1] * power[1] + piece(2, 3), the value of "ct".
    out.push_back(variant_hash(prefix[i] * power[n - 1 - i] + piece(i + 1, n), n - 1));
    if (deletions < 2) continue;
    for (std::size_t q = i + 1; q < n; ++q) {
      // The first q after i is kept even if both characters are equal, because leaving out both is
      // a variant of its own: "aab" has to yield "b".
      if (q > i + 1 && chars[q] == chars[q - 1]) continue;
      out.push_back(
          variant_hash(prefix[i] * power[n - 2 - i] + piece(i + 1, q) * power[n - 1 - q] + piece(q + 1, n), n - 2));
    }
  }
}

// Gives the positions of the terms that have a variant with this hash, or an empty span. A shared
// hash only makes a term a candidate. The span points into `v`, which has to outlive it.
std::span<const std::uint32_t> deletion_neighbours(const VocabularyChars& v, std::uint64_t hash) {
  if (v.deletion_slots.empty()) return {};
  // Works as a remainder because the number of slots is a power of two.
  const std::size_t mask = v.deletion_slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const DeletionSlot& slot = v.deletion_slots[i];
    if (slot.hash == hash) return std::span(v.deletion_terms).subspan(slot.begin, slot.end - slot.begin);
    // Slots are filled once and never emptied, so a free slot on the way shows that the hash is
    // absent. At least half the slots are free, which makes the search end.
    if (slot.hash == 0) return {};
  }
}

VocabularyChars vocabulary_chars(const std::vector<std::string>& vocabulary) {
  // Has to agree with the limit in deletion_hashes, so that the stored characters and the hashed
  // ones cover the same part of a term.
  constexpr std::size_t kMaxChars = 40;  // what the edit distance compares
  VocabularyChars out;
  out.starts.reserve(vocabulary.size() + 1);
  for (const std::string& term : vocabulary) {
    out.starts.push_back(static_cast<std::uint32_t>(out.chars.size()));
    for (std::size_t pos = 0, n = 0; pos < term.size() && n < kMaxChars; pos += utf8_width(term, pos), ++n)
      out.chars.push_back(utf8_decode(term, pos));
  }
  // A closing entry gives the last term an end as well: "ab" and "c" have the starts 0, 2, 3.
  out.starts.push_back(static_cast<std::uint32_t>(out.chars.size()));
  out.order.resize(vocabulary.size());
  std::iota(out.order.begin(), out.order.end(), std::uint32_t{0});
  std::ranges::stable_sort(out.order, [&](std::uint32_t a, std::uint32_t b) { return vocabulary[a] < vocabulary[b]; });
  out.rank.resize(vocabulary.size());
  // `rank` is the inverse of `order`. For the terms c, a, b, `order` is 1, 2, 0 and `rank` is 2,
  // 0, 1.
  for (std::size_t r = 0; r < out.order.size(); ++r) out.rank[out.order[r]] = static_cast<std::uint32_t>(r);

  // (variant hash, term) pairs, grouped by hash, each pair once.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> variants;
  std::vector<std::uint64_t> hashes;
  for (std::uint32_t t = 0; t < vocabulary.size(); ++t) {
    // deletion_hashes appends, so without this the variants of earlier terms would be credited to
    // this one.
    hashes.clear();
    deletion_hashes(std::span(out.chars).subspan(out.starts[t], out.starts[t + 1] - out.starts[t]), 2, hashes);
    for (const std::uint64_t h : hashes) variants.emplace_back(h, t);
  }
  // Puts equal hashes side by side with their terms ascending; the removal of duplicates and the
  // grouping below both rely on that.
  std::ranges::sort(variants);
  variants.erase(std::unique(variants.begin(), variants.end()), variants.end());
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < variants.size(); ++i) distinct += i == 0 || variants[i].first != variants[i - 1].first;
  // An empty vocabulary leaves the slot list empty, which deletion_neighbours checks before it
  // computes a mask.
  if (distinct == 0) return out;
  // Twice the number of distinct hashes, rounded up to a power of two: 5 hashes get 16 slots.
  out.deletion_slots.resize(std::bit_ceil(distinct * 2));
  out.deletion_terms.reserve(variants.size());
  const std::size_t mask = out.deletion_slots.size() - 1;
  for (std::size_t i = 0; i < variants.size();) {
    const std::uint64_t h = variants[i].first;
    const auto begin = static_cast<std::uint32_t>(out.deletion_terms.size());
    // The terms of one hash lie together in deletion_terms, so the slot needs only their begin and
    // end.
    for (; i < variants.size() && variants[i].first == h; ++i) out.deletion_terms.push_back(variants[i].second);
    std::size_t at = h & mask;
    while (out.deletion_slots[at].hash != 0) at = (at + 1) & mask;
    // Each distinct hash arrives here once, so the search for a place looks only for a free slot
    // and never for an equal hash.
    out.deletion_slots[at] = {h, begin, static_cast<std::uint32_t>(out.deletion_terms.size())};
  }
  return out;
}

// Of forms, templates and inputs only the counts go in, and of a relation only its key. A change
// to other text, such as a symbol's description, leaves the fingerprint as it was.
std::uint64_t model_fingerprint(const ModelData& model) {
  SipHash13 h;
  h.add_text(model.model);
  h.add_text(model.version);
  h.add_count(model.forms.size());
  for (const Relation& r : model.formulas) h.add_text(r.key);
  for (const Capability& c : model.procedures) {
    h.add_text(c.key);
    h.add_text(c.name);
    h.add_count(c.templates.size());
    h.add_count(c.inputs.size());
  }
  return h.finish();
}

std::shared_ptr<const QuestionModel> build_question_model(const ModelData& model) {
  auto qm = std::make_shared<QuestionModel>();
  // Relations come first, then procedures. Postings and name_words refer to entries by this
  // position, so the list must not be reordered later.
  qm->entries.reserve(model.formulas.size() + model.procedures.size());
  for (const Relation& r : model.formulas) qm->entries.push_back(formula_entry(r));
  for (const Capability& c : model.procedures) qm->entries.push_back(procedure_entry(c));
  for (CapabilityEntry& e : qm->entries) {
    for (const std::string& snippet : e.snippets) e.snippet_terms.push_back(text_terms(snippet));
    e.key_lower = lower_case(e.key);
    e.name_lower = lower_case(e.name);
  }

  // Needs the groups of all entries, since a weight depends on how many entries use the term.
  qm->term_weights = term_weights(qm->entries);
  qm->term_entries = term_entries(qm->entries, qm->term_weights);
  qm->vocabulary.reserve(qm->term_weights.size());
  for (const auto& [term, weight] : qm->term_weights) qm->vocabulary.push_back(term);
  // The map yields its terms in no fixed order. Sorting gives each term a stable position and is
  // what the binary searches below require.
  std::ranges::sort(qm->vocabulary);
  // Must follow the sort, because its tables refer to terms by their position in the vocabulary.
  qm->vocabulary_chars = vocabulary_chars(qm->vocabulary);
  qm->postings_at.reserve(qm->vocabulary.size());
  for (const std::string& term : qm->vocabulary) {
    const auto it = qm->term_entries.find(std::string_view(term));
    // Copies the postings into a list parallel to the vocabulary, so a known position leads to
    // them without hashing the term again.
    qm->postings_at.push_back(it != qm->term_entries.end() ? it->second : std::vector<TermPosting>());
  }
  for (CapabilityEntry& e : qm->entries) {
    for (const std::vector<std::string>& terms : e.snippet_terms) {
      std::vector<std::uint32_t>& positions = e.snippet_positions.emplace_back();
      for (const std::string& term : terms) {
        const auto at = std::ranges::lower_bound(qm->vocabulary, term);
        // A snippet word outside the vocabulary, such as one found only in an equation, is left
        // out, so the positions can be fewer than the snippet's terms.
        if (at != qm->vocabulary.end() && *at == term)
          positions.push_back(static_cast<std::uint32_t>(at - qm->vocabulary.begin()));
      }
    }
  }

  for (const JsonValue& form : model.forms) {
    // Entries that are not usable are dropped, so positions in qm->forms need not match those in
    // model.forms.
    if (std::optional<StructuredForm> f = read_documented_form(model, form)) qm->forms.push_back(std::move(*f));
  }

  // Symbols are stored in lower case, so a lookup has to lower its word too, and names that differ
  // only in case fall together.
  for (const Relation& r : model.formulas) {
    for (const RelationSymbol& s : r.order) qm->symbols.insert(lower_case(s.name));
  }
  for (const Capability& c : model.procedures) {
    for (const InputSpec& input : c.inputs) qm->symbols.insert(lower_case(input.symbol));
  }

  qm->name_words.reserve(qm->entries.size());
  for (const CapabilityEntry& e : qm->entries) {
    // name_words runs parallel to the entries; within each, `terms` and `weights` run parallel to
    // `words`.
    NameWords& name = qm->name_words.emplace_back(name_words_of(e.name, qm->term_weights));
    for (const std::string& word : name.words) {
      const auto at = std::ranges::lower_bound(qm->vocabulary, word);
      const bool term = at != qm->vocabulary.end() && *at == word;
      // The largest 32-bit value stands for a word outside the vocabulary and must not be used as
      // a position.
      name.terms.push_back(term ? static_cast<std::uint32_t>(at - qm->vocabulary.begin()) : 0xFFFFFFFFu);
      name.weights.push_back(term ? qm->term_weights.at(word) : 0.0f);
    }
  }

  for (const Capability& c : model.procedures) {
    // Files each procedure twice: under its required inputs and, marked, under all of them. With
    // one required and one optional input, the first key has one pair and the second has two plus
    // the mark. Procedures sharing a key keep the model's order.
    signature_entry(qm->signatures, input_signature(c.inputs, true)).push_back(c.key);
    signature_entry(qm->signatures, marked_signature_of_all_inputs(c.inputs)).push_back(c.key);
  }
  return qm;
}

std::shared_ptr<const QuestionModel> question_model(const ModelData& model) {
  // The fingerprint is checked on every call: it is what notices a model whose
  // capability lists were changed after an earlier question.
  const std::uint64_t identity = model.identity.value();
  const std::uint64_t fingerprint = remembered_fingerprint(model);
  ModelCache& cache = model_cache();
  {
    // The inner block releases the lock before a build starts.
    std::lock_guard lock(cache.mutex);
    for (const CacheRecord& r : cache.records) {
      if (r.identity == identity && r.fingerprint == fingerprint) return r.model;
    }
  }

  // Built without the lock, so a long build never blocks another lookup.
  std::shared_ptr<const QuestionModel> built = build_question_model(model);
  std::lock_guard lock(cache.mutex);
  // Callers that still hold the dropped model keep it alive through their shared pointer.
  if (cache.records.size() >= kMaxCachedModels) cache.records.erase(cache.records.begin());
  // Two threads that miss at the same moment each build and add a record. Later lookups stop at
  // the earlier one, while each of the two callers uses the model it built.
  cache.records.push_back({identity, fingerprint, built});
  return built;
}

}  // namespace dwem
