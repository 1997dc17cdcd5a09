#include "app/app_state.h"

#include "app/theme.h"
#include "lib.h"

namespace qelmor {

AppState create_app(const FontSet& fonts, StartOptions options) {
  AppState app;
  app.fonts = fonts;
  app.dark = theme_is_dark(options.theme);
  apply_theme(app.dark, &app.fonts);
  if (options.ask) {
    // Routing the question comes with the question router; the open value
    // is ignored whenever a question is given, even an empty one.
    app.ask_text = std::move(*options.ask);
  } else if (options.open) {
    const std::string_view open = *options.open;
    const std::size_t slash = open.find('/');
    const std::string_view model = open.substr(0, slash);
    const std::string_view capability = slash == std::string_view::npos ? "" : open.substr(slash + 1);
    if (model == hp::kModelId && capability.empty()) app.screen = ModelOverviewScreen{hp::kModelId};
    // A capability opens its page once pages exist; until then the home
    // screen stays, as it does for a capability the model lacks.
  }
  return app;
}

}  // namespace qelmor
