#include "base/case_map.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include "base/abort.h"

namespace dwem {
namespace {

constexpr std::array<char, 128> kAsciiLower = [] {
  std::array<char, 128> t{};
  for (int c = 0; c < 128; ++c) t[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  return t;
}();

bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

void append_case_mapped(std::string& out, std::string_view text, CaseMapping to) {
  // ICU measures texts in 32 bits.
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) abort_computation("a text too long to case-map");
  icu::StringByteSink<std::string> sink(&out, static_cast<std::int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  const icu::StringPiece piece(text.data(), static_cast<std::int32_t>(text.size()));
  if (to == CaseMapping::Upper)
    icu::CaseMap::utf8ToUpper("", 0, piece, sink, nullptr, status);
  else
    icu::CaseMap::utf8ToLower("", 0, piece, sink, nullptr, status);
  if (U_FAILURE(status)) abort_computation("case mapping failed");
}

std::string lower_case(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out) c = kAsciiLower[static_cast<unsigned char>(c)];
    return out;
  }
  std::string out;
  append_case_mapped(out, text, CaseMapping::Lower);
  return out;
}

}  // namespace dwem
