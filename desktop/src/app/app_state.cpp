#include "app/app_state.h"

#include "app/theme.h"

namespace qelmor {

AppState create_app(const FontSet& fonts, StartOptions options) {
  AppState app;
  app.fonts = fonts;
  app.dark = theme_is_dark(options.theme);
  apply_theme(app.dark, &app.fonts);
  if (options.ask) app.ask_text = std::move(*options.ask);
  return app;
}

}  // namespace qelmor
