// The asked result reader: which output of a procedure a question asks for.
// The head word of the asked phrase picks the outputs it names and the one
// whose words hold most of the asked words; a question whose asked phrase
// has no head word is read by the words of its asking sentence instead.
#include "ask/target.h"

#include <cstddef>
#include <string_view>
#include <utility>

#include "ask/question_model.h"  // lower_case
#include "ask/words.h"
#include "base/utf8.h"

namespace dwem {
namespace {

// A single asked word whatever its length; else the last of more than one
// character, so a symbol letter such as "x" never heads a longer phrase.
std::optional<std::string> head_word(const std::vector<std::string>& asked) {
  if (asked.size() == 1) return asked[0];
  for (auto word = asked.rbegin(); word != asked.rend(); ++word) {
    if (utf8_length(*word) > 1) return *word;
  }
  return std::nullopt;
}

std::vector<std::string> text_head_words(std::string_view text) {
  const std::vector<Token> tokens = tokenize_question(text);
  return head_phrase_words(tokens, tokens.size(), 0, tokens.size()).head;
}

// The meaning's terms, the normalised "_" pieces of the lower-case symbol and
// the whole lower-case symbol, normalised.
OutputRecord output_record(const OutputSpec& output) {
  OutputRecord record{{}, output.symbol};
  for (std::string& term : text_terms(output.meaning)) record.words.insert(std::move(term));
  const std::string symbol = lower_case(output.symbol);
  add_split_words(record.words, symbol, '_');
  record.words.insert(normalize_word(symbol));
  return record;
}

// The symbol with the highest count, when no other output has that count and it is above 0.
struct BestCount {
  std::size_t count = 0;
  std::optional<std::string> symbol;
  bool tied = false;

  void offer(std::size_t c, std::string s) {
    if (symbol && c == count) {
      tied = true;
    } else if (!symbol || c > count) {
      count = c;
      symbol = std::move(s);
      tied = false;
    }
  }
  std::optional<std::string> winner() const {
    if (tied || count == 0) return std::nullopt;
    return symbol;
  }
};

std::optional<std::string> target_by_head_word(const Capability& capability, const std::vector<std::string>& asked,
                                               const std::string& head) {
  const std::vector<OutputSpec>& outputs = capability.outputs;
  std::vector<OutputRecord> records;
  for (const OutputSpec& output : outputs) records.push_back(output_record(output));

  std::vector<std::size_t> candidates;
  std::size_t pos = 0;
  while (std::optional<std::size_t> named = output_named_by(outputs, pos, head)) candidates.push_back(*named);
  if (candidates.empty()) {
    for (std::size_t i = 0; i < outputs.size(); ++i) candidates.push_back(i);
  }

  BestCount best;
  std::size_t cursor = 0;
  while (auto found = next_output_with_word(candidates, cursor, records, head, asked)) {
    best.offer(found->first, std::move(found->second));
  }
  if (best.symbol) return best.winner();

  // No output holds the head word: it may name the capability itself.
  const std::vector<std::string> name_words = text_head_words(capability.name);
  if (name_words.empty() || normalize_word(name_words.back()) != head) return std::nullopt;
  for (const OutputSpec& output : outputs) {
    if (output.symbol == capability.primary) return output.symbol;
  }
  if (outputs.size() == 1) return outputs[0].symbol;
  return std::nullopt;
}

std::optional<std::string> target_by_question_words(const Capability& capability, const WordSet& question) {
  BestCount best;
  for (const OutputSpec& output : capability.outputs) {
    WordSet words;
    for (std::string& term : text_terms(output.meaning)) words.insert(std::move(term));
    words.insert(normalize_word(lower_case(output.symbol)));
    best.offer(shared_word_count(question, words), output.symbol);
  }
  return best.winner();
}

}  // namespace

AskedTarget asked_target(const std::vector<Token>& tokens) {
  AskedTarget out;
  out.asked = asked_word_list(asked_phrase_words(tokens, tokens.size()));
  out.head = head_word(out.asked);
  if (out.head) return out;  // the question's words decide only without a head word
  const auto [start, end] = question_verb_span(tokens, tokens.size());
  for (std::size_t i = start; i < end; ++i) {
    if (tokens[i].kind != TokenKind::Word) continue;
    std::string word = tokens[i].lower;
    std::erase(word, '\'');
    add_content_word(out.question, word);
  }
  return out;
}

std::optional<std::string> read_target(const Capability& capability, const AskedTarget& asked) {
  if (asked.head) return target_by_head_word(capability, asked.asked, *asked.head);
  return target_by_question_words(capability, asked.question);
}

std::optional<std::string> read_target(const Capability& capability, const std::vector<Token>& tokens) {
  return read_target(capability, asked_target(tokens));
}

}  // namespace dwem
