// Reading a font's table directory and character map from small fonts built
// here, sound and malformed: nothing is read past the bytes, every loop ends,
// and a code on the missing glyph is no character of the font. The carried
// faces are checked against FreeType in the desktop's font tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/font_tables.h"

namespace dwem {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put(Bytes& b, std::uint32_t v, int size) {
  for (int i = size - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

struct Table {
  std::string tag;
  Bytes bytes;
};

// A font file of the tables, in order after the directory.
Bytes font(const std::vector<Table>& tables) {
  Bytes out;
  put(out, 0x00010000, 4);
  put(out, static_cast<std::uint32_t>(tables.size()), 2);
  put(out, 0, 4);
  put(out, 0, 2);
  std::size_t offset = 12 + 16 * tables.size();
  for (const Table& t : tables) {
    for (char c : t.tag) out.push_back(static_cast<std::uint8_t>(c));
    put(out, 0, 4);
    put(out, static_cast<std::uint32_t>(offset), 4);
    put(out, static_cast<std::uint32_t>(t.bytes.size()), 4);
    offset += t.bytes.size();
  }
  for (const Table& t : tables) out.insert(out.end(), t.bytes.begin(), t.bytes.end());
  return out;
}

Table maxp(std::uint32_t glyphs) {
  Bytes b;
  put(b, 0x00005000, 4);
  put(b, glyphs, 2);
  return {"maxp", b};
}

struct Subtable {
  std::uint16_t platform, encoding;
  Bytes bytes;
  std::uint32_t offset = 0;  // in the table; 0: where it falls
};

Table cmap(const std::vector<Subtable>& subtables) {
  Bytes b;
  put(b, 0, 2);
  put(b, static_cast<std::uint32_t>(subtables.size()), 2);
  std::size_t offset = 4 + 8 * subtables.size();
  for (const Subtable& s : subtables) {
    put(b, s.platform, 2);
    put(b, s.encoding, 2);
    put(b, s.offset != 0 ? s.offset : static_cast<std::uint32_t>(offset), 4);
    offset += s.bytes.size();
  }
  for (const Subtable& s : subtables) b.insert(b.end(), s.bytes.begin(), s.bytes.end());
  return {"cmap", b};
}

struct Group {
  std::uint32_t first, last, glyph;
};

// A format 12 subtable; `declared` groups when not all are there.
Bytes format12(const std::vector<Group>& groups, std::uint32_t declared = 0) {
  Bytes b;
  put(b, 12, 2);
  put(b, 0, 2);
  put(b, static_cast<std::uint32_t>(16 + 12 * groups.size()), 4);
  put(b, 0, 4);
  put(b, declared != 0 ? declared : static_cast<std::uint32_t>(groups.size()), 4);
  for (const Group& g : groups) {
    put(b, g.first, 4);
    put(b, g.last, 4);
    put(b, g.glyph, 4);
  }
  return b;
}

struct Segment {
  std::uint32_t first, last;
  std::uint32_t glyph;  // the first code's glyph, by a delta (or added to the array's glyphs)
  int array = -1;       // where its glyphs start in the glyph array, if through it
};

// A format 4 subtable; `declared` segments when not all are there.
Bytes format4(const std::vector<Segment>& segments, const std::vector<std::uint16_t>& glyph_array = {},
              std::uint32_t declared = 0) {
  const auto n = static_cast<std::uint32_t>(segments.size());
  Bytes b;
  put(b, 4, 2);
  put(b, 16 + 8 * n + 2 * static_cast<std::uint32_t>(glyph_array.size()), 2);
  put(b, 0, 2);
  put(b, 2 * (declared != 0 ? declared : n), 2);
  put(b, 0, 4);  // the search hints, which the reader does not need
  put(b, 0, 2);
  for (const Segment& s : segments) put(b, s.last, 2);
  put(b, 0, 2);
  for (const Segment& s : segments) put(b, s.first, 2);
  for (const Segment& s : segments) put(b, s.array < 0 ? (s.glyph - s.first) & 0xFFFF : s.glyph, 2);
  for (std::uint32_t i = 0; i < n; ++i) {
    const int array = segments[i].array;
    put(b, array < 0 ? 0 : 2 * (n - i) + 2 * static_cast<std::uint32_t>(array), 2);
  }
  for (std::uint16_t g : glyph_array) put(b, g, 2);
  return b;
}

Subtable unicode(Bytes bytes) { return {3, 10, std::move(bytes)}; }

// The map as runs of consecutive codes on consecutive glyphs, "41-43:3".
std::string runs(const std::vector<CharacterGlyph>& map) {
  std::string out;
  for (std::size_t i = 0; i < map.size();) {
    std::size_t j = i + 1;
    while (j < map.size() && map[j].character == map[j - 1].character + 1 && map[j].glyph == map[j - 1].glyph + 1) ++j;
    char run[48];
    if (j - i == 1) {
      std::snprintf(run, sizeof run, "%x:%u", static_cast<unsigned>(map[i].character), map[i].glyph);
    } else {
      std::snprintf(run, sizeof run, "%x-%x:%u", static_cast<unsigned>(map[i].character),
                    static_cast<unsigned>(map[j - 1].character), map[i].glyph);
    }
    out += out.empty() ? "" : " ";
    out += run;
    i = j;
  }
  return out;
}

TEST(FontTable, IsFoundOnlyWithinTheBytes) {
  const Bytes two = font({{"head", {1, 2, 3}}, {"cmap", {4, 5}}});
  EXPECT_EQ(Bytes(font_table(two, "head").begin(), font_table(two, "head").end()), (Bytes{1, 2, 3}));
  EXPECT_EQ(Bytes(font_table(two, "cmap").begin(), font_table(two, "cmap").end()), (Bytes{4, 5}));
  EXPECT_TRUE(font_table(two, "hmtx").empty());
  EXPECT_TRUE(font_table(two, "cma").empty());
  EXPECT_TRUE(font_table(two, "cmapx").empty());

  struct Case {
    const char* name;
    std::size_t at;  // the byte changed, or the size the file is cut to
    std::uint8_t value;
    bool cut;
    std::size_t found;  // the size of the cmap read, 0 when none
  };
  // The cmap's record: tag at 28, offset at 36, length at 40; its bytes at 47.
  const Case cases[] = {
      {"empty file", 0, 0, true, 0},
      {"shorter than its header", 5, 0, true, 0},
      {"directory cut short", 40, 0, true, 0},
      // The records end where the tables start: read as records, those match no tag.
      {"more tables declared than recorded", 5, 200, false, 2},
      {"offset past the end", 36, 0x7F, false, 0},
      {"length past the end", 43, 3, false, 0},
      {"table cut short", 48, 0, true, 0},
  };
  for (const Case& c : cases) {
    Bytes b = two;
    if (c.cut) {
      b.resize(c.at);
    } else {
      b[c.at] = c.value;
    }
    EXPECT_EQ(font_table(b, "cmap").size(), c.found) << c.name;
  }
}

TEST(FontNumber, IsZeroPastTheEnd) {
  const Bytes b = {0x12, 0x34, 0x56};
  EXPECT_EQ(font_number(b, 0, 2), 0x1234u);
  EXPECT_EQ(font_number(b, 1, 2), 0x3456u);
  EXPECT_EQ(font_number(b, 0, 3), 0x123456u);
  EXPECT_EQ(font_number(b, 2, 2), 0u);
  EXPECT_EQ(font_number(b, 0, 4), 0u);
  EXPECT_EQ(font_number(b, 3, 1), 0u);
  EXPECT_EQ(font_number(b, std::size_t(-1), 2), 0u);
}

TEST(FontCharacterMap, ReadsSoundAndMalformedTables) {
  struct Case {
    const char* name;
    Bytes font;
    std::string runs;
  };
  const Table glyphs = maxp(100);
  const Case cases[] = {
      // Format 12: groups of codes on consecutive glyphs.
      {"groups", font({glyphs, cmap({unicode(format12({{0x41, 0x43, 3}, {0x61, 0x62, 10}}))})}), "41-43:3 61-62:10"},
      {"a group that starts at the missing glyph", font({glyphs, cmap({unicode(format12({{0x20, 0x22, 0}}))})}),
       "21-22:1"},
      {"a group that ends at 0xFFFFFFFF",
       font({maxp(0xFFFF), cmap({unicode(format12({{0x10FFFE, 0xFFFFFFFF, 5}}))})}), "10fffe-10ffff:5"},
      {"a group beyond U+10FFFF", font({glyphs, cmap({unicode(format12({{0x110000, 0xFFFFFFFF, 5}}))})}), ""},
      {"a group whose last code is before its first",
       font({glyphs, cmap({unicode(format12({{0x50, 0x40, 3}, {0x61, 0x61, 7}}))})}), "61:7"},
      {"unsorted groups", font({glyphs, cmap({unicode(format12({{0x61, 0x62, 10}, {0x41, 0x43, 3}}))})}),
       "41-43:3 61-62:10"},
      {"overlapping groups", font({glyphs, cmap({unicode(format12({{0x43, 0x48, 20}, {0x41, 0x45, 3}}))})}),
       "41-45:3 46-48:23"},
      {"groups that start together", font({glyphs, cmap({unicode(format12({{0x41, 0x42, 3}, {0x41, 0x45, 20}}))})}),
       "41-42:3 43-45:22"},
      {"glyphs past the font's last", font({maxp(5), cmap({unicode(format12({{0x41, 0x48, 3}}))})}), "41-42:3"},
      {"glyphs past 32 bits", font({maxp(0xFFFF), cmap({unicode(format12({{0x41, 0x42, 0xFFFFFFFF}}))})}), ""},
      {"surrogates and U+FFFF",
       font({maxp(0xFFFF), cmap({unicode(format12({{0xD7FF, 0xE000, 1}, {0xFFFF, 0xFFFF, 2}}))})}),
       "d7ff:1 e000:2050"},
      {"more groups declared than there are", font({glyphs, cmap({unicode(format12({{0x41, 0x43, 3}}, 1000000))})}),
       "41-43:3"},
      // Format 4: segments of the Basic Multilingual Plane, ended by one at U+FFFF.
      {"segments by a delta", font({glyphs, cmap({unicode(format4({{0x41, 0x43, 3}, {0xFFFF, 0xFFFF, 0}}))})}),
       "41-43:3"},
      {"no end segment", font({glyphs, cmap({unicode(format4({{0x41, 0x43, 3}}))})}), "41-43:3"},
      {"a delta that wraps around", font({glyphs, cmap({unicode(format4({{0xFFF0, 0xFFFE, 0}}))})}), "fff1-fffe:1"},
      {"glyphs through the array", font({glyphs, cmap({unicode(format4({{0x61, 0x63, 0, 0}}, {7, 0, 9}))})}),
       "61:7 63:9"},
      {"the array's glyphs moved by the delta",
       font({glyphs, cmap({unicode(format4({{0x61, 0x63, 2, 0}}, {7, 0, 9}))})}), "61:9 63:11"},
      {"glyph array past the end", font({glyphs, cmap({unicode(format4({{0x61, 0x63, 0, 1}}, {7, 8}))})}), "61:8"},
      {"range offset far past the end", font({glyphs, cmap({unicode(format4({{0x61, 0x63, 0, 30000}}, {7, 8}))})}),
       ""},
      {"more segments declared than there are",
       font({glyphs, cmap({unicode(format4({{0x41, 0x43, 3}}, {}, 50))})}), ""},
      {"overlapping segments", font({glyphs, cmap({unicode(format4({{0x43, 0x48, 20}, {0x41, 0x45, 3}}))})}),
       "41-45:3 46-48:23"},
      {"a segment whose last code is before its first",
       font({glyphs, cmap({unicode(format4({{0x50, 0x40, 3}, {0x61, 0x61, 7}}))})}), "61:7"},
      // Which subtable: the whole range's, else the Basic Multilingual Plane's, of Unicode only.
      {"format 12 before format 4",
       font({glyphs, cmap({{3, 1, format4({{0x41, 0x41, 3}})}, {3, 10, format12({{0x61, 0x61, 7}})}})}), "61:7"},
      {"format 4 alone", font({glyphs, cmap({{3, 1, format4({{0x41, 0x41, 3}})}})}), "41:3"},
      {"the Unicode platform", font({glyphs, cmap({{0, 3, format4({{0x41, 0x41, 3}})}})}), "41:3"},
      {"no Unicode subtable",
       font({glyphs, cmap({{1, 0, format4({{0x41, 0x41, 3}})}, {3, 0, format4({{0x42, 0x42, 3}})}})}), ""},
      {"another format only",
       font({glyphs, cmap({{3, 10, Bytes{0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}})}), ""},
      {"subtable past the end", font({glyphs, cmap({{3, 10, format12({{0x41, 0x41, 3}}), 0x7FFFFFF0}})}), ""},
      {"subtable cut short", font({glyphs, cmap({{3, 10, Bytes{0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}})}), ""},
      {"more subtables declared than there are", [] {
         Table t = cmap({unicode(format12({{0x41, 0x41, 3}}))});
         t.bytes[3] = 200;
         return font({maxp(100), t});
       }(),
       "41:3"},
      // The directory.
      {"no maxp: no glyphs", font({cmap({unicode(format12({{0x41, 0x43, 3}}))})}), ""},
      {"no cmap", font({glyphs}), ""},
      {"empty file", Bytes{}, ""},
      {"directory alone", Bytes{0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runs(font_character_map(c.font)), c.runs) << c.name;
  }
}

// Every byte of a sound font cut away in turn, and every byte of its
// character map changed: the reader stays within the bytes (the sanitizer
// build says so) and what it gives stays a map.
TEST(FontCharacterMap, StaysAMapOnEveryCutAndChange) {
  const Bytes whole =
      font({maxp(300), cmap({{3, 1, format4({{0x61, 0x63, 0, 0}, {0x41, 0x5A, 3}, {0xFFFF, 0xFFFF, 0}}, {7, 0, 9})},
                             {3, 10, format12({{0x20, 0x22, 0}, {0x100, 0x1FF, 40}})}})});
  const auto check = [](const Bytes& b) {
    const std::vector<CharacterGlyph> map = font_character_map(b);
    for (std::size_t i = 0; i < map.size(); ++i) {
      ASSERT_NE(map[i].glyph, 0u);
      ASSERT_LE(map[i].character, 0x10FFFFu);
      if (i > 0) {
        ASSERT_LT(map[i - 1].character, map[i].character);
      }
    }
  };
  for (std::size_t size = 0; size <= whole.size(); ++size)
    check(Bytes(whole.begin(), whole.begin() + static_cast<long>(size)));
  for (std::size_t at = 0; at < whole.size(); ++at) {
    for (std::uint8_t v : {0x00, 0x01, 0x7F, 0xFF}) {
      Bytes b = whole;
      b[at] = v;
      check(b);
    }
  }
}

}  // namespace
}  // namespace dwem
