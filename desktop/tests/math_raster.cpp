/*
 * Paints Dear ImGui draw lists into an RGBA byte image on the CPU. rasterise walks the commands in
 * order and turns each three indices into vertices for triangle, which tests pixel centres,
 * interpolates colour and texture position, and blends the result over what the image already
 * holds. Later triangles therefore cover earlier ones, and the image must be filled before
 * painting.
 */
#include "math_raster.h"

#include <imgui.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>

namespace qelmor::math::testing {

Image::Image(int w, int h, std::uint32_t fill) : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4) {
  // The lowest byte of fill goes first, so 0xFF0000FF becomes 255, 0, 0, 255: opaque red.
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    for (int c = 0; c < 4; ++c) rgba[i + c] = static_cast<std::uint8_t>(fill >> (8 * c));
  }
}

bool Image::write_png(const std::string& path) const {
  return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

namespace {

// Twice the signed area of a, b and the point; the sign tells on which side of the edge the point
// lies.
float edge(const ImVec2& a, const ImVec2& b, float x, float y) {
  return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

float channel(ImU32 c, int i) { return static_cast<float>((c >> (8 * i)) & 0xFF) / 255.0f; }

// Bilinear, as the renderer's linear filter samples the atlas.
float sample_alpha(const std::uint8_t* tex, int w, int h, float u, float v) {
  // Texel centres lie at halves: with w = 4, u = 0.375 gives x = 1.0, which is texel 1 alone.
  const float x = u * w - 0.5f, y = v * h - 0.5f;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - x0, fy = y - y0;
  auto a = [&](int xi, int yi) {
    xi = std::clamp(xi, 0, w - 1);
    yi = std::clamp(yi, 0, h - 1);
    return tex[(static_cast<std::size_t>(yi) * w + xi) * 4 + 3] / 255.0f;
  };
  const float upper = a(x0, y0) * (1 - fx) + a(x0 + 1, y0) * fx;
  const float lower = a(x0, y0 + 1) * (1 - fx) + a(x0 + 1, y0 + 1) * fx;
  return upper * (1 - fy) + lower * fy;
}

void triangle(const ImDrawVert& v0, const ImDrawVert& v1, const ImDrawVert& v2, const ImVec4& clip,
              const std::uint8_t* tex, int tw, int th, Image& img) {
  const float area = edge(v0.pos, v1.pos, v2.pos.x, v2.pos.y);
  // A triangle without area covers nothing, and the weights below divide by area.
  if (area == 0) return;
  const int x0 = std::max(static_cast<int>(std::floor(std::min({v0.pos.x, v1.pos.x, v2.pos.x}))), 0);
  const int x1 = std::min(static_cast<int>(std::ceil(std::max({v0.pos.x, v1.pos.x, v2.pos.x}))), img.width - 1);
  const int y0 = std::max(static_cast<int>(std::floor(std::min({v0.pos.y, v1.pos.y, v2.pos.y}))), 0);
  const int y1 = std::min(static_cast<int>(std::ceil(std::max({v0.pos.y, v1.pos.y, v2.pos.y}))), img.height - 1);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      if (px < clip.x || px >= clip.z || py < clip.y || py >= clip.w) continue;
      // Dividing by the signed area makes the inside weights positive for either winding.
      const float w0 = edge(v1.pos, v2.pos, px, py) / area, w1 = edge(v2.pos, v0.pos, px, py) / area;
      const float w2 = 1 - w0 - w1;
      if (w0 < 0 || w1 < 0 || w2 < 0) continue;
      const float u = w0 * v0.uv.x + w1 * v1.uv.x + w2 * v2.uv.x, v = w0 * v0.uv.y + w1 * v1.uv.y + w2 * v2.uv.y;
      float col[4];
      for (int c = 0; c < 4; ++c) col[c] = w0 * channel(v0.col, c) + w1 * channel(v1.col, c) + w2 * channel(v2.col, c);
      const float a = col[3] * sample_alpha(tex, tw, th, u, v);
      std::uint8_t* d = img.at(x, y);
      // Source over destination: white at a = 0.5 over black gives 127.5, rounded to 128.
      for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(std::lround(col[c] * 255 * a + d[c] * (1 - a)));
      d[3] = static_cast<std::uint8_t>(std::lround(255 * a + d[3] * (1 - a)));
    }
  }
}

}  // namespace

void rasterise(const ImDrawData& data, const std::uint8_t* texture, int tex_w, int tex_h, Image& image) {
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback != nullptr) continue;
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset + i;
        // Indices count from the command's own vertex offset.
        const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
        triangle(vtx[idx[0]], vtx[idx[1]], vtx[idx[2]], cmd.ClipRect, texture, tex_w, tex_h, image);
      }
    }
  }
}

}  // namespace qelmor::math::testing
