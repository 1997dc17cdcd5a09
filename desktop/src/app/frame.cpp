#include "app/frame.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "app/card.h"
#include "app/cli.h"
#include "app/naming.h"
#include "app/theme.h"

namespace qelmor {

namespace {

constexpr float kSearchPanelWidth = 330;
constexpr float kSearchPanelMin = 250;
constexpr float kSearchPanelMax = 560;
constexpr float kCentralColumn = 880;

// Panels are borderless, immovable windows tiled over the viewport; the About
// window is the only one that floats above them.
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                         ImGuiWindowFlags_NoSavedSettings;

bool is_blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Begins a panel with its fill, inner margin and outline; the caller ends it.
void begin_panel(const char* id, Rgb fill, ImVec2 margin, bool outline, ImGuiWindowFlags extra = 0) {
  // Panels are resized by dragging their edge; no corner grip.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, fill.vec4());
  ImGui::PushStyleColor(ImGuiCol_ResizeGrip, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ResizeGripHovered, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ResizeGripActive, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, margin);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, outline ? 1.0f : 0.0f);
  ImGui::Begin(id, nullptr, kPanelFlags | extra);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(4);
}

float button_width(const char* text) {
  return ImGui::CalcTextSize(text, nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x;
}

void show_theme_switch(AppState& app) {
  ScopedTextStyle button_text(app.fonts, kButtonStyle);
  const char* theme_text = app.dark ? "\u2600 Light" : "\u263E Dark";
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float widths = button_width(theme_text) + spacing + button_width("About");
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - widths));
  if (ImGui::Button(theme_text)) {
    app.dark = !app.dark;
    apply_theme(app.dark, &app.fonts);
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Switch theme");
  ImGui::SameLine();
  if (ImGui::Button("About")) app.about_open = true;
}

void show_top_bar(AppState& app, Rgb accent) {
  {
    // The title is a frameless button: a way back to the home screen.
    ScopedTextStyle title(app.fonts, {FontFamily::Bold, 19});
    ImGui::PushStyleColor(ImGuiCol_Text, accent.vec4());
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, ImGui::GetStyle().FramePadding.y));
    if (ImGui::Button("QELMOR")) app.screen = HomeScreen{};
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(4);
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Home");
  ImGui::SameLine(0, 10);
  const float available = ImGui::GetContentRegionAvail().x;
  ImGui::SetNextItemWidth(std::max(available - 190, 160.0f) - 70);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, 5));
  ImGui::InputTextWithHint("##ask", "Ask in words, e.g. A 3 kg object moves at 4 m/s. What is its kinetic energy?",
                           &app.ask_text);
  ImGui::PopStyleVar();
  ImGui::SameLine();
  {
    ScopedTextStyle button_text(app.fonts, kButtonStyle);
    ImGui::BeginDisabled(is_blank(app.ask_text));
    // Asking comes with the question router.
    ImGui::Button("Ask");
    ImGui::EndDisabled();
  }
  show_theme_switch(app);
}

void show_search_panel(AppState& app) {
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, 5));
  if (app.focus_search) {
    ImGui::SetKeyboardFocusHere();
    app.focus_search = false;
  }
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::InputTextWithHint("##search", "Search this model  (Ctrl+K)", &app.search_query);
  ImGui::PopStyleVar();
}

void show_central_panel(AppState& app, const Palette& p) {
  const float width = std::min(kCentralColumn, ImGui::GetContentRegionAvail().x);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (ImGui::GetContentRegionAvail().x - width) / 2));
  Card card(p, width);
  ScopedTextStyle heading(app.fonts, kHeadingStyle);
  ImGui::TextUnformatted(window_title().c_str());
}

void show_about_window(const AppState& app, const Palette& p) {
  {
    ScopedTextStyle title(app.fonts, {FontFamily::Bold, 24});
    ImGui::PushStyleColor(ImGuiCol_Text, p.accent.vec4());
    ImGui::TextWrapped("%s", window_title().c_str());
    ImGui::PopStyleColor();
  }
  ImGui::TextWrapped("Version %s", std::string(kAppVersion).c_str());
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::TextWrapped("Everything is computed on this computer. The app makes no network connection.");
  ImGui::Dummy(ImVec2(0, 6));
  {
    ScopedTextStyle small(app.fonts, kSmallStyle);
    ImGui::TextWrapped(
        "Keyboard: Ctrl+K search \u00B7 Enter compute \u00B7 \u2191 \u2193 choose a search result \u00B7 "
        "Esc clear the search");
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::PushStyleColor(ImGuiCol_Text, p.muted.vec4());
    ImGui::TextWrapped("Text set in the DejaVu fonts.");
    ImGui::PopStyleColor();
  }
}

// The GLFW backend fills the old key array with GLFW key codes, which for
// letters are their upper-case ASCII codes.
constexpr int kKeyK = 'K';

void keyboard_shortcuts(AppState& app) {
  const ImGuiIO& io = ImGui::GetIO();
  if (io.KeyCtrl && ImGui::IsKeyPressed(kKeyK, false)) app.focus_search = true;
}

}  // namespace

void app_update(AppState& app) {
  const Palette p = palette(app.dark);
  keyboard_shortcuts(app);

  const ImGuiViewport* view = ImGui::GetMainViewport();
  const ImVec2 origin = view->WorkPos;
  const ImVec2 size = view->WorkSize;

  // The top bar: its height fits the title, the tallest of its widgets.
  const float title_height = app.fonts.imgui_size(FontFamily::Bold, 19) + 2 * ImGui::GetStyle().FramePadding.y;
  const float bar_height = std::round(std::max(title_height, ImGui::GetFrameHeight()) + 2 * 9);
  ImGui::SetNextWindowPos(origin);
  ImGui::SetNextWindowSize(ImVec2(size.x, bar_height));
  begin_panel("##top_bar", p.panel, ImVec2(14, 9), true, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar);
  show_top_bar(app, p.accent);
  ImGui::End();

  // The search panel keeps the width the user drags it to.
  const float below = size.y - bar_height;
  ImGui::SetNextWindowPos(ImVec2(origin.x, origin.y + bar_height));
  ImGui::SetNextWindowSize(ImVec2(kSearchPanelWidth, below), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSizeConstraints(ImVec2(kSearchPanelMin, below), ImVec2(kSearchPanelMax, below));
  begin_panel("##search_panel", p.panel, ImVec2(12, 12), true);
  const float search_width = ImGui::GetWindowWidth();
  show_search_panel(app);
  ImGui::End();

  ImGui::SetNextWindowPos(ImVec2(origin.x + search_width, origin.y + bar_height));
  ImGui::SetNextWindowSize(ImVec2(std::max(0.0f, size.x - search_width), below));
  begin_panel("##central_panel", p.bg, ImVec2(20, 14), false, ImGuiWindowFlags_NoResize);
  if (app.scroll_to_top) {
    ImGui::SetScrollY(0);
    app.scroll_to_top = false;
  }
  show_central_panel(app, p);
  ImGui::End();

  bool about_open = app.about_open;
  if (about_open) {
    const std::string title = "About " + window_title();
    ImGui::SetNextWindowSizeConstraints(ImVec2(420, 0), ImVec2(420, FLT_MAX));
    ImGui::SetNextWindowPos(ImVec2(origin.x + size.x / 2, origin.y + size.y / 3), ImGuiCond_FirstUseEver,
                            ImVec2(0.5f, 0.5f));
    // The window always fits its lines; a scrollbar would only take width
    // from the wrapped text and ask for itself again.
    if (ImGui::Begin(title.c_str(), &about_open,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                         ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings)) {
      show_about_window(app, p);
    }
    ImGui::End();
  }
  app.about_open = about_open;
}

}  // namespace qelmor
