#include "app/theme.h"

#include <algorithm>

namespace qelmor {

namespace {

std::uint8_t scale_channel(std::uint8_t c, float factor) {
  const float v = static_cast<float>(c) * factor + 0.5f;
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

}  // namespace

Rgba selection_fill(bool dark) {
  const Rgb a = palette(dark).accent;
  const float f = dark ? 0.45f : 0.25f;
  return {scale_channel(a.r, f), scale_channel(a.g, f), scale_channel(a.b, f), scale_channel(255, f)};
}

void apply_theme(ImGuiStyle& style, bool dark) {
  const Palette& p = palette(dark);
  // Start from the standard look of the same kind so that switching back and
  // forth leaves nothing of the other theme behind.
  if (dark) {
    ImGui::StyleColorsDark(&style);
  } else {
    ImGui::StyleColorsLight(&style);
  }
  ImVec4* c = style.Colors;
  // Panels set their own fill each frame; floating windows are cards.
  c[ImGuiCol_WindowBg] = p.card.vec4();
  c[ImGuiCol_PopupBg] = p.card.vec4();
  c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_TableRowBgAlt] = p.panel.vec4();
  c[ImGuiCol_FrameBg] = p.inset.vec4();
  c[ImGuiCol_Border] = p.border.vec4();
  c[ImGuiCol_Separator] = p.border.vec4();
  c[ImGuiCol_Text] = p.ink.vec4();
  c[ImGuiCol_NavHighlight] = p.accent.vec4();
  // Dear ImGui blends straight alpha: the accent at the selection's alpha
  // covers the same as the premultiplied fill.
  const Rgba sel = selection_fill(dark);
  const ImVec4 selection = p.accent.vec4(sel.a / 255.0f);
  c[ImGuiCol_TextSelectedBg] = selection;
  c[ImGuiCol_Header] = selection;

  style.FrameBorderSize = 1.0f;
  style.WindowBorderSize = 1.0f;
  style.ChildBorderSize = 1.0f;
  style.PopupBorderSize = 1.0f;
  style.FrameRounding = 6.0f;
  style.GrabRounding = 6.0f;
  style.TabRounding = 6.0f;
  style.ChildRounding = 2.0f;
  style.PopupRounding = 2.0f;
  style.ScrollbarRounding = 2.0f;
  style.WindowRounding = 10.0f;
  style.ItemSpacing = ImVec2(8, 7);
  style.FramePadding = ImVec2(10, 5);
  // Selectables are made taller than their text (kInteractiveHeight): the
  // text sits in their middle.
  style.SelectableTextAlign = ImVec2(0, 0.5f);
}

void apply_theme(bool dark, const FontSet* fonts) {
  apply_theme(ImGui::GetStyle(), dark);
  if (fonts != nullptr) {
    ImFont* body = fonts->font(kBodyStyle.family);
    if (body != nullptr && body->FontSize > 0) {
      body->Scale = fonts->imgui_size(kBodyStyle.family, kBodyStyle.points) / body->FontSize;
      ImGui::GetIO().FontDefault = body;
    }
  }
}

ScopedTextStyle::ScopedTextStyle(const FontSet& fonts, TextStyle style) : font_(fonts.font(style.family)) {
  if (font_ == nullptr) font_ = ImGui::GetFont();
  saved_scale_ = font_->Scale;
  font_->Scale = fonts.imgui_size(style.family, style.points) / font_->FontSize;
  ImGui::PushFont(font_);
}

ScopedTextStyle::~ScopedTextStyle() {
  // The scale goes back first: popping recomputes the size of the font below,
  // which may be this one.
  font_->Scale = saved_scale_;
  ImGui::PopFont();
}

}  // namespace qelmor
