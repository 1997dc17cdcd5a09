// The application driven headless, frame by frame, with synthetic input: a
// Dear ImGui context with the carried fonts and no window. Worker threads are
// replaced by a list of jobs that the test runs when it chooses, so the order
// in which results arrive is the test's.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "app/actions.h"
#include "app/app_state.h"
#include "app/frame.h"
#include "app/key_queue.h"
#include "app/panels.h"
#include "app/theme.h"
#include "base/abort.h"
#include "lib.h"
#include "math_raster.h"
#include "window_context.h"

namespace qelmor {
namespace {

constexpr std::string_view kAaQuestion =
    "A-a gradient: FiO2 = 0.21, Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90 mmHg, RQ = 0.8";

// Textures as numbers, counting the live ones.
class CountingTextures : public TextureStore {
 public:
  std::uintptr_t make(const FigureBitmap&, std::string_view name) override {
    names.emplace_back(name);
    ++live;
    return ++next;
  }
  void release(std::uintptr_t) override { --live; }
  int live = 0;
  std::uintptr_t next = 0;
  std::vector<std::string> names;
};

FigureView figure(std::string slug, bool with_bitmap) {
  FigureView f{slug, "Title " + slug, "", "<svg/>", nullptr};
  if (with_bitmap) {
    f.bitmap = std::make_shared<const FigureBitmap>(FigureBitmap{std::vector<std::uint8_t>(16, 255), 2, 2});
  }
  return f;
}

class App : public ::testing::Test {
 protected:
  void SetUp() override { ctx_ = create_window_context(fonts_); }
  void TearDown() override {
    app_.reset();
    ImGui::DestroyContext(ctx_);
  }

  AppServices services() {
    AppServices s;
    s.warm_up = false;
    s.spawn = [this](std::function<void()> job) {
      if (!spawn_works_) return false;
      jobs_.push_back(std::move(job));
      return true;
    };
    s.figures = [this](const ModelDescriptor&, const std::string&, bool dark) {
      ++figure_calls_;
      last_figures_dark_ = dark;
      return figures_;
    };
    s.textures = textures_;
    return s;
  }
  AppState& start(StartOptions options = {}) {
    app_.emplace(create_app(fonts_, std::move(options), services()));
    return *app_;
  }
  void frame() {
    ImGui::NewFrame();
    app_update(*app_);
    ImGui::Render();
  }
  void run_job(std::size_t i) {
    ASSERT_LT(i, jobs_.size());
    jobs_[i]();
  }
  void click(ImVec2 at) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
  }
  void press(int key, bool ctrl = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = ctrl;
    io.KeysDown[key] = true;
    frame();
    io.KeysDown[key] = false;
    io.KeyCtrl = false;
    frame();
  }
  void type(std::string_view text) {
    ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
    frame();
  }
  ImGuiWindow* window(const char* name) { return ImGui::FindWindowByName(name); }
  // Where the item `id` is, found by moving the mouse from `from` along one
  // axis (`axis` 0: x up to to.x, 1: y up to to.y) in 4-point steps until the
  // item is hovered; (-1, -1) when it never is.
  ImVec2 locate(ImGuiID id, ImVec2 from, ImVec2 to, int axis) {
    ImGuiIO& io = ImGui::GetIO();
    for (ImVec2 at = from; axis == 0 ? at.x <= to.x : at.y <= to.y; (axis == 0 ? at.x : at.y) += 4) {
      io.MousePos = at;
      frame();
      if (ImGui::GetCurrentContext()->HoveredId == id) return at;
    }
    return ImVec2(-1, -1);
  }
  ImGuiWindow* window_named(std::string_view part) {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
      if (std::string_view(w->Name).find(part) != std::string_view::npos) return w;
    }
    return nullptr;
  }
  ImVec2 ask_box() {
    ImGuiWindow* bar = window("##top_bar");
    return ImVec2(bar->Pos.x + 300, bar->Pos.y + bar->Size.y / 2);
  }
  ImGuiID active() { return ImGui::GetActiveID(); }
  // The home screen with `text` typed into the focused search box.
  AppState& start_searching(std::string_view text) {
    AppState& app = start();
    frame();
    app.focus_search = true;
    frame();
    frame();
    type(text);
    return app;
  }
  // Hands queued key events to the frames until none is left.
  void apply_queued(KeyEventQueue& queue) {
    for (int n = 0; n < 20 && queue.pending(); ++n) {
      queue.apply(ImGui::GetIO());
      frame();
    }
    EXPECT_FALSE(queue.pending());
  }
  // Clicks the theme button of the top bar.
  void switch_theme() {
    ImGuiWindow* bar = window("##top_bar");
    const ImGuiID id = bar->GetID(app_->dark ? "\u2600 Light" : "\u263E Dark");
    const ImVec2 at = locate(id, ImVec2(bar->Pos.x + bar->Size.x / 2, bar->Pos.y + bar->Size.y / 2),
                             ImVec2(bar->Pos.x + bar->Size.x, 0), 0);
    ASSERT_GE(at.x, 0);
    click(at);
  }
  CapabilityPage& page() {
    CapabilityPage* p = app_->page();
    EXPECT_NE(p, nullptr);
    return *p;
  }

  ImGuiContext* ctx_ = nullptr;
  FontSet fonts_;
  std::optional<AppState> app_;
  std::vector<std::function<void()>> jobs_;
  bool spawn_works_ = true;
  std::shared_ptr<CountingTextures> textures_ = std::make_shared<CountingTextures>();
  std::vector<FigureView> figures_;
  int figure_calls_ = 0;
  bool last_figures_dark_ = false;
};

TEST_F(App, TypingAQuestionAndAskingOpensItsPageAndComputes) {
  figures_ = {figure("a", true), figure("b", false)};
  AppState& app = start({.open = std::nullopt, .theme = "light", .ask = std::nullopt});
  frame();
  click(ask_box());
  type(kAaQuestion);
  EXPECT_EQ(app.ask_text, kAaQuestion);
  press(257);  // Enter in the ask box asks
  ASSERT_NE(app.page(), nullptr);
  EXPECT_EQ(page().key, "hp_aa_gradient");
  EXPECT_TRUE(page().computing);
  ASSERT_EQ(jobs_.size(), 1u);
  ASSERT_TRUE(app.routed);
  EXPECT_TRUE(app.routed->answered);
  EXPECT_EQ(app.question_capability, (CapabilityRef{hp::kModelId, "hp_aa_gradient"}));
  run_job(0);
  frame();
  EXPECT_FALSE(page().computing);
  ASSERT_TRUE(page().shown_answer);
  EXPECT_TRUE(page().shown_answer->solved);
  EXPECT_EQ(figure_calls_, 1);
  EXPECT_FALSE(last_figures_dark_);
  // One figure drew, one did not: one texture, named after its slug.
  ASSERT_EQ(page().shown_figures.size(), 2u);
  EXPECT_TRUE(page().shown_figures[0].texture);
  EXPECT_FALSE(page().shown_figures[1].texture);
  EXPECT_EQ(textures_->names, std::vector<std::string>{"fig-a"});
  EXPECT_EQ(app.ask_text, kAaQuestion);  // asking does not clear the box
  // Going home drops the page and releases its textures.
  app.screen = HomeScreen{};
  EXPECT_EQ(textures_->live, 0);
}

TEST_F(App, TheAskButtonAsksAndABlankQuestionChangesNothing) {
  AppState& app = start();
  app.ask_text = " \t ";
  frame();
  ImGuiWindow* bar = window("##top_bar");
  const ImGuiID ask = bar->GetID("Ask");
  const ImVec2 row(bar->Pos.x, bar->Pos.y + bar->Size.y / 2), row_end(bar->Pos.x + bar->Size.x, 0);
  const ImVec2 button = locate(ask, row, row_end, 0);
  // A blank question keeps the button disabled: a click does nothing.
  ASSERT_GE(button.x, 0);
  click(button);
  EXPECT_FALSE(app.routed);
  EXPECT_FALSE(app.unrouted);
  app.ask_text = std::string(kAaQuestion);
  frame();
  const ImVec2 enabled = locate(ask, row, row_end, 0);
  ASSERT_GE(enabled.x, 0);
  click(enabled);
  ASSERT_NE(app.page(), nullptr);
  EXPECT_EQ(page().key, "hp_aa_gradient");
  // Asking a blank question on a page leaves page and question as they were.
  const std::uint64_t before = app.generation;
  app.ask_text = " \t ";
  submit_question(app);
  EXPECT_EQ(app.generation, before);
  EXPECT_EQ(page().key, "hp_aa_gradient");
  EXPECT_TRUE(app.routed);
}

TEST_F(App, AQuestionThatNeedsAnInputFocusesItsField) {
  AppState& app = start();
  frame();
  app.ask_text = "A-a gradient: FiO2 = 0.21, Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, RQ = 0.8";
  submit_question(app);
  ASSERT_NE(app.page(), nullptr);
  ASSERT_TRUE(app.routed);
  EXPECT_FALSE(app.routed->answered);
  EXPECT_FALSE(page().computing);
  EXPECT_TRUE(jobs_.empty());
  ASSERT_TRUE(app.focus_input);
  const std::string wanted = *app.focus_input;
  EXPECT_EQ(wanted, app.routed->needs.empty() ? "PaO2" : app.routed->needs.front());
  // The read values are in the form; the example's value of the missing one is gone.
  for (const InputField& field : page().form.fields) {
    if (field.name == "FiO2") {
      EXPECT_EQ(field.value, "0.21");
    } else if (field.name == "PaCO2") {
      EXPECT_EQ(field.value, "40");
      EXPECT_EQ(field.unit, "mmHg");
    } else if (field.name == wanted) {
      EXPECT_EQ(field.value, "");
    }
  }
  frame();
  EXPECT_FALSE(app.focus_input);  // taken by the page
  frame();
  std::size_t position = 0;
  while (page().form.fields[position].name != wanted) ++position;
  const ImGuiID active_id = active();
  EXPECT_NE(active_id, 0u);
  // The focused widget is that field's value box.
  ImGuiWindow* scroll = nullptr;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (std::string_view(w->Name).find("##central_scroll") != std::string_view::npos) scroll = w;
  }
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(ImGui::GetCurrentContext()->ActiveIdWindow, scroll);
  // Typing goes into it.
  type("90");
  EXPECT_EQ(page().form.fields[position].value, "90");
}

TEST_F(App, OnlyTheLatestGenerationReachesThePage) {
  AppState& app = start({.open = "human_physiology/hp_bmi", .theme = std::nullopt, .ask = std::nullopt});
  ASSERT_EQ(jobs_.size(), 1u);
  EXPECT_EQ(page().key, "hp_bmi");
  start_computation(app);  // a second computation makes the first stale
  ASSERT_EQ(jobs_.size(), 2u);
  run_job(0);
  frame();
  EXPECT_TRUE(page().computing);
  EXPECT_FALSE(page().shown_answer);
  page().form.fields[0].value = "not a number";
  run_job(1);  // the copy was taken when it started: the edit does not reach it
  frame();
  EXPECT_FALSE(page().computing);
  ASSERT_TRUE(page().shown_answer);
  EXPECT_TRUE(page().shown_answer->solved);
}

TEST_F(App, AResultArrivingAwayFromItsPageIsDropped) {
  struct Case {
    const char* name;
    std::function<void(AppState&)> meanwhile;
  };
  const Case cases[] = {
      {"home", [](AppState& app) { app.screen = HomeScreen{}; }},
      {"another page", [](AppState& app) { open_capability_page(app, hp::kModelId, "hp_aa_gradient", false); }},
      {"same page again", [](AppState& app) { open_capability_page(app, hp::kModelId, "hp_bmi", false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    jobs_.clear();
    AppState& app = start({.open = "human_physiology/hp_bmi", .theme = std::nullopt, .ask = std::nullopt});
    c.meanwhile(app);
    run_job(0);
    frame();
    if (app.page() != nullptr) {
      EXPECT_FALSE(page().shown_answer);
      EXPECT_FALSE(page().computing);
    }
  }
}

TEST_F(App, AWorkerThatCannotStartShowsTheFailure) {
  spawn_works_ = false;
  AppState& app = start({.open = "human_physiology/hp_bmi", .theme = std::nullopt, .ask = std::nullopt});
  frame();
  EXPECT_FALSE(page().computing);
  ASSERT_TRUE(page().shown_answer);
  EXPECT_EQ(page().shown_answer->message, kNotStarted);
  EXPECT_EQ(outcome_title(page().shown_answer->outcome), "Not computed");
  // Once threads start again, Compute works.
  spawn_works_ = true;
  start_computation(app);
  run_job(0);
  frame();
  EXPECT_TRUE(page().shown_answer->solved);
}

// A worker whose message could not be sent (no memory to queue it) reports
// its generation instead: the page stops waiting as for a computation that
// could not start; an older computation's report changes nothing.
TEST_F(App, AComputationWhoseMessageIsLostEndsAsNotStarted) {
  AppState& app = start({.open = "human_physiology/hp_bmi", .theme = std::nullopt, .ask = std::nullopt});
  frame();
  ASSERT_TRUE(page().computing);
  app.result_tx.report_undelivered(app.generation - 1);
  frame();
  EXPECT_TRUE(page().computing);
  EXPECT_FALSE(page().shown_answer);
  app.result_tx.report_undelivered(app.generation);
  frame();
  EXPECT_FALSE(page().computing);
  ASSERT_TRUE(page().shown_answer);
  EXPECT_EQ(page().shown_answer->message, kNotStarted);
}

TEST_F(App, AnAbortWhileRoutingLeavesTheWindowRunning) {
  AppServices s = services();
  s.route = [](std::string_view) -> RoutedQuestion { dwem::abort_computation("broken invariant"); };
  app_.emplace(create_app(fonts_, {.open = std::nullopt, .theme = std::nullopt, .ask = "what is my BMI?"}, s));
  AppState& app = *app_;
  ASSERT_TRUE(app.unrouted);
  EXPECT_EQ(app.unrouted->message, kNoModelReads);
  EXPECT_TRUE(std::holds_alternative<HomeScreen>(app.screen));
  frame();
}

TEST_F(App, CtrlEnterAndEnterComputeOnceOnAPage) {
  AppState& app = start();
  press(257, true);  // Ctrl+Enter at home: nothing
  EXPECT_TRUE(jobs_.empty());
  open_capability_page(app, hp::kModelId, "hp_bmi", false);
  frame();
  const std::uint64_t before = app.generation;
  press(257, true);
  EXPECT_EQ(jobs_.size(), 1u);
  EXPECT_EQ(app.generation, before + 1);
  ImGuiIO& io = ImGui::GetIO();
  io.KeysDown[257] = io.KeysDown[335] = true;  // Enter and keypad Enter in one frame
  frame();
  io.KeysDown[257] = io.KeysDown[335] = false;
  frame();
  EXPECT_EQ(jobs_.size(), 2u);
}

TEST_F(App, EnterInAFormFieldComputesThroughTheField) {
  AppState& app = start();
  frame();
  open_capability_page(app, hp::kModelId, "hp_bmi", false);
  app.focus_input = page().form.fields[0].name;
  frame();
  frame();
  ASSERT_NE(active(), 0u);
  press(257);
  EXPECT_EQ(jobs_.size(), 1u);
  // Ctrl+Enter in a field computes once: the field never sees the Enter.
  app.focus_input = page().form.fields[0].name;
  frame();
  frame();
  ASSERT_NE(active(), 0u);
  press(257, true);
  EXPECT_EQ(jobs_.size(), 2u);
  EXPECT_NE(active(), 0u);
}

TEST_F(App, OpeningAPageFromTheSearchList) {
  AppState& app = start();
  app.search_query = "body mass index";
  frame();
  frame();
  ImGuiWindow* results = nullptr;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (std::string_view(w->Name).find("##search_results") != std::string_view::npos) results = w;
  }
  ASSERT_NE(results, nullptr);
  const std::vector<CapabilityHit> hits = search_model(app.search_query, 60);
  ASSERT_FALSE(hits.empty());
  click(ImVec2(results->Pos.x + 40, results->Pos.y + 12));
  ASSERT_NE(app.page(), nullptr);
  EXPECT_EQ(page().key, hits[0].key);
  EXPECT_TRUE(page().computing);
  EXPECT_EQ(jobs_.size(), 1u);
  EXPECT_EQ(app.reveal_capability, (CapabilityRef{hp::kModelId, hits[0].key}));
}

TEST_F(App, TheBrowseListLeadsToTheOverviewAndOpensItsTopicForANewPage) {
  AppState& app = start({.open = "human_physiology/hp_bmi", .theme = std::nullopt, .ask = std::nullopt});
  frame();
  EXPECT_FALSE(app.reveal_capability);  // taken by the browse list
  ImGuiWindow* list = window_named("##search_results");
  ASSERT_NE(list, nullptr);
  // The topic of the open page is open, and only it.
  auto topic_open = [&](const char* topic) {
    const ImGuiID model = ImHashStr("human_physiology", 0, list->ID);
    const ImGuiID header = ImHashStr(topic, 0, ImHashStr(topic, 0, model));
    return list->StateStorage.GetInt(header, 0) != 0;
  };
  EXPECT_TRUE(topic_open("Body composition"));
  EXPECT_FALSE(topic_open("Renal"));
  click(ImVec2(list->Pos.x + 20, list->Pos.y + 8));
  ASSERT_TRUE(std::holds_alternative<ModelOverviewScreen>(app.screen));
  EXPECT_TRUE(jobs_.size() == 1u);  // nothing new computes
}

TEST_F(App, SearchBoxKeysMoveTheSelectionAndEnterOpensIt) {
  AppState& app = start_searching("pressure");
  ASSERT_EQ(app.search_query, "pressure");
  const std::vector<CapabilityHit> hits = search_model(app.search_query, 60);
  ASSERT_GE(hits.size(), 2u);
  EXPECT_EQ(app.search_selected, 0u);
  press(265);  // Up on the first row does nothing
  EXPECT_EQ(app.search_selected, 0u);
  press(264);
  EXPECT_EQ(app.search_selected, 1u);
  press(257);
  ASSERT_NE(app.page(), nullptr);
  EXPECT_EQ(page().key, hits[1].key);
  EXPECT_EQ(jobs_.size(), 1u);
}

// Ctrl+K selects the whole query as the box takes the focus, whether the box
// had it or not, so that typing replaces the query.
TEST_F(App, CtrlKSelectsTheQuerySoThatTypingReplacesIt) {
  AppState& app = start();
  frame();
  press('K', true);
  frame();
  type("heart");
  ASSERT_EQ(app.search_query, "heart");
  press('K', true);  // the box still has the focus
  frame();
  type("lung");
  EXPECT_EQ(app.search_query, "lung");
  press(257);  // Enter opens the first result; the box lets go of the focus
  ASSERT_NE(app.page(), nullptr);
  press('K', true);
  frame();
  type("oxygen content");
  EXPECT_EQ(app.search_query, "oxygen content");
}

// Key events that arrive faster than frames are handed to the toolkit one
// change per key and frame, in order: three quick Downs move three rows.
TEST_F(App, QuickKeyPressesAreNotLost) {
  AppState& app = start_searching("pressure");
  const std::vector<CapabilityHit> hits = search_model(app.search_query, 60);
  ASSERT_GE(hits.size(), 4u);
  KeyEventQueue queue;
  for (int i = 0; i < 3; ++i) {
    queue.key(264, true);
    queue.key(264, false);
  }
  apply_queued(queue);
  EXPECT_EQ(app.search_selected, 3u);
  // Ctrl+K pressed and released between two frames still moves the focus,
  // and typing then replaces the query.
  press(257);
  ASSERT_NE(app.page(), nullptr);
  for (auto [key, down] : {std::pair{341, true}, {'K', true}, {'K', false}, {341, false}}) queue.key(key, down);
  for (unsigned c : {'b', 'm', 'i'}) queue.character(c);
  apply_queued(queue);
  frame();
  EXPECT_EQ(app.search_query, "bmi");
}

TEST_F(App, EscapeInTheSearchBoxClearsTheQuery) {
  AppState& app = start_searching("heart");
  ASSERT_EQ(app.search_query, "heart");
  press(256);
  EXPECT_EQ(app.search_query, "");
}

TEST_F(App, ThemeSwitchRedrawsTheFiguresOfTheOpenPage) {
  figures_ = {figure("a", true)};
  AppState& app = start({.open = "human_physiology/hp_bmi", .theme = "dark", .ask = std::nullopt});
  run_job(0);
  frame();
  ASSERT_EQ(page().shown_figures.size(), 1u);
  EXPECT_TRUE(page().figures_dark);
  EXPECT_EQ(textures_->live, 1);
  switch_theme();
  ASSERT_FALSE(app.dark);
  ASSERT_EQ(jobs_.size(), 2u);  // one redraw thread
  // Back at once: the figures shown are still the dark ones, so no thread.
  switch_theme();
  ASSERT_TRUE(app.dark);
  EXPECT_EQ(jobs_.size(), 2u);
  const std::uint64_t drawn_by = page().figures_generation;
  // The first switch's redraw arrives, drawn for the light palette, while the
  // window is dark: the page keeps its dark figures.
  app.result_tx.send(FiguresRedrawn{{figure("a", true)}, drawn_by, false});
  frame();
  EXPECT_TRUE(page().figures_dark);
  EXPECT_EQ(textures_->names.size(), 1u);
  // Light again: a new redraw, which is shown when it arrives.
  switch_theme();
  ASSERT_EQ(jobs_.size(), 3u);
  app.result_tx.send(FiguresRedrawn{{figure("a", true)}, drawn_by, false});
  frame();
  EXPECT_FALSE(page().figures_dark);
  EXPECT_EQ(textures_->live, 1);  // the old texture went with the new one's arrival
  EXPECT_EQ(textures_->names.size(), 2u);
  // A redraw of figures the page no longer shows is dropped.
  app.result_tx.send(FiguresRedrawn{{figure("b", true)}, drawn_by + 1, false});
  frame();
  EXPECT_EQ(textures_->names.size(), 2u);
}

// A theme switch while a computation runs: whichever finishes last, the page
// ends with the new answer's figures in the new theme.
TEST_F(App, FiguresBelongToTheShownAnswerWhicheverFinishesFirst) {
  for (const bool redraw_first : {true, false}) {
    SCOPED_TRACE(redraw_first ? "redraw first" : "computation first");
    jobs_.clear();
    figures_ = {figure("weight-70", true)};
    AppState& app = start({.open = "human_physiology/hp_bmi", .theme = "dark", .ask = std::nullopt});
    run_job(0);
    frame();
    ASSERT_EQ(page().shown_figures.size(), 1u);
    figures_ = {figure("weight-99", true)};
    start_computation(app);  // job 1, drawn for the dark palette
    switch_theme();          // job 2: the 70 kg figures for the light palette
    ASSERT_FALSE(app.dark);
    ASSERT_EQ(jobs_.size(), 3u);
    // The redraw job renders the figures' SVG text; the stand-ins' does not
    // draw, so the stand-in bitmaps of the message are put back.
    auto run_redraw = [&](std::size_t i) {
      run_job(i);
      std::vector<ComputeMessage> messages = app.result_rx.drain();
      ASSERT_EQ(messages.size(), 1u);
      auto& redrawn = std::get<FiguresRedrawn>(messages[0]);
      for (FigureView& f : redrawn.figures) f.bitmap = figure(f.slug, true).bitmap;
      app.result_tx.send(std::move(redrawn));
    };
    if (redraw_first) {
      run_redraw(2);
      frame();
      EXPECT_EQ(page().shown_figures[0].figure.slug, "weight-70");
      EXPECT_FALSE(page().figures_dark);
      run_job(1);
      frame();
    } else {
      run_job(1);
      frame();
      run_redraw(2);
      frame();
    }
    EXPECT_FALSE(page().computing);
    ASSERT_EQ(page().shown_figures.size(), 1u);
    EXPECT_EQ(page().shown_figures[0].figure.slug, "weight-99");
    // The answer's figures came in the old palette: they are drawn again.
    EXPECT_TRUE(page().figures_dark);
    ASSERT_EQ(jobs_.size(), 4u);
    run_redraw(3);
    frame();
    EXPECT_EQ(page().shown_figures[0].figure.slug, "weight-99");
    EXPECT_FALSE(page().figures_dark);
    EXPECT_EQ(textures_->live, 1);
  }
}

TEST_F(App, SwitchingTheThemeWithoutFiguresStartsNoThread) {
  AppState& app = start();
  frame();
  for (int i = 0; i < 2; ++i) {
    ImGuiWindow* bar = window("##top_bar");
    const ImGuiID id = bar->GetID(app.dark ? "\u2600 Light" : "\u263E Dark");
    const ImVec2 at = locate(id, ImVec2(bar->Pos.x + bar->Size.x / 2, bar->Pos.y + bar->Size.y / 2),
                             ImVec2(bar->Pos.x + bar->Size.x, 0), 0);
    ASSERT_GE(at.x, 0);
    click(at);
    if (i == 0) open_capability_page(app, hp::kModelId, "hp_bmi", false);  // a page, but no figures yet
  }
  EXPECT_TRUE(jobs_.empty());
}

TEST_F(App, ResetRestoresTheWorkedExampleAndComputes) {
  AppState& app = start();
  open_capability_page(app, hp::kModelId, "hp_aa_gradient", false);
  for (InputField& field : page().form.fields) {
    field.value = "1";
    field.unit = "";
  }
  frame();
  ImGuiWindow* scroll = window_named("##central_scroll");
  ASSERT_NE(scroll, nullptr);
  const ImGuiID reset = scroll->GetID("Reset");
  const float x = scroll->Pos.x + 7 + 16 + 110 + 8 + 30;
  const ImVec2 at = locate(reset, ImVec2(x, scroll->Pos.y), ImVec2(0, scroll->Pos.y + scroll->Size.y), 1);
  ASSERT_GE(at.y, 0);
  click(at);
  ASSERT_EQ(jobs_.size(), 1u);
  for (const InputField& field : page().form.fields) {
    EXPECT_EQ(field.value, field.default_value) << field.name;
    EXPECT_EQ(field.unit, field.default_unit) << field.name;
  }
  run_job(0);
  frame();
  EXPECT_TRUE(page().shown_answer->solved);
}

// Whether the glyphs of `text` (no blanks) were drawn one after the other in
// `font` into `list`: each glyph is a quad whose first vertex carries the
// top-left of the glyph's place in the atlas, and fonts have their own places.
bool drawn_in(const ImDrawList& list, const ImFont* font, std::string_view text) {
  const ImVector<ImDrawVert>& v = list.VtxBuffer;
  for (int i = 0; i + 4 * static_cast<int>(text.size()) <= v.Size; ++i) {
    bool all = true;
    for (std::size_t k = 0; k < text.size() && all; ++k) {
      const ImFontGlyph* g = font->FindGlyph(static_cast<ImWchar>(text[k]));
      const ImVec2 uv = v[i + 4 * static_cast<int>(k)].uv;
      all = g != nullptr && uv.x == g->U0 && uv.y == g->V0;
    }
    if (all) return true;
  }
  return false;
}

TEST_F(App, FindBeforeTheTargetChoiceIsBold) {
  start({.open = "human_physiology/hp_bmi", .theme = std::nullopt, .ask = std::nullopt});
  // The carried model's capabilities are all procedures: the page is given
  // the choice of a formula capability's form.
  page().form.target_choosable = true;
  page().form.target = page().form.fields[0].name;
  frame();
  ImGuiWindow* scroll = window_named("##central_scroll");
  ASSERT_NE(scroll, nullptr);
  EXPECT_TRUE(drawn_in(*scroll->DrawList, fonts_.font(FontFamily::Bold), "Find"));
  EXPECT_FALSE(drawn_in(*scroll->DrawList, fonts_.font(FontFamily::Proportional), "Find"));
}

TEST(PageTexts, OutcomeTitlesTimesValuesAndCopies) {
  struct Title {
    const char* outcome;
    const char* title;
  };
  for (const Title& t : {Title{"SOLVED", "Answer"}, Title{"INVALID_INPUT", "An input cannot be used"},
                         Title{"AMBIGUOUS", "More than one reading"}, Title{"NEEDS_INPUT", "Not computed"},
                         Title{"INTERNAL_ERROR", "Not computed"}, Title{"solved", "Not computed"}}) {
    EXPECT_EQ(outcome_title(t.outcome), t.title) << t.outcome;
  }
  struct Time {
    double ms;
    const char* line;
  };
  for (const Time& t :
       {Time{0.4, "0.40"}, Time{12.345, "12.3"}, Time{250.6, "251"}, Time{1, "1.0"}, Time{100, "100"}}) {
    EXPECT_EQ(time_line(t.ms), "Computed in " + std::string(t.line) + " ms on this computer.") << t.ms;
  }
  EXPECT_EQ(shown_value_text(std::string(1500, '7')), std::string(1500, '7'));
  EXPECT_EQ(shown_value_text(std::string(1501, '7')), std::string(1500, '7') + " \u2026");
  // Characters, not bytes: 1500 two-byte letters stay whole.
  std::string greek;
  for (int i = 0; i < 1500; ++i) greek += "\u03bc";
  EXPECT_EQ(shown_value_text(greek), greek);
  EXPECT_EQ(copy_text(AnswerRow{"BMI", "", "22.9", "22.857142857143", ""}), "22.857142857143");
  EXPECT_EQ(copy_text(AnswerRow{"P", "", "102", "102.0", "mmHg"}), "102.0 mmHg");
  EXPECT_EQ(read_values_text({{"FiO2", "0.21", ""}, {"PaO2", "90", "mmHg"}}), "FiO2 = 0.21, PaO2 = 90 mmHg");
}

}  // namespace
}  // namespace qelmor

namespace qelmor {
namespace {

// The search results painted in software into app_search_light.png (in the
// build tree's desktop/test-output) for a look: the selected row carries the
// accent's faint fill, the others none.
TEST_F(App, SearchResultsPaintTheSelectedRow) {
  AppState& app = start({.open = std::nullopt, .theme = "light", .ask = std::nullopt});
  app.search_query = "pressure";
  app.search_selected = 1;
  for (int i = 0; i < 3; ++i) frame();
  unsigned char* tex = nullptr;
  int tw = 0, th = 0;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&tex, &tw, &th);
  math::testing::Image image(1320, 860, 0xFF000000);
  math::testing::rasterise(*ImGui::GetDrawData(), tex, tw, th, image);
  EXPECT_TRUE(image.write_png(QELMOR_TEST_OUTPUT "/app_search_light.png"));
  // The fill: the light accent scaled by 0.10 over the panel's colour.
  ImGuiWindow* results = window_named("##search_results");
  ASSERT_NE(results, nullptr);
  int filled_rows = 0;
  bool in_fill = false;
  for (int y = static_cast<int>(results->Pos.y); y < static_cast<int>(results->Pos.y + results->Size.y); ++y) {
    const std::uint8_t* px = image.at(static_cast<int>(results->Pos.x) + 4, y);
    const Rgb fill = kLightPalette.panel;
    const bool panel = px[0] == fill.r && px[1] == fill.g && px[2] == fill.b;
    if (!panel && !in_fill) ++filled_rows;
    in_fill = !panel;
  }
  EXPECT_EQ(filled_rows, 1);
}

}  // namespace
}  // namespace qelmor

namespace qelmor {
namespace {

Routed routed_to(std::string key, std::vector<ReadValue> values, bool answered, std::vector<std::string> needs = {}) {
  Routed r;
  r.hit = make_search_hit(hp::kModelId, key, "", "", 1.0f);
  r.read_values = std::move(values);
  r.answered = answered;
  r.needs = std::move(needs);
  r.alternatives = {make_search_hit(hp::kModelId, "hp_alveolar_gas_equation", "", "", 0.0f),
                    make_search_hit(hp::kModelId, "hp_bmi", "", "", 0.0f)};
  return r;
}

// The values of the A-a gradient's worked question without PaO2.
std::vector<ReadValue> five_values() {
  return {{"FiO2", "0.21", ""}, {"Patm", "760", "mmHg"}, {"PH2O", "47", "mmHg"}, {"PaCO2", "40", "mmHg"},
          {"RQ", "0.8", ""}};
}

TEST_F(App, TheRouterReceivesTheTrimmedQuestionAndTheBoxKeepsItAsGiven) {
  std::vector<std::string> asked;
  AppServices s = services();
  s.route = [&](std::string_view q) {
    asked.emplace_back(q);
    return RoutedQuestion(NotRouted{std::string(kNoModelReads), {}});
  };
  const std::string question = " \u00A0how tall?\t";
  app_.emplace(create_app(fonts_, {.open = "human_physiology/hp_bmi", .theme = std::nullopt, .ask = question}, s));
  EXPECT_EQ(asked, std::vector<std::string>{"how tall?"});
  EXPECT_EQ(app_->ask_text, question);
  EXPECT_TRUE(std::holds_alternative<HomeScreen>(app_->screen));  // the open value is ignored
  EXPECT_TRUE(jobs_.empty());
}

TEST_F(App, ARoutedQuestionFillsTheFormOfTheCapabilityItIsAppliedTo) {
  struct Case {
    const char* name;
    Routed routed;
    const char* applied_to;
    bool computes;
    std::optional<std::string> focus;
  };
  const Case cases[] = {
      // Its own capability: the engine's answer alone decides.
      {"own, answered", routed_to("hp_aa_gradient", five_values(), true), "hp_aa_gradient", true, std::nullopt},
      {"own, needs", routed_to("hp_aa_gradient", five_values(), false, {"PaO2"}), "hp_aa_gradient", false, "PaO2"},
      {"own, no needs named", routed_to("hp_aa_gradient", five_values(), false), "hp_aa_gradient", false, "PaO2"},
      // An alternative: the values that fit by name, then the form decides.
      {"alternative, complete", routed_to("hp_aa_gradient", five_values(), false), "hp_alveolar_gas_equation", true,
       std::nullopt},
      {"alternative, none fits", routed_to("hp_aa_gradient", five_values(), false), "hp_bmi", true, std::nullopt},
      {"alternative, one missing", routed_to("hp_alveolar_gas_equation", five_values(), true), "hp_aa_gradient",
       false, "PaO2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    jobs_.clear();
    AppServices s = services();
    const Routed routed = c.routed;
    s.route = [routed](std::string_view) { return RoutedQuestion(routed); };
    app_.emplace(create_app(fonts_, {}, s));
    AppState& app = *app_;
    frame();
    app.ask_text = "a question";
    submit_question(app);
    if (routed.hit.key != c.applied_to) {
      // The user picks the alternative on the page of the question's own
      // capability, which has taken its focus request by then.
      frame();
      jobs_.clear();
      apply_routed_question(app, hp::kModelId, c.applied_to);
    }
    ASSERT_NE(app.page(), nullptr);
    EXPECT_EQ(page().key, c.applied_to);
    EXPECT_EQ(!jobs_.empty(), c.computes);
    EXPECT_EQ(page().computing, c.computes);
    EXPECT_EQ(app.focus_input, c.focus);
    EXPECT_EQ(app.question_capability, (CapabilityRef{hp::kModelId, c.applied_to}));
    for (const InputField& field : page().form.fields) {
      const ReadValue* read = nullptr;
      for (const ReadValue& v : routed.read_values) read = v.name == field.name ? &v : read;
      if (std::string_view(c.applied_to) == "hp_bmi") {
        EXPECT_EQ(field.value, field.default_value) << field.name;  // the worked example
      } else if (read != nullptr) {
        EXPECT_EQ(field.value, read->value) << field.name;
        // A dimensionless field has no unit box: it keeps its unit text.
        const bool unit_box = !field.kind_unit.empty() && field.kind_unit != "1";
        EXPECT_EQ(field.unit, unit_box ? read->unit : field.default_unit) << field.name;
      } else {
        EXPECT_EQ(field.value, "") << field.name;
      }
    }
  }
}

TEST_F(App, OpeningTheRoutedCapabilityFromTheListDropsItsQuestionBox) {
  AppServices s = services();
  s.route = [](std::string_view) { return RoutedQuestion(routed_to("hp_aa_gradient", five_values(), true)); };
  app_.emplace(create_app(fonts_, {.open = std::nullopt, .theme = std::nullopt, .ask = "q"}, s));
  AppState& app = *app_;
  ASSERT_TRUE(app.question_capability);
  open_capability_page(app, hp::kModelId, "hp_aa_gradient", true);
  EXPECT_FALSE(app.question_capability);
  // The title leads home and forgets the routed question.
  frame();
  ImGuiWindow* bar = window("##top_bar");
  click(ImVec2(bar->Pos.x + 14 + 20, bar->Pos.y + bar->Size.y / 2));
  EXPECT_TRUE(std::holds_alternative<HomeScreen>(app.screen));
  EXPECT_FALSE(app.routed);
}

TEST_F(App, AQuestionNotReadShowsItsCardAndAClosestCapabilityOpens) {
  AppServices s = services();
  s.route = [](std::string_view) {
    return RoutedQuestion(NotRouted{std::string(kNoModelReads), {make_search_hit(hp::kModelId, "hp_bmi", "", "", 0)}});
  };
  app_.emplace(create_app(fonts_, {.open = std::nullopt, .theme = std::nullopt, .ask = "what?"}, s));
  AppState& app = *app_;
  ASSERT_TRUE(app.unrouted);
  frame();
  frame();
  // The one link of the card, found along its row under the message.
  ImGuiWindow* scroll = window_named("##central_scroll");
  ASSERT_NE(scroll, nullptr);
  const ImVec2 found = [&] {
    ImGuiIO& io = ImGui::GetIO();
    for (float y = scroll->Pos.y; y < scroll->Pos.y + 200; y += 3) {
      for (float x = scroll->Pos.x + 180; x < scroll->Pos.x + 400; x += 40) {
        io.MousePos = ImVec2(x, y);
        frame();
        if (ImGui::GetCurrentContext()->HoveredId != 0) return ImVec2(x, y);
      }
    }
    return ImVec2(-1, -1);
  }();
  ASSERT_GE(found.x, 0);
  click(found);
  EXPECT_FALSE(app.unrouted);
  ASSERT_NE(app.page(), nullptr);
  EXPECT_EQ(page().key, "hp_bmi");
  EXPECT_EQ(jobs_.size(), 1u);
}

TEST_F(App, TheCopyButtonPutsEveryDigitAndTheUnitOnTheClipboard) {
  start({.open = "human_physiology/hp_aa_gradient", .theme = std::nullopt, .ask = std::nullopt});
  run_job(0);
  frame();
  ASSERT_TRUE(page().shown_answer && page().shown_answer->solved);
  const AnswerRow& first = page().shown_answer->rows.at(0);
  ImGuiWindow* scroll = window_named("##central_scroll");
  ASSERT_NE(scroll, nullptr);
  // The copy buttons sit at the column's right edge; the first one below the form.
  ImGuiIO& io = ImGui::GetIO();
  io.MouseWheel = -30;  // down to the answer
  io.MousePos = ImVec2(scroll->Pos.x + 300, scroll->Pos.y + 300);
  frame();
  io.MouseWheel = 0;
  frame();
  // The first row's button, under the row's identity.
  const ImGuiID copy = ImHashStr("Copy", 0, scroll->GetID(&first));
  ImVec2 at(-1, -1);
  for (float x = scroll->Pos.x + scroll->Size.x - 100; x < scroll->Pos.x + scroll->Size.x && at.x < 0; x += 12) {
    at = locate(copy, ImVec2(x, scroll->Pos.y), ImVec2(0, scroll->Pos.y + scroll->Size.y), 1);
  }
  ASSERT_GE(at.x, 0);
  click(at);
  const char* clipboard = ImGui::GetClipboardText();
  ASSERT_NE(clipboard, nullptr);
  EXPECT_EQ(std::string(clipboard), copy_text(first));
}

}  // namespace
}  // namespace qelmor

namespace qelmor {
namespace {

// What reacts to the mouse at one place: the item's area, as Dear ImGui's
// item picker outlines it, and the cursor it asks for (a link points with a
// hand, a text box shows the text cursor).
struct Reacting {
  ImRect rect;
  ImGuiMouseCursor cursor = ImGuiMouseCursor_Arrow;
};

class Widgets : public App {
 protected:
  // The edges and corners that resize a window and its scrollbars are no
  // widgets of the page.
  static bool window_chrome(ImGuiID id) {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
      for (int n = 0; n < 4; ++n) {
        if (id == ImGui::GetWindowResizeCornerID(w, n) || id == ImGui::GetWindowResizeBorderID(w, n)) return true;
      }
      if (id == ImGui::GetWindowScrollbarID(w, ImGuiAxis_X) || id == ImGui::GetWindowScrollbarID(w, ImGuiAxis_Y)) {
        return true;
      }
    }
    return false;
  }
  // Every item of `area` that reacts to the mouse, found by moving the mouse
  // over a grid of points `step` apart: by identity, with its area.
  std::map<ImGuiID, Reacting> reacting_items(ImRect area, ImVec2 step) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // Outlines without anti-aliasing have the item's exact corners.
    ImGui::GetStyle().AntiAliasedLines = false;
    std::map<ImGuiID, Reacting> items;
    for (float y = area.Min.y + 1; y < area.Max.y; y += step.y) {
      for (float x = area.Min.x + 1; x < area.Max.x; x += step.x) {
        ImGui::GetIO().MousePos = ImVec2(x, y);
        frame();
        const ImGuiID id = g.HoveredId;
        if (id == 0 || items.count(id) != 0 || window_chrome(id)) continue;
        const ImGuiMouseCursor cursor = ImGui::GetMouseCursor();
        // The picker outlines the item hovered in the frame before.
        g.DebugItemPickerActive = true;
        frame();
        g.DebugItemPickerActive = false;
        ImRect rect(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (const ImDrawVert& v : ImGui::GetForegroundDrawList()->VtxBuffer) {
          if (v.col == IM_COL32(255, 255, 0, 255)) rect.Add(v.pos);
        }
        // The outline ends 0.01 inside the lower right corner.
        items[id] = {ImRect(rect.Min, ImVec2(rect.Max.x - 0.01f, rect.Max.y - 0.01f)), cursor};
      }
    }
    return items;
  }
};

// Buttons, text boxes, drop-downs and their entries, the browse list's topics
// and rows, and the copy buttons of the values: nothing that reacts to the
// mouse is lower than the interactive height, except links, which are text.
TEST_F(Widgets, EveryWidgetThatReactsIsAtLeastTheInteractiveHeight) {
  // A page with a drop-down among its inputs, computed, its topic open in the
  // browse list, in a window tall enough for all of it.
  ImGui::GetIO().DisplaySize = ImVec2(1320, 1300);
  start({.open = "human_physiology/hp_lean_body_mass_boer", .theme = "light", .ask = std::nullopt});
  run_job(0);
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_TRUE(page().shown_answer && page().shown_answer->solved);
  // Disabled items are not outlined: a question enables the Ask button.
  app_->ask_text = "a question";
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  std::map<ImGuiID, Reacting> items = reacting_items(ImRect(ImVec2(0, 0), display), ImVec2(40, 6));
  // The drop-down's entries: open it and look over its list.
  ImGuiWindow* scroll = window_named("##central_scroll");
  ASSERT_NE(scroll, nullptr);
  ImGuiWindow* list = nullptr;
  for (const auto& [id, item] : items) {
    // Not Compute or Reset (30 high), which would start a computation.
    if (item.cursor != ImGuiMouseCursor_Arrow || !scroll->Rect().Contains(item.rect) || item.rect.GetHeight() >= 29) {
      continue;
    }
    click(item.rect.GetCenter());
    frame();
    list = window_named("##Combo_");
    if (list != nullptr && list->Active) break;
  }
  ASSERT_TRUE(list != nullptr && list->Active) << "no drop-down on the page";
  const std::map<ImGuiID, Reacting> entries = reacting_items(list->Rect(), ImVec2(20, 4));
  EXPECT_EQ(entries.size(), 2u);  // female, male
  items.insert(entries.begin(), entries.end());

  int text_boxes = 0, links = 0;
  for (const auto& [id, item] : items) {
    if (item.cursor == ImGuiMouseCursor_Hand) {
      ++links;
      continue;
    }
    text_boxes += item.cursor == ImGuiMouseCursor_TextInput;
    EXPECT_GE(item.rect.GetHeight(), kInteractiveHeight - 0.01f)
        << "item " << id << " at " << item.rect.Min.x << ", " << item.rect.Min.y;
  }
  // The look found what the page shows: every copy button of the answer, the
  // ask box, the search box and the form's boxes, the overview link.
  for (const AnswerRow& row : page().shown_answer->rows) {
    EXPECT_EQ(items.count(ImHashStr("Copy", 0, scroll->GetID(&row))), 1u) << row.name;
  }
  EXPECT_GE(text_boxes, 2 + static_cast<int>(page().form.fields.size()));
  EXPECT_GE(links, 1);
}

}  // namespace
}  // namespace qelmor
