/*
 * Walks UTF-8 text by byte position, turning sequences into code points and code points into
 * bytes. Two kinds of step are in use: utf8_width goes by the lead byte and checks only that
 * enough bytes follow, while utf8_sequence_length checks the whole sequence. Counting and trimming
 * step the first way, is_valid_utf8 and decode_utf8 the second, so on malformed text a count may
 * differ from the decoded length. A position passed in must lie inside the text, since the byte
 * there is read unchecked.
 */
#include "base/utf8.h"

#include <unicode/uchar.h>

#include <cstring>

#include "base/word_lanes.h"

namespace dwem {

char32_t utf8_decode(std::string_view s, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  std::size_t n = utf8_width(s, pos);
  unsigned char b = byte(0);
  if (n == 1) return b < 0x80 ? b : 0xFFFD;
  // Keeps the payload of the lead byte: 5, 4 or 3 bits for n = 2, 3 or 4. For E2 88 92 that is 2,
  // and the loop makes it 0x88, then 0x2212.
  char32_t c = b & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) c = c << 6 | (byte(i) & 0x3F);
  return c;
}

void utf8_append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::size_t utf8_length(std::string_view s) {
  // Eight ASCII bytes are eight code points, read as one word; anything else
  // steps as utf8_width does, a malformed sequence included.
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::uint64_t word = 0;
    if (s.size() - i >= 8 && (std::memcpy(&word, s.data() + i, 8), (word & lanes_of(0x80)) == 0)) {
      n += 8;
      i += 8;
    } else {
      ++n;
      i += utf8_width(s, i);
    }
  }
  return n;
}

bool is_white_space_at(std::string_view s, std::size_t pos) {
  // ASCII answers without a property lookup: White_Space there is tab to
  // carriage return, and space.
  const auto byte = static_cast<unsigned char>(s[pos]);
  if (byte < 0x80) return (byte >= 0x09 && byte <= 0x0D) || byte == 0x20;
  return u_isUWhiteSpace(static_cast<UChar32>(utf8_decode(s, pos)));
}

std::string_view trim_white_space(std::string_view s) {
  // Most texts begin and end with a visible ASCII character.
  const auto visible = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x80;
  };
  if (!s.empty() && visible(s.front()) && visible(s.back())) return s;
  while (!s.empty() && is_white_space_at(s, 0)) s.remove_prefix(utf8_width(s, 0));
  // Backs over continuation bytes to a possible lead byte. Unless the sequence there ends exactly
  // at the end of s, the tail is malformed and trimming stops.
  while (!s.empty()) {
    std::size_t last = s.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(s[last]) & 0xC0) == 0x80) --last;
    if (last + utf8_width(s, last) != s.size() || !is_white_space_at(s, last)) break;
    s.remove_suffix(s.size() - last);
  }
  return s;
}

bool is_valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (std::size_t i = 0; i < s.size();) {
    // Eight ASCII bytes at a time, as utf8_length reads them.
    std::uint64_t word = 0;
    if (s.size() - i >= 8 && (std::memcpy(&word, s.data() + i, 8), (word & lanes_of(0x80)) == 0)) {
      i += 8;
      continue;
    }
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = utf8_sequence_length(p + i, s.size() - i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data() + i);
    const std::size_t n = p[0] < 0x80 ? 1 : utf8_sequence_length(p, text.size() - i);
    // utf8_decode does not check continuation bytes, so it is called only for n > 0. A bad byte
    // costs one step: C2 41 gives U+FFFD, then 'A'.
    out += n == 0 ? U'\uFFFD' : utf8_decode(text, i);
    i += n == 0 ? 1 : n;
  }
  return out;
}

}  // namespace dwem
