// Substring search in time linear in the text and the needle, whatever they
// hold: a long or periodic needle ('a' * 1000000 + 'b' in a run of 'a') costs
// what a short one costs, where a plain scan compares the whole needle at
// every position. A scan for the needle's rarest byte finds most needles;
// where that byte is dense in the text, or the needle keeps nearly matching
// there, the two-way search takes over. The found offsets are those of
// std::string_view::find.
#pragma once

#include <cstddef>
#include <string_view>

namespace dwem {

// A needle made ready once for any number of searches (counting or cutting
// at every occurrence); making one only picks two of its bytes. It refers to
// the needle's bytes, which must outlive it.
class TextSearch {
 public:
  explicit TextSearch(std::string_view needle);

  // Byte offset of the first occurrence in text that starts at or after
  // `from`, or npos; an empty needle occurs at `from` unless it is past the end.
  std::size_t find(std::string_view text, std::size_t from = 0) const;

  std::size_t size() const { return needle_.size(); }

 private:
  std::string_view needle_;
  // Where the needle holds its rarest byte in common text, and its next
  // rarest at another place (the same place for a single byte).
  std::size_t rare_ = 0;
  std::size_t second_ = 0;
};

// The first occurrence of needle in text at or after `from`, or npos.
inline std::size_t find_text(std::string_view text, std::string_view needle, std::size_t from = 0) {
  return TextSearch(needle).find(text, from);
}

// The same by the two-way search alone, which TextSearch falls back to: the
// worst case without the scan, at the price of cutting the needle each call.
std::size_t find_text_two_way(std::string_view text, std::string_view needle, std::size_t from = 0);

}  // namespace dwem
