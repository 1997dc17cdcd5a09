#include "app/system_theme.h"

#include <cstdlib>
#include <thread>
#include <type_traits>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <gio/gio.h>
#include <sys/stat.h>
#endif

namespace qelmor {

std::optional<bool> dark_from_color_scheme(std::optional<std::uint32_t> value) {
  if (value == 1u) return true;
  if (value == 2u) return false;
  return std::nullopt;
}

bool theme_is_dark(const std::optional<std::string>& value, std::optional<bool> system_dark) {
  if (value == "dark") return true;
  if (value == "light") return false;
  return system_dark.value_or(true);
}

#ifdef _WIN32

std::optional<bool> read_system_dark(std::chrono::milliseconds) {
  DWORD light = 0, size = sizeof light;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return light == 0;
}

#else

namespace {

// The session bus's address: the variable that names it, else the usual
// socket of the user's runtime directory. GIO would otherwise try to start a
// bus of its own for the X display, which takes long and leaves a daemon.
std::optional<std::string> session_bus_address() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0') {
    return std::string(address);
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return std::nullopt;
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st {};
  if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
  return "unix:path=" + socket;
}

// A GLib object that this code owns and frees once. Move-only: a copy would
// free it a second time.
template <class T, void (*Free)(T*)>
struct Owned {
  T* p = nullptr;
  Owned() = default;
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      if (p != nullptr) Free(p);
      p = std::exchange(other.p, nullptr);
    }
    return *this;
  }
  ~Owned() {
    if (p != nullptr) Free(p);
  }
};
void unref_object(GDBusConnection* c) { g_object_unref(c); }
static_assert(!std::is_copy_constructible_v<Owned<GVariant, g_variant_unref>> &&
              !std::is_copy_assignable_v<Owned<GVariant, g_variant_unref>>);
static_assert(std::is_nothrow_move_constructible_v<Owned<GVariant, g_variant_unref>> &&
              std::is_nothrow_move_assignable_v<Owned<GVariant, g_variant_unref>>);

}  // namespace

std::optional<bool> read_system_dark(std::chrono::milliseconds timeout) {
  const std::optional<std::string> address = session_bus_address();
  if (!address) return std::nullopt;
  Owned<GError, g_error_free> error;
  Owned<GDBusConnection, unref_object> bus;
  bus.p = g_dbus_connection_new_for_address_sync(
      address->c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error.p);
  if (bus.p == nullptr) return std::nullopt;
  Owned<GVariant, g_variant_unref> reply;
  reply.p = g_dbus_connection_call_sync(
      bus.p, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
      "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, static_cast<int>(timeout.count()), nullptr, &error.p);
  if (reply.p == nullptr) return std::nullopt;
  // Read answers the value wrapped in a variant inside the reply's variant
  // (ReadOne, and some portals' Read, wrap it once): unwrap every level.
  Owned<GVariant, g_variant_unref> value;
  value.p = g_variant_get_child_value(reply.p, 0);
  for (int depth = 0; depth < 4 && g_variant_is_of_type(value.p, G_VARIANT_TYPE_VARIANT); ++depth) {
    GVariant* inner = g_variant_get_variant(value.p);
    g_variant_unref(value.p);
    value.p = inner;
  }
  if (!g_variant_is_of_type(value.p, G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return dark_from_color_scheme(g_variant_get_uint32(value.p));
}

#endif

namespace {

// A bus that answers at all answers in a few milliseconds; a portal that has
// to be started first gets a little longer, on its thread.
constexpr std::chrono::milliseconds kPortalTimeout{1500};

}  // namespace

std::optional<bool> SystemThemeQuery::default_read() { return read_system_dark(kPortalTimeout); }

SystemThemeQuery::SystemThemeQuery(std::function<void()> on_answer, std::function<std::optional<bool>()> read) {
  std::promise<std::optional<bool>> promise;
  answer_ = promise.get_future().share();
  try {
    std::thread([promise = std::move(promise), on_answer = std::move(on_answer), read = std::move(read)]() mutable {
      std::optional<bool> dark;
      try {
        dark = read();
      } catch (...) {
      }
      promise.set_value(dark);
      if (on_answer) on_answer();
    }).detach();
  } catch (...) {
    // No thread: the fallback theme.
    answer_ = {};
  }
}

bool SystemThemeQuery::answered_by(std::chrono::steady_clock::time_point deadline) {
  // Without a thread there is no answer to wait for: the fallback stands.
  return !answer_.valid() || answer_.wait_until(deadline) == std::future_status::ready;
}

std::optional<bool> SystemThemeQuery::dark() const {
  if (!answer_.valid() || answer_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
  return answer_.get();
}

}  // namespace qelmor
