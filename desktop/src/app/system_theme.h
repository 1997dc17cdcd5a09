// The desktop's light or dark setting. On Linux it is the freedesktop
// settings portal's "color-scheme" (org.freedesktop.appearance) on the
// session bus; on Windows the AppsUseLightTheme value of the user's
// personalisation settings. Asked on a thread of its own, with a short
// timeout, so that a missing bus or portal never holds up the window.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>

namespace qelmor {

// The portal's color-scheme value: 1 prefers dark, 2 prefers light; 0 (no
// preference), any other value or no reply leave the choice to the fallback.
std::optional<bool> dark_from_color_scheme(std::optional<std::uint32_t> value);

// Which theme the window starts in: "dark" and "light" (exactly) choose; any
// other value or none follows the system's setting when known, else the
// fallback, dark.
bool theme_is_dark(const std::optional<std::string>& value, std::optional<bool> system_dark = std::nullopt);

// Asks the system for its setting (blocking, at most about `timeout`): true
// for dark, false for light, none when it has no preference or cannot be asked.
std::optional<bool> read_system_dark(std::chrono::milliseconds timeout);

// The question asked on a thread when the window starts and read when the
// theme is chosen, waiting no longer than the caller allows.
class SystemThemeQuery {
 public:
  // `on_answer` runs on the query's thread once the answer is known; `read`
  // asks (read_system_dark with a short timeout, or a stand-in in tests).
  explicit SystemThemeQuery(std::function<void()> on_answer = {},
                            std::function<std::optional<bool>()> read = default_read);
  // Whether the answer has arrived by `deadline` (waiting until then at most).
  bool answered_by(std::chrono::steady_clock::time_point deadline);
  // The answer, once answered_by has said it arrived.
  std::optional<bool> dark() const;

 private:
  static std::optional<bool> default_read();
  std::shared_future<std::optional<bool>> answer_;
};

}  // namespace qelmor
