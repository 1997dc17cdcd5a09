#include "base/case_map.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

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

// Bytes of text mapped by one call of ICU: the bound is looked at between pieces.
constexpr std::size_t kPieceBytes = std::size_t{1} << 16;
// The most bytes a mapping makes of n bytes: uppercasing U+0390 (two bytes)
// gives three code points of two bytes each, lowering U+0130 gives three bytes.
std::size_t most_mapped_bytes(std::size_t n, CaseMapping to) {
  return to == CaseMapping::Upper ? 3 * n : n + n / 2 + 1;
}

bool starts_code_point(unsigned char byte) { return (byte & 0xC0) != 0x80; }

// Whether lowering may look across a cut just before or after code point c:
// Final_Sigma, the only mapping with a context, looks from a capital sigma
// over case-ignorable code points to the cased letter beyond.
bool final_sigma_sees_past(char32_t c) {
  return c == U'\u03A3' || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASE_IGNORABLE);
}

// The end of the piece of text[from..] to map next: about kPieceBytes on, at
// the start of a code point, and for lowering between two code points that
// no sigma's context crosses, so that each piece maps as it does within the
// whole text. The end of the text when there is no such place.
std::size_t piece_end(std::string_view text, std::size_t from, CaseMapping to) {
  if (text.size() - from <= kPieceBytes) return text.size();
  std::size_t cut = from + kPieceBytes;
  while (cut < text.size() && !starts_code_point(static_cast<unsigned char>(text[cut]))) ++cut;
  if (to == CaseMapping::Upper) return cut;
  // Uppercasing has no context in the root locale; lowering cuts where the
  // code points on both sides stop a sigma's look.
  std::size_t before = cut - 1;
  while (before > from && !starts_code_point(static_cast<unsigned char>(text[before]))) --before;
  UChar32 left = 0;
  {
    auto at = static_cast<std::int32_t>(before);
    U8_NEXT(text.data(), at, static_cast<std::int32_t>(text.size()), left);
  }
  while (cut < text.size()) {
    auto at = static_cast<std::int32_t>(cut);
    UChar32 right = 0;
    U8_NEXT(text.data(), at, static_cast<std::int32_t>(text.size()), right);
    if (left >= 0 && right >= 0 && !final_sigma_sees_past(static_cast<char32_t>(left)) &&
        !final_sigma_sees_past(static_cast<char32_t>(right)))
      return cut;
    left = right;
    cut = static_cast<std::size_t>(at);
  }
  return text.size();
}

void map_piece(std::string& out, std::string_view piece, CaseMapping to) {
  icu::StringByteSink<std::string> sink(&out, 0);
  UErrorCode status = U_ZERO_ERROR;
  const icu::StringPiece text(piece.data(), static_cast<std::int32_t>(piece.size()));
  if (to == CaseMapping::Upper)
    icu::CaseMap::utf8ToUpper("", 0, text, sink, nullptr, status);
  else
    icu::CaseMap::utf8ToLower("", 0, text, sink, nullptr, status);
  if (U_FAILURE(status)) abort_computation("case mapping failed");
}

}  // namespace

bool append_case_mapped(std::string& out, std::string_view text, CaseMapping to, std::size_t bound) {
  // ICU measures texts in 32 bits.
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) abort_computation("a text too long to case-map");
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = piece_end(text, from, to);
    const std::size_t most = out.size() + most_mapped_bytes(end - from, to);
    // Room for the piece's longest mapping, grown by doubling but not past
    // the bound, so that a refused text has not held several times it.
    if (most > out.capacity()) out.reserve(std::max(most, std::min(2 * out.capacity(), bound)));
    map_piece(out, text.substr(from, end - from), to);
    if (out.size() > bound) return false;
    from = end;
  }
  return true;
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
