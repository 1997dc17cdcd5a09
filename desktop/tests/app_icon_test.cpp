// The carried icon decodes to 256 by 256 straight RGBA pixels; a broken PNG
// gives no icon rather than a failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/window.h"

namespace qelmor {
namespace {

TEST(WindowIcon, DecodesToStraightRgba) {
  const auto icon = window_icon();
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 256);
  EXPECT_EQ(icon->height, 256);
  ASSERT_EQ(icon->rgba.size(), 256u * 256u * 4u);
  auto pixel = [&](int x, int y) { return &icon->rgba[(static_cast<std::size_t>(y) * 256 + x) * 4]; };
  EXPECT_EQ(pixel(0, 0)[3], 0);      // outside the rounded corner
  EXPECT_EQ(pixel(128, 20)[3], 255);  // inside the square
  EXPECT_GT(pixel(128, 20)[0], 200);  // in the accent's red
}

TEST(WindowIcon, BrokenPngGivesNone) {
  const std::vector<std::uint8_t> cases[] = {{}, {0x89, 'P', 'N', 'G'}, std::vector<std::uint8_t>(64, 0xFF)};
  for (const auto& bytes : cases) EXPECT_FALSE(decode_png(bytes).has_value()) << bytes.size();
}

}  // namespace
}  // namespace qelmor
