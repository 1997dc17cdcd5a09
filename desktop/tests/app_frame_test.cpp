// The theme and the frame around the panels, driven headless: a Dear ImGui
// context with the carried fonts and no window or renderer.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>
#include <cfloat>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/app_state.h"
#include "app/frame.h"
#include "app/frame_pacer.h"
#include "app/system_theme.h"
#include "app/widgets.h"
#include "app/window.h"
#include "data/naming.h"
#include "app/theme.h"
#include "math_raster.h"
#include "window_context.h"

namespace qelmor {
namespace {

bool same(const ImVec4& a, Rgb b, float alpha = 1.0f) {
  const ImVec4 v = b.vec4(alpha);
  return a.x == v.x && a.y == v.y && a.z == v.z && a.w == v.w;
}

TEST(Theme, SelectionFillIsTheScaledAccent) {
  const Rgba light = selection_fill(false), dark = selection_fill(true);
  EXPECT_EQ((std::array<int, 4>{light.r, light.g, light.b, light.a}), (std::array<int, 4>{56, 12, 28, 64}));
  EXPECT_EQ((std::array<int, 4>{dark.r, dark.g, dark.b, dark.a}), (std::array<int, 4>{115, 41, 66, 115}));
}

TEST(Theme, OnlyTheExactWordsChooseATheme) {
  struct Case {
    std::optional<std::string> value;
    bool dark;
  };
  const Case cases[] = {{"dark", true}, {"light", false}, {"Dark", true}, {"LIGHT", true},
                        {"blue", true}, {"", true},       {std::nullopt, true}};
  for (const Case& c : cases) EXPECT_EQ(theme_is_dark(c.value), c.dark) << c.value.value_or("(none)");
}

// The portal's color-scheme reply, then the theme it gives with and without
// a --theme value: 1 dark, 2 light; 0, other numbers and no reply leave the
// fallback, dark; an exact --theme value wins over the system.
TEST(Theme, TheSystemSettingDecidesWithoutAThemeValue) {
  struct Case {
    std::optional<std::uint32_t> reply;
    std::optional<bool> system_dark;
    bool dark_without_value;
  };
  const Case cases[] = {{1u, true, true},           {2u, false, false},          {0u, std::nullopt, true},
                        {3u, std::nullopt, true},   {std::nullopt, std::nullopt, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply ? std::to_string(*c.reply) : "no reply");
    const std::optional<bool> system = dark_from_color_scheme(c.reply);
    EXPECT_EQ(system, c.system_dark);
    EXPECT_EQ(theme_is_dark(std::nullopt, system), c.dark_without_value);
    EXPECT_EQ(theme_is_dark("Light", system), c.dark_without_value);
    EXPECT_TRUE(theme_is_dark("dark", system));
    EXPECT_FALSE(theme_is_dark("light", system));
  }
}

// Without a session bus the question ends at once, with no answer.
TEST(Theme, NoSessionBusGivesNoSetting) {
  const char* saved_address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* saved_runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string address = saved_address ? saved_address : "", runtime = saved_runtime ? saved_runtime : "";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(read_system_dark(std::chrono::milliseconds(1000)), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  if (saved_address) setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  if (saved_runtime) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
}

// After an event the loop draws until three frames in a row come out the same,
// counted from the wake, then sleeps; queued input keeps it drawing; a
// spinner draws at a modest rate; a screen that never settles still lets the
// loop sleep.
TEST(FramePacer, DrawsUntilTheScreenSettles) {
  using N = FramePacer::Next;
  struct Step {
    bool wake;  // the loop wakes before this frame
    std::uint64_t fingerprint;
    bool animating, input;
    N next;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"settles after a change", {{true, 1, false, false, N::Draw}, {false, 2, false, false, N::Draw},
                                   {false, 2, false, false, N::Draw}, {false, 2, false, false, N::WaitForEvents}}},
      {"the frame that ends a computation is followed by more",
       {{true, 5, true, false, N::WaitBriefly}, {true, 6, false, false, N::Draw}, {false, 7, false, false, N::Draw},
        {false, 7, false, false, N::Draw}, {false, 7, false, false, N::WaitForEvents}}},
      {"queued keys keep it drawing", {{true, 1, false, true, N::Draw}, {false, 1, false, true, N::Draw},
                                        {false, 1, false, true, N::Draw}, {false, 1, false, false, N::WaitForEvents}}},
      {"a spinner turns at a modest rate",
       {{true, 1, true, false, N::WaitBriefly}, {true, 1, true, false, N::WaitBriefly}}},
      // A pointer moved onto an item after the screen settled: the first
      // frame looks as before (the toolkit hides a new tooltip in it), the
      // second shows the tooltip.
      {"a wake after the screen settled counts afresh",
       {{true, 1, false, false, N::Draw}, {false, 1, false, false, N::Draw}, {false, 1, false, false, N::WaitForEvents},
        {true, 1, false, false, N::Draw}, {false, 2, false, false, N::Draw}, {false, 2, false, false, N::Draw},
        {false, 2, false, false, N::WaitForEvents}}},
      {"a wake that changes nothing draws three frames",
       {{true, 1, false, false, N::Draw}, {false, 1, false, false, N::Draw}, {false, 1, false, false, N::WaitForEvents},
        {true, 1, false, false, N::Draw}, {false, 1, false, false, N::Draw}, {false, 1, false, false, N::WaitForEvents}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramePacer pacer;
    for (const Step& s : c.steps) {
      if (s.wake) pacer.woke();
      EXPECT_EQ(pacer.after_frame(s.fingerprint, s.animating, s.input), s.next);
    }
  }
  FramePacer flipping;
  flipping.woke();
  int frames = 0;
  while (flipping.after_frame(frames % 2, false, false) == N::Draw && frames < 1000) ++frames;
  EXPECT_LT(frames, FramePacer::kMostFramesPerWake);
}

// GLFW reports errors on whichever thread calls it.
TEST(GlfwErrors, TheLastErrorIsKeptFromAnyThread) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      const std::string text = "error from thread " + std::to_string(t);
      for (int i = 0; i < 2000; ++i) record_glfw_error(text.c_str());
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(last_glfw_error().rfind("error from thread ", 0), 0u);
  record_glfw_error(nullptr);
  EXPECT_EQ(last_glfw_error(), "");
}

TEST(Theme, SwitchingReplacesTheColoursAndKeepsTheSpacing) {
  ImGuiStyle style;
  for (bool dark : {true, false, true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    apply_theme(style, dark);
    const Palette& p = palette(dark);
    EXPECT_TRUE(same(style.Colors[ImGuiCol_WindowBg], p.card));
    EXPECT_TRUE(same(style.Colors[ImGuiCol_FrameBg], p.inset));
    EXPECT_TRUE(same(style.Colors[ImGuiCol_TableRowBgAlt], p.panel));
    EXPECT_TRUE(same(style.Colors[ImGuiCol_Border], p.border));
    EXPECT_TRUE(same(style.Colors[ImGuiCol_Text], p.ink));
    EXPECT_TRUE(same(style.Colors[ImGuiCol_TextSelectedBg], p.accent, selection_fill(dark).a / 255.0f));
    EXPECT_EQ(style.FrameRounding, 6);
    EXPECT_EQ(style.WindowRounding, 10);
    EXPECT_EQ(style.ItemSpacing.x, 8);
    EXPECT_EQ(style.ItemSpacing.y, 7);
    EXPECT_EQ(style.FramePadding.x, 10);
    EXPECT_EQ(style.FramePadding.y, 5);
  }
  // Colours that the program leaves alone follow the toolkit's look of the
  // theme: a switch back must not keep the other theme's.
  ImGuiStyle standard_light;
  ImGui::StyleColorsLight(&standard_light);
  const ImVec4 a = style.Colors[ImGuiCol_Button], b = standard_light.Colors[ImGuiCol_Button];
  EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w);
}

// No warm-up thread, and computations run at once on the test's thread: no
// thread of a test outlives it.
AppServices quiet_services() {
  AppServices s;
  s.warm_up = false;
  s.spawn = [](std::function<void()> job) {
    job();
    return true;
  };
  return s;
}

// A window-sized context with the program's fonts, drawn frame by frame.
class Frames : public ::testing::Test {
 protected:
  void SetUp() override { ctx_ = create_window_context(fonts_); }
  void TearDown() override { ImGui::DestroyContext(ctx_); }

  void frame(AppState& app) {
    ImGui::NewFrame();
    app_update(app);
    ImGui::Render();
  }
  // Presses and releases the left button at a point, over two frames.
  void click(AppState& app, ImVec2 at) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    frame(app);
    io.MouseDown[0] = true;
    frame(app);
    io.MouseDown[0] = false;
    frame(app);
  }
  // The centre of the top bar's right-hand button `from_right` (0: About).
  ImVec2 right_button(const AppState& app, int from_right) {
    ImGuiWindow* bar = ImGui::FindWindowByName("##top_bar");
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* texts[] = {"About", app.dark ? "\u2600 Light" : "\u263E Dark"};
    auto text_width = [&](const char* t) {
      const float size = fonts_.imgui_size(kButtonStyle.family, kButtonStyle.points);
      return fonts_.font(kButtonStyle.family)->CalcTextSizeA(size, FLT_MAX, 0, t).x;
    };
    float right = bar->Pos.x + bar->Size.x - 14;
    for (int i = 0; i < from_right; ++i) right -= text_width(texts[i]) + 2 * style.FramePadding.x + 8;
    const float width = text_width(texts[from_right]) + 2 * style.FramePadding.x;
    return ImVec2(right - width / 2, bar->Pos.y + bar->Size.y / 2);
  }

  ImGuiContext* ctx_ = nullptr;
  FontSet fonts_;
};

TEST_F(Frames, ThemeButtonSwitchesFromTheNextFrame) {
  AppState app = create_app(fonts_, {.open = std::nullopt, .theme = "light", .ask = std::nullopt}, quiet_services());
  EXPECT_FALSE(app.dark);
  EXPECT_TRUE(same(ImGui::GetStyle().Colors[ImGuiCol_Text], kLightPalette.ink));
  frame(app);
  click(app, right_button(app, 1));
  EXPECT_TRUE(app.dark);
  EXPECT_TRUE(same(ImGui::GetStyle().Colors[ImGuiCol_Text], kDarkPalette.ink));
  click(app, right_button(app, 1));
  EXPECT_FALSE(app.dark);
  EXPECT_TRUE(same(ImGui::GetStyle().Colors[ImGuiCol_WindowBg], kLightPalette.card));
}

TEST_F(Frames, AboutButtonOpensTheWindowAndItsCloseButtonClosesIt) {
  AppState app = create_app(fonts_, {}, quiet_services());
  frame(app);
  click(app, right_button(app, 0));
  EXPECT_TRUE(app.about_open);
  frame(app);
  ImGuiWindow* about = ImGui::FindWindowByName(("About " + window_title()).c_str());
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->Active);
  EXPECT_EQ(about->Size.x, 420);
  // The close button sits at the right end of the title bar.
  const ImRect title = about->TitleBarRect();
  click(app, ImVec2(title.Max.x - ImGui::GetStyle().FramePadding.x - ImGui::GetFontSize() / 2,
                    (title.Min.y + title.Max.y) / 2));
  EXPECT_FALSE(app.about_open);
}

// The whole window with the About window open, painted in software into
// app_about_<theme>.png (in the build tree's desktop/test-output) for a look:
// the About window's heading is in the accent colour, and the theme's fills
// cover the panels.
TEST_F(Frames, AboutWindowPaintsItsLines) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    AppState app = create_app(fonts_, {.open = std::nullopt, .theme = dark ? "dark" : "light", .ask = std::nullopt},
                              quiet_services());
    app.about_open = true;
    for (int i = 0; i < 3; ++i) frame(app);
    ImGuiWindow* about = ImGui::FindWindowByName(("About " + window_title()).c_str());
    ASSERT_NE(about, nullptr);
    unsigned char* tex = nullptr;
    int tw = 0, th = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&tex, &tw, &th);
    math::testing::Image image(1320, 860, 0xFF000000);
    math::testing::rasterise(*ImGui::GetDrawData(), tex, tw, th, image);
    const char* png = dark ? QELMOR_TEST_OUTPUT "/app_about_dark.png" : QELMOR_TEST_OUTPUT "/app_about_light.png";
    EXPECT_TRUE(image.write_png(png));
    const Palette& p = palette(dark);
    int accent = 0;
    for (int y = static_cast<int>(about->Pos.y); y < static_cast<int>(about->Pos.y + about->Size.y); ++y) {
      for (int x = static_cast<int>(about->Pos.x); x < static_cast<int>(about->Pos.x + about->Size.x); ++x) {
        const std::uint8_t* px = image.at(x, y);
        if (px[0] == p.accent.r && px[1] == p.accent.g && px[2] == p.accent.b) ++accent;
      }
    }
    EXPECT_GT(accent, 200);  // the heading's strokes
    const std::uint8_t* central = image.at(1300, 840);
    EXPECT_EQ((std::array<int, 3>{central[0], central[1], central[2]}), (std::array<int, 3>{p.bg.r, p.bg.g, p.bg.b}));
  }
}

TEST_F(Frames, TitleLeadsHome) {
  AppState app = create_app(fonts_, {}, quiet_services());
  app.screen = ModelOverviewScreen{"human_physiology"};
  frame(app);
  ImGuiWindow* bar = ImGui::FindWindowByName("##top_bar");
  click(app, ImVec2(bar->Pos.x + 14 + 20, bar->Pos.y + bar->Size.y / 2));
  EXPECT_TRUE(std::holds_alternative<HomeScreen>(app.screen));
}

TEST_F(Frames, CtrlKFocusesTheSearchBoxEvenFromTheAskBox) {
  AppState app = create_app(fonts_, {}, quiet_services());
  frame(app);
  ImGuiWindow* bar = ImGui::FindWindowByName("##top_bar");
  click(app, ImVec2(bar->Pos.x + 300, bar->Pos.y + bar->Size.y / 2));
  ASSERT_EQ(ImGui::GetActiveID(), bar->GetID("##ask"));
  ImGuiIO& io = ImGui::GetIO();
  io.KeyCtrl = true;
  io.KeysDown['K'] = true;
  frame(app);
  io.KeyCtrl = false;
  io.KeysDown['K'] = false;
  EXPECT_FALSE(app.focus_search);  // taken in the same frame
  frame(app);
  const ImGuiID search = ImGui::FindWindowByName("##search_panel")->GetID("##search");
  EXPECT_EQ(ImGui::GetActiveID(), search);
}

TEST_F(Frames, TextIsSetInTheBodyStyleAndNamedStylesComeBack) {
  AppState app = create_app(fonts_, {}, quiet_services());
  const float body = fonts_.imgui_size(FontFamily::Proportional, 14.5f);
  ImGui::NewFrame();
  ImGui::Begin("probe");
  EXPECT_FLOAT_EQ(ImGui::GetFontSize(), body);
  EXPECT_EQ(ImGui::GetFont(), fonts_.font(FontFamily::Proportional));
  {
    ScopedTextStyle small(fonts_, kSmallStyle);
    EXPECT_FLOAT_EQ(ImGui::GetFontSize(), fonts_.imgui_size(FontFamily::Proportional, 12));
    {
      ScopedTextStyle heading(fonts_, kHeadingStyle);
      EXPECT_EQ(ImGui::GetFont(), fonts_.font(FontFamily::Bold));
      EXPECT_FLOAT_EQ(ImGui::GetFontSize(), fonts_.imgui_size(FontFamily::Bold, 22));
    }
    EXPECT_FLOAT_EQ(ImGui::GetFontSize(), fonts_.imgui_size(FontFamily::Proportional, 12));
  }
  EXPECT_FLOAT_EQ(ImGui::GetFontSize(), body);
  // Interactive widgets are at least 26 points tall.
  EXPECT_GE(ImGui::GetFrameHeight(), 26);
  ImGui::End();
  ImGui::Render();
}

TEST_F(Frames, OpenValueChoosesTheScreen) {
  struct Case {
    std::optional<std::string> open, ask;
    bool overview;
  };
  const Case cases[] = {
      {"human_physiology", std::nullopt, true},
      {"human_physiology/", std::nullopt, true},
      {"Human_physiology", std::nullopt, false},
      {"cell_biology", std::nullopt, false},
      {"human_physiology/hp_bmi/x", std::nullopt, false},
      {"", std::nullopt, false},
      {"human_physiology", "", false},  // a question, even empty, wins
  };
  for (const Case& c : cases) {
    AppState app = create_app(fonts_, {.open = c.open, .theme = std::nullopt, .ask = c.ask}, quiet_services());
    const auto* overview = std::get_if<ModelOverviewScreen>(&app.screen);
    EXPECT_EQ(overview != nullptr, c.overview) << *c.open;
    if (overview != nullptr) {
      EXPECT_EQ(overview->model_id, "human_physiology");
    }
    EXPECT_EQ(app.ask_text, c.ask.value_or(""));
  }
}

TEST_F(Frames, AskValueStaysInTheBoxAsGiven) {
  AppState app =
      create_app(fonts_, {.open = std::nullopt, .theme = std::nullopt, .ask = "  how tall?  "}, quiet_services());
  EXPECT_EQ(app.ask_text, "  how tall?  ");
  EXPECT_TRUE(app.dark);
  EXPECT_EQ(app.generation, 0u);
  EXPECT_TRUE(std::holds_alternative<HomeScreen>(app.screen));
}

TEST_F(Frames, PanelsTileTheWindowAndTheSearchPanelKeepsItsWidthRange) {
  AppState app = create_app(fonts_, {}, quiet_services());
  frame(app);
  frame(app);
  ImGuiWindow* bar = ImGui::FindWindowByName("##top_bar");
  ImGuiWindow* search = ImGui::FindWindowByName("##search_panel");
  ImGuiWindow* central = ImGui::FindWindowByName("##central_panel");
  ASSERT_TRUE(bar && search && central);
  EXPECT_EQ(bar->Size.x, 1320);
  EXPECT_EQ(search->Pos.y, bar->Size.y);
  EXPECT_EQ(search->Size.x, 330);
  EXPECT_EQ(central->Pos.x, 330);
  EXPECT_EQ(central->Size.x, 1320 - 330);
  EXPECT_EQ(search->Size.y + bar->Size.y, 860);
  // Dragging the inner edge far to the right stops at the widest.
  ImGuiIO& io = ImGui::GetIO();
  const float edge_y = search->Pos.y + search->Size.y / 2;
  io.MousePos = ImVec2(search->Pos.x + search->Size.x - 1, edge_y);
  frame(app);
  io.MouseDown[0] = true;
  frame(app);
  io.MousePos = ImVec2(1200, edge_y);
  frame(app);
  io.MouseDown[0] = false;
  frame(app);
  frame(app);
  EXPECT_EQ(search->Size.x, 560);
  EXPECT_EQ(central->Pos.x, 560);
}

// The fingerprint changes with what is drawn and only with it.
TEST_F(Frames, FingerprintFollowsWhatIsDrawn) {
  AppState app = create_app(fonts_, {}, quiet_services());
  // The first frames lay the window out; then it stays the same.
  std::uint64_t a = 0;
  int frames = 0;
  for (std::uint64_t previous = 1; frames < 10; ++frames, previous = a) {
    frame(app);
    a = draw_data_fingerprint(ImGui::GetDrawData());
    if (a == previous) break;
  }
  EXPECT_LE(frames, 4);
  frame(app);
  EXPECT_EQ(draw_data_fingerprint(ImGui::GetDrawData()), a);
  // A window that opens is hidden for its first frame, shown from the next.
  app.about_open = true;
  frame(app);
  frame(app);
  EXPECT_NE(draw_data_fingerprint(ImGui::GetDrawData()), a);
}

// A narrowed region is given back to the window it narrowed, even when
// another window is current as it ends.
TEST_F(Frames, RegionRightRestoresTheWindowItNarrowed) {
  ImGui::NewFrame();
  ImGui::Begin("outer");
  ImGuiWindow* outer = ImGui::GetCurrentWindow();
  const float right = outer->WorkRect.Max.x;
  ImGuiWindow* inner = nullptr;
  float inner_right = 0;
  {
    std::optional<RegionRight> narrow;
    narrow.emplace(right - 50);
    ImGui::Begin("inner");
    inner = ImGui::GetCurrentWindow();
    inner_right = inner->WorkRect.Max.x;
    narrow.reset();
    EXPECT_EQ(inner->WorkRect.Max.x, inner_right);
    ImGui::End();
  }
  EXPECT_EQ(outer->WorkRect.Max.x, right);
  ImGui::End();
  ImGui::Render();
}

// A system answer that comes after the window's start is applied when it
// arrives, unless --theme chose or the user switched meanwhile.
TEST_F(Frames, ALateSystemSettingIsFollowedUntilTheUserChooses) {
  struct Case {
    const char* name;
    std::optional<std::string> theme;
    bool user_switches;
    bool dark_at_end;
  };
  const Case cases[] = {{"follows", std::nullopt, false, false},
                        {"--theme dark stands", "dark", false, true},
                        {"the user's switch stands", std::nullopt, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    AppServices services = quiet_services();
    services.system_theme = std::make_shared<SystemThemeQuery>(std::function<void()>{}, [released] {
      released.wait();
      return std::optional<bool>(false);  // light
    });
    AppState app = create_app(fonts_, {.open = std::nullopt, .theme = c.theme, .ask = std::nullopt}, services);
    EXPECT_TRUE(app.dark);  // the fallback until the answer comes
    frame(app);
    if (c.user_switches) {
      frame(app);
      click(app, right_button(app, 1));  // to light
      click(app, right_button(app, 1));  // and back to dark
    }
    release.set_value();
    services.system_theme->answered_by(std::chrono::steady_clock::now() + std::chrono::seconds(10));
    frame(app);
    EXPECT_EQ(app.dark, c.dark_at_end);
  }
}

}  // namespace
}  // namespace qelmor
