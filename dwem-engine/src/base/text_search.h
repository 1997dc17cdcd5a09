// Substring search in time linear in the text and the needle, whatever they
// hold: a long or periodic needle ('a' * 1000000 + 'b' in a run of 'a') costs
// what a short one costs, where a plain scan compares the whole needle at
// every position. The found offsets are those of std::string_view::find.
#pragma once

#include <cstddef>
#include <string_view>

namespace dwem {

// A needle made ready once for any number of searches (counting or cutting
// at every occurrence). It refers to the needle's bytes, which must outlive it.
class TextSearch {
 public:
  explicit TextSearch(std::string_view needle);

  // Byte offset of the first occurrence in text that starts at or after
  // `from`, or npos; an empty needle occurs at `from` unless it is past the end.
  std::size_t find(std::string_view text, std::size_t from = 0) const;

  std::size_t size() const { return needle_.size(); }

 private:
  std::size_t find_periodic(std::string_view text, std::size_t from) const;
  std::size_t find_aperiodic(std::string_view text, std::size_t from) const;

  std::string_view needle_;
  // The critical factorisation: the needle's right half starts at `split_`,
  // and `period_` is the needle's period when `periodic_`, else the shift
  // after a mismatch in the left half.
  std::size_t split_ = 0;
  std::size_t period_ = 1;
  bool periodic_ = false;
};

// The first occurrence of needle in text at or after `from`, or npos.
inline std::size_t find_text(std::string_view text, std::string_view needle, std::size_t from = 0) {
  return TextSearch(needle).find(text, from);
}

}  // namespace dwem
