// The substring search on any needle and text, against std::string_view::find:
// every occurrence from the given start on, one after another, by TextSearch
// and by the two-way search alone. The text repeats a piece of the input, so
// that short inputs make the long runs of near matches where the scan hands
// over to the two-way search.
//   fuzz-text_search CORPUS -max_total_time=300 -max_len=128
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text_search.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

// Three bytes say the needle's length, the start and how often the rest of
// the input repeats to make the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::string_view needle = rest.substr(0, data[0] % (rest.size() + 1));
  const std::string_view piece = rest.substr(needle.size());
  std::string text;
  for (int i = 0; i <= data[2] % 64; ++i) text += piece;
  const std::size_t from = data[1] % (text.size() + 3);
  const dwem::TextSearch search(needle);
  for (std::size_t at = from;; ++at) {
    const std::size_t expected = std::string_view(text).find(needle, at);
    check(search.find(text, at) == expected);
    check(dwem::find_text_two_way(text, needle, at) == expected);
    if (expected == std::string_view::npos) break;
    at = expected;
  }
  return 0;
}
