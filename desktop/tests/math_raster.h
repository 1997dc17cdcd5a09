// A small software rasteriser of Dear ImGui's draw data, so that formulas can
// be painted and looked at without a window or a GPU: textured, coloured
// triangles blended over an RGBA image, within each command's clip rectangle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ImDrawData;

namespace qelmor::math::testing {

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // straight alpha, row by row

  Image(int w, int h, std::uint32_t fill_abgr);
  std::uint8_t* at(int x, int y) { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
  const std::uint8_t* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
  bool write_png(const std::string& path) const;
};

// Blends the draw data over the image; `texture` is the font atlas as RGBA32.
void rasterise(const ImDrawData& data, const std::uint8_t* texture, int tex_w, int tex_h, Image& image);

}  // namespace qelmor::math::testing
