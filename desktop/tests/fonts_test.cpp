#include "fonts.h"

#include <gtest/gtest.h>

namespace qelmor {
namespace {

// Every embedded font is a whole TrueType file: the sfnt version 1.0 header and
// a table directory that lies within the bytes.
TEST(EmbeddedFonts, AreCompleteTrueTypeFiles) {
  for (FontId id : kAllFonts) {
    auto bytes = font_data(id);
    SCOPED_TRACE(std::string(font_file_name(id)));
    ASSERT_GT(bytes.size(), 100000u);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x01);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(bytes[3], 0x00);
    unsigned tables = bytes[4] << 8 | bytes[5];
    EXPECT_GT(tables, 5u);
    EXPECT_LT(12 + 16 * tables, bytes.size());
  }
}

TEST(EmbeddedFonts, AreDistinct) {
  EXPECT_NE(font_data(FontId::Serif).size(), font_data(FontId::SerifItalic).size());
  EXPECT_NE(font_data(FontId::Sans).data(), font_data(FontId::SansMono).data());
}

}  // namespace
}  // namespace qelmor
