// The top bar (title, ask box, theme switch, About) and the About window.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>

#include "app/actions.h"
#include "app/cli.h"
#include "data/naming.h"
#include "app/panels.h"
#include "app/widgets.h"
#include "base/utf8.h"
#include "data/model_index.h"

namespace qelmor {

namespace {

// Measured in the current font, so the button's text style must be pushed already. The true
// argument leaves out a label's part after ##, which is not drawn either.
float button_width(const char* text) {
  return ImGui::CalcTextSize(text, nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x;
}

void show_theme_switch(AppState& app) {
  ScopedTextStyle button_text(app.fonts, kButtonStyle);
  const char* theme_text = app.dark ? "\u2600 Light" : "\u263E Dark";
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float widths = button_width(theme_text) + spacing + button_width("About");
  // Both widths are summed before either button is drawn, so that About ends at the right edge of
  // the content: with that edge at 1000 and widths of 150, the pair starts at 850.
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - widths));
  if (button(theme_text)) {
    app.dark = !app.dark;
    app.awaiting_system_theme = false;  // the user's choice stands
    // Runs after the flip, since it is handed the new value; theme_text was chosen before it, so
    // the label changes on the next frame.
    apply_theme(app.dark, &app.fonts);
    // The page keeps its figures until they arrive drawn for the new palette.
    redraw_figures_for_theme(app);
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Switch theme");
  ImGui::SameLine();
  if (button("About")) app.about_open = true;
}

}  // namespace

void show_top_bar(AppState& app, Rgb accent) {
  {
    // The title is a frameless button: a way back to the home screen.
    ScopedTextStyle title(app.fonts, {FontFamily::Bold, 19});
    ImGui::PushStyleColor(ImGuiCol_Text, accent.vec4());
    // Clear in all three states, so hovering or pressing shows no frame. With the text colour
    // these make the four colours popped below; the counts must stay equal.
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    bool home = false;
    {
      // Popped at the end of this inner scope, before the border size: Dear ImGui's style
      // variables come off last in, first out.
      InteractivePadding padding(ImVec2(0, ImGui::GetStyle().FramePadding.y));
      home = ImGui::Button("QELMOR");
    }
    if (home) {
      app.screen = HomeScreen{};
      app.routed.reset();
    }
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(4);
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Home");
  ImGui::SameLine(0, 10);
  const float available = ImGui::GetContentRegionAvail().x;
  // With 800 available the box gets 800 - 190 - 70 = 540; from 350 down it stays at 160 - 70 = 90,
  // since a width of zero or less would mean something else to Dear ImGui.
  ImGui::SetNextItemWidth(std::max(available - 190, 160.0f) - 70);
  bool ask = false;
  {
    InteractivePadding padding(ImVec2(8, 5));
    ImGui::InputTextWithHint("##ask", "Ask in words, e.g. A 3 kg object moves at 4 m/s. What is its kinetic energy?",
                             &app.ask_text);
    // A single-line edit gives up the focus on Enter: Enter in the box asks.
    ask = ImGui::IsItemDeactivated() && enter_pressed();
  }
  ImGui::SameLine();
  {
    ScopedTextStyle button_text(app.fonts, kButtonStyle);
    ImGui::BeginDisabled(dwem::trim_white_space(app.ask_text).empty());
    // The |= keeps an Enter already seen when the button is not clicked.
    ask |= button("Ask");
    ImGui::EndDisabled();
  }
  if (ask) submit_question(app);
  show_theme_switch(app);
}

void show_about_window(const FontSet& fonts, Rgb muted, Rgb accent) {
  styled_text(fonts, {FontFamily::Bold, 24}, window_title(), accent);
  styled_text(fonts, kBodyStyle, "Version " + std::string(kAppVersion));
  const std::vector<IndexModel>& index = model_index();
  unsigned long long total = 0;
  for (const IndexModel& model : index) {
    for (const IndexTopic& topic : model.topics) total += topic.caps.size();
  }
  std::string count;
  // index[0] is read only when there is exactly one model; an empty index takes the other branch
  // and reads 0 models.
  if (index.size() == 1) {
    count = group_thousands(total) + " capabilities in " + std::to_string(index[0].topics.size()) +
            " topics (model version " + index[0].version + ").";
  } else {
    count = std::to_string(index.size()) + " models, " + group_thousands(total) + " capabilities.";
  }
  styled_text(fonts, kBodyStyle, count);
  ImGui::Dummy(ImVec2(0, 6));
  styled_text(fonts, kBodyStyle, "Everything is computed on this computer. The app makes no network connection.");
  ImGui::Dummy(ImVec2(0, 6));
  styled_text(fonts, kSmallStyle,
              "Keyboard: Ctrl+K search \u00B7 Enter compute \u00B7 \u2191 \u2193 choose a search result \u00B7 "
              "Esc clear the search");
  ImGui::Dummy(ImVec2(0, 6));
  styled_text(fonts, kSmallStyle,
              "\u00A9 the QELMOR authors. Text set in the DejaVu fonts (Bitstream Vera licence).", muted);
}

}  // namespace qelmor
