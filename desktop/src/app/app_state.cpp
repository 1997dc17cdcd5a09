#include "app/app_state.h"

#include "app/actions.h"
#include "app/theme.h"
#include "lib.h"

namespace qelmor {

namespace {
constexpr std::chrono::milliseconds kSystemThemeGrace{20};
}  // namespace

TextureHandle& TextureHandle::operator=(TextureHandle&& other) noexcept {
  if (this != &other) {
    reset();
    store_ = std::move(other.store_);
    id_ = std::exchange(other.id_, 0);
    width_ = other.width_;
    height_ = other.height_;
  }
  return *this;
}

void TextureHandle::reset() {
  if (id_ != 0 && store_) store_->release(id_);
  id_ = 0;
  store_.reset();
}

AppState create_app(const FontSet& fonts, StartOptions options, AppServices services) {
  auto [tx, rx] = ResultChannel::create();
  AppState app(std::move(tx), std::move(rx));
  app.fonts = fonts;
  app.services = std::move(services);
  const bool chosen = options.theme == "dark" || options.theme == "light";
  std::optional<bool> system_dark;
  if (!chosen && app.services.system_theme) {
    // A bus that answers has answered by the time the window is up; a slower
    // one does not hold up the first frame: its answer is applied when it
    // comes.
    SystemThemeQuery& query = *app.services.system_theme;
    if (query.answered_by(std::chrono::steady_clock::now() + kSystemThemeGrace)) {
      system_dark = query.dark();
    } else {
      app.awaiting_system_theme = true;
    }
  }
  app.dark = theme_is_dark(options.theme, system_dark);
  apply_theme(app.dark, &app.fonts);
  // The first question would otherwise wait for the model to load; a warm-up
  // that cannot start only makes that first question slower.
  if (app.services.warm_up) (void)app.services.spawn(warm_up_engine);
  if (options.ask) {
    // A question, even an empty one, wins over the open value.
    app.ask_text = std::move(*options.ask);
    submit_question(app);
  } else if (options.open) {
    const std::string_view open = *options.open;
    const std::size_t slash = open.find('/');
    const std::string_view model = open.substr(0, slash);
    const std::string_view capability = slash == std::string_view::npos ? "" : open.substr(slash + 1);
    if (model == hp::kModelId) {
      if (capability.empty()) {
        app.screen = ModelOverviewScreen{hp::kModelId};
      } else {
        open_capability_page(app, hp::kModelId, capability, true);
      }
    }
  }
  return app;
}

void follow_system_theme(AppState& app) {
  if (!app.awaiting_system_theme || !app.services.system_theme) return;
  SystemThemeQuery& query = *app.services.system_theme;
  if (!query.answered_by(std::chrono::steady_clock::now())) return;
  app.awaiting_system_theme = false;
  const bool dark = theme_is_dark(std::nullopt, query.dark());
  if (dark == app.dark) return;
  app.dark = dark;
  apply_theme(app.dark, &app.fonts);
  redraw_figures_for_theme(app);
}

}  // namespace qelmor
