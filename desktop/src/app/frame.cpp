#include "app/frame.h"

#include <imgui.h>
#include <imgui_internal.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "app/actions.h"
#include "data/naming.h"
#include "app/panels.h"
#include "app/theme.h"

namespace qelmor {

namespace {

constexpr float kSearchPanelWidth = 330;
constexpr float kSearchPanelMin = 250;
constexpr float kSearchPanelMax = 560;

// Panels are borderless, immovable windows tiled over the viewport; the About
// window is the only one that floats above them.
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                         ImGuiWindowFlags_NoSavedSettings;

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

void replace_figures(AppState& app, CapabilityPage& page, std::vector<FigureView> figures, bool dark,
                     std::uint64_t generation) {
  // The new textures exist before the old ones go, as the page shows them.
  std::vector<ShownFigure> shown = make_figure_textures(app.services.textures, std::move(figures));
  page.shown_figures = std::move(shown);
  page.figures_dark = dark;
  page.figures_generation = generation;
  page.redraw_dark.reset();
}

// Figures on a page are always those of the answer shown, in the theme shown:
// a redraw counts only for the figures it was started from and only when it
// is in the current palette; an answer whose figures were drawn for the
// other palette (the theme changed while it computed) has them drawn again.
void drain_results(AppState& app) {
  std::vector<ComputeMessage> messages = app.result_rx.drain();
  const std::uint64_t undelivered = app.result_rx.take_undelivered();
  CapabilityPage* page = app.page();
  const std::uint64_t generation = app.generation;
  if (page != nullptr && undelivered != 0 && undelivered == generation) show_not_started(*page);
  if (messages.empty()) return;
  for (ComputeMessage& message : messages) {
    if (page == nullptr) break;
    if (auto* computed = std::get_if<Computed>(&message)) {
      if (computed->generation != generation) continue;
      page->computing = false;
      page->shown_answer = std::move(computed->answer);
      page->shown_request = std::move(computed->request);
      replace_figures(app, *page, std::move(computed->figures), computed->dark, computed->generation);
    } else {
      auto& redrawn = std::get<FiguresRedrawn>(message);
      if (redrawn.generation != page->figures_generation || page->shown_figures.empty()) continue;
      if (page->redraw_dark == redrawn.dark) page->redraw_dark.reset();
      if (redrawn.dark != app.dark) continue;
      replace_figures(app, *page, std::move(redrawn.figures), redrawn.dark, redrawn.generation);
    }
  }
  redraw_figures_for_theme(app);
  // What the workers allocated for their messages (bitmaps of a few MB each)
  // sits in their own malloc arenas once freed; it goes back to the system
  // once the messages are handled.
  messages.clear();
  release_free_memory();
}

// Dear ImGui 1.86 has no way to take a key press out of the frame's input:
// marking the key as held since before this frame hides the press from every
// widget that asks later in the frame.
bool consume_press(int key) {
  if (key < 0 || !ImGui::IsKeyPressed(key, true)) return false;
  ImGui::GetIO().KeysDownDuration[key] = 1e-4f;
  return true;
}

void keyboard_shortcuts(AppState& app) {
  const ImGuiIO& io = ImGui::GetIO();
  // The GLFW backend maps letters to their upper-case ASCII codes.
  if (io.KeyCtrl && consume_press('K')) app.focus_search = true;
  const bool widget_focused = ImGui::GetActiveID() != 0;
  const int enter = ImGui::GetKeyIndex(ImGuiKey_Enter);
  const int keypad_enter = ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter);
  if (io.KeyCtrl) {
    const bool a = consume_press(enter);
    const bool b = consume_press(keypad_enter);
    if (a || b) {
      start_computation(app);
      return;
    }
  }
  if (app.page() != nullptr && !widget_focused &&
      (ImGui::IsKeyPressed(enter, true) || (keypad_enter >= 0 && ImGui::IsKeyPressed(keypad_enter, true)))) {
    start_computation(app);
  }
}

}  // namespace

std::vector<ShownFigure> make_figure_textures(const std::shared_ptr<TextureStore>& store,
                                              std::vector<FigureView> figures) {
  std::vector<ShownFigure> shown;
  shown.reserve(figures.size());
  for (FigureView& figure : figures) {
    ShownFigure entry;
    if (figure.bitmap && store) {
      const std::uintptr_t id = store->make(*figure.bitmap, "fig-" + figure.slug);
      if (id != 0) {
        entry.texture = TextureHandle(store, id, static_cast<float>(figure.bitmap->width),
                                      static_cast<float>(figure.bitmap->height));
        // The texture holds the pixels now; a redraw starts from the SVG text,
        // so the page need not keep a second copy of them.
        figure.bitmap.reset();
      }
    }
    entry.figure = std::move(figure);
    shown.push_back(std::move(entry));
  }
  return shown;
}

bool app_is_animating(AppState& app) {
  const CapabilityPage* page = app.page();
  return page != nullptr && page->computing;
}

void app_update(AppState& app) {
  follow_system_theme(app);
  drain_results(app);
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
  begin_panel("##search_panel", p.panel, ImVec2(12, 12), true, ImGuiWindowFlags_NoScrollbar);
  const float search_width = ImGui::GetWindowWidth();
  show_search_panel(app, p);
  ImGui::End();

  ImGui::SetNextWindowPos(ImVec2(origin.x + search_width, origin.y + bar_height));
  ImGui::SetNextWindowSize(ImVec2(std::max(0.0f, size.x - search_width), below));
  begin_panel("##central_panel", p.bg, ImVec2(20, 14), false, ImGuiWindowFlags_NoResize);
  show_central_scroll_area(app, p);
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
      show_about_window(app.fonts, p.muted, p.accent);
    }
    ImGui::End();
  }
  app.about_open = about_open;
}

void release_free_memory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace qelmor
