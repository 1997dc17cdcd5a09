// The program's light and dark looks: the palette its panels draw with and the
// Dear ImGui style that makes the toolkit's widgets match them.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>

#include "fonts.h"

namespace qelmor {

struct Rgb {
  std::uint8_t r, g, b;
  ImU32 u32(std::uint8_t a = 255) const { return IM_COL32(r, g, b, a); }
  ImVec4 vec4(float a = 1.0f) const { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }
};

// The ten colours of one theme, opaque.
struct Palette {
  Rgb bg, panel, card, border, ink, muted, accent, good, bad, inset;
};

inline constexpr Palette kLightPalette = {
    {245, 244, 248}, {238, 236, 243}, {255, 255, 255}, {224, 222, 232}, {29, 27, 38},
    {107, 104, 120}, {224, 48, 111},  {18, 138, 94},   {180, 58, 42},   {250, 249, 252},
};
inline constexpr Palette kDarkPalette = {
    {18, 17, 23},    {23, 22, 29},   {29, 28, 37},   {48, 46, 59},     {232, 230, 239},
    {160, 157, 172}, {255, 92, 147}, {61, 214, 155}, {255, 138, 122}, {20, 19, 26},
};

inline const Palette& palette(bool dark) { return dark ? kDarkPalette : kLightPalette; }

// The selection fill: the accent with every channel, alpha included, times
// `factor`, rounded half up (a premultiplied colour).
struct Rgba {
  std::uint8_t r, g, b, a;
};
Rgba selection_fill(bool dark);

// Named text styles: a font family at a size in points.
struct TextStyle {
  FontFamily family;
  float points;
};
inline constexpr TextStyle kHeadingStyle = {FontFamily::Bold, 22};
inline constexpr TextStyle kBodyStyle = {FontFamily::Proportional, 14.5f};
inline constexpr TextStyle kButtonStyle = {FontFamily::Proportional, 14};
inline constexpr TextStyle kSmallStyle = {FontFamily::Proportional, 12};
inline constexpr TextStyle kMonoStyle = {FontFamily::Monospace, 14};

// The least height of every widget that reacts to the mouse. Dear ImGui has no
// style setting for it: the frame padding of framed widgets is raised to reach
// it (InteractivePadding in widgets.h), and selectables are made that tall.
inline constexpr float kInteractiveHeight = 26;

// Replaces the style's colours by Dear ImGui's standard dark or light ones with
// the program's settings on top, and sets the program's rounding and spacing.
// With a font set, the proportional family becomes the default font at the
// body size; its atlas must be built by then, as sizes are known only after.
void apply_theme(ImGuiStyle& style, bool dark);
void apply_theme(bool dark, const FontSet* fonts = nullptr);

// Draws text in a named style until destroyed. Dear ImGui bakes each family at
// one size, so the style's size is reached through the font's scale.
class ScopedTextStyle {
 public:
  ScopedTextStyle(const FontSet& fonts, TextStyle style);
  ~ScopedTextStyle();
  ScopedTextStyle(const ScopedTextStyle&) = delete;
  ScopedTextStyle& operator=(const ScopedTextStyle&) = delete;

 private:
  ImFont* font_;
  float saved_scale_;
};

}  // namespace qelmor
