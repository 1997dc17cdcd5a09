// The application object: everything the window shows and every request
// between its panels, owned by the window for its lifetime. Only the UI thread
// touches it; workers get copies of what they need and answer through the
// result channel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/cli.h"
#include "app/system_theme.h"
#include "compute/answer.h"
#include "compute/capability_form.h"
#include "compute/workers.h"
#include "data/model_document.h"
#include "raster/render.h"
#include "fonts.h"
#include "route/router.h"

namespace qelmor {

// Where figure bitmaps become textures the renderer can draw: OpenGL in the
// window, a stand-in in tests. `make` gives 0 when no texture could be made.
class TextureStore {
 public:
  virtual ~TextureStore() = default;
  virtual std::uintptr_t make(const FigureBitmap& bitmap, std::string_view name) = 0;
  virtual void release(std::uintptr_t texture) = 0;
};

// A texture that lives as long as its handle: dropping the handle releases it.
class TextureHandle {
 public:
  TextureHandle() = default;
  TextureHandle(std::shared_ptr<TextureStore> store, std::uintptr_t id, float width, float height)
      : store_(std::move(store)), id_(id), width_(width), height_(height) {}
  TextureHandle(TextureHandle&& other) noexcept { *this = std::move(other); }
  TextureHandle& operator=(TextureHandle&& other) noexcept;
  TextureHandle(const TextureHandle&) = delete;
  TextureHandle& operator=(const TextureHandle&) = delete;
  ~TextureHandle() { reset(); }

  explicit operator bool() const { return id_ != 0; }
  std::uintptr_t id() const { return id_; }
  float width() const { return width_; }
  float height() const { return height_; }

 private:
  void reset();
  std::shared_ptr<TextureStore> store_;
  std::uintptr_t id_ = 0;
  float width_ = 0, height_ = 0;
};

// One figure as the page holds it: the texture exactly when the figure has a
// bitmap (and the store could take it).
struct ShownFigure {
  TextureHandle texture;
  FigureView figure;
};

struct CapabilityPage {
  std::string key;
  std::string title;
  std::string topic;  // may be empty
  CapabilityForm form;
  std::vector<ShownFigure> shown_figures;
  std::optional<AnswerView> shown_answer;
  std::optional<std::string> shown_request;
  const ModelDescriptor* descriptor = nullptr;
  const CapData* cap_data = nullptr;  // none when the document has no entry
  bool figures_dark = false;
  bool computing = false;
  // The generation of the computation whose answer drew the shown figures: a
  // redraw counts only for those figures.
  std::uint64_t figures_generation = 0;
  // The palette of a redraw under way for the shown figures, if any.
  std::optional<bool> redraw_dark;
};

// What the central panel shows.
struct HomeScreen {};
struct ModelOverviewScreen {
  std::string_view model_id;
};
struct PageScreen {
  CapabilityPage page;
};
using Screen = std::variant<HomeScreen, ModelOverviewScreen, PageScreen>;

struct NotRoutedCard {
  std::string message;
  std::vector<CapabilityHit> alternatives;  // at most 6
};

struct CapabilityRef {
  std::string_view model_id;
  std::string key;
  bool operator==(const CapabilityRef&) const = default;
};

// What the window hands the application besides its fonts; tests put
// stand-ins here.
struct AppServices {
  std::function<RoutedQuestion(std::string_view)> route = route_question;
  // Starts a worker thread; false when it could not be started.
  std::function<bool(std::function<void()>)> spawn = spawn_worker;
  std::function<void()> repaint;  // wakes the window after a worker's send
  FigureStep figures = default_figure_step();
  std::shared_ptr<TextureStore> textures;  // none: figures get no texture
  bool warm_up = true;                     // start the warm-up thread
  // The desktop's light or dark setting, asked when the window started; none:
  // the fallback theme.
  std::shared_ptr<SystemThemeQuery> system_theme;
};

struct AppState {
  Screen screen = HomeScreen{};
  ResultChannel::Sender result_tx;
  ResultChannel::Receiver result_rx;
  std::string search_query;
  std::string ask_text;  // asking does not clear it
  std::optional<Routed> routed;
  std::optional<NotRoutedCard> unrouted;
  std::optional<std::string> focus_input;             // one-shot, taken by the page
  std::optional<CapabilityRef> question_capability;   // the page the routed question was applied to
  std::optional<CapabilityRef> reveal_capability;     // one-shot, taken by the browse list
  std::size_t search_selected = 0;
  std::uint64_t generation = 0;
  bool dark = true;
  bool focus_search = false;   // one-shot, taken by the search panel
  bool select_search = false;  // the search box selects its query as it takes the focus
  bool about_open = false;
  // The theme follows the system's setting when it arrives after the start
  // (until the user switches or --theme chose).
  bool awaiting_system_theme = false;
  bool scroll_to_top = false;  // one-shot, taken by the central panel
  FontSet fonts;
  AppServices services;

  AppState(ResultChannel::Sender tx, ResultChannel::Receiver rx) : result_tx(std::move(tx)), result_rx(std::move(rx)) {}

  CapabilityPage* page() {
    auto* screen_page = std::get_if<PageScreen>(&screen);
    return screen_page != nullptr ? &screen_page->page : nullptr;
  }
};

// Builds the state once the window and its Dear ImGui context exist, with the
// fonts already in the atlas: applies the theme that `--theme` names, else the
// desktop's light or dark setting when it has answered within a few
// milliseconds (a later answer is followed by follow_system_theme), else the
// dark theme; starts the warm-up thread when the services ask for it (the
// window starts it itself, after its first frame); then asks the `--ask`
// question or opens what `--open` names.
AppState create_app(const FontSet& fonts, StartOptions options, AppServices services = {});

// Applies the system's setting once its answer has arrived, while the theme
// still follows it; called every frame.
void follow_system_theme(AppState& app);

}  // namespace qelmor
