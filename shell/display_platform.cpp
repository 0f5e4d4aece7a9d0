#include "display_platform.h"

#include <cstdlib>
#include <string_view>

#ifdef FURNELLE_DISPLAY_PROBES
#include <memory>

#include <wayland-client.h>
#include <xcb/xcb.h>
#endif

namespace furnelle {

#ifdef FURNELLE_DISPLAY_PROBES

namespace {

bool Set(const char *value)
{
    return value != nullptr && value[0] != '\0';
}

// Connects to the X server as Qt's xcb platform does, through DISPLAY and XAUTHORITY.
bool XOpens()
{
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    return xcb_connection_has_error(connection.get()) == 0;
}

// Connects to the compositor as Qt's wayland platform does, through WAYLAND_DISPLAY (by default
// wayland-0) in XDG_RUNTIME_DIR.
bool WaylandOpens()
{
    // A socket the compositor handed over can be connected once only: that is Qt's.
    if (Set(std::getenv("WAYLAND_SOCKET")))
        return true;
    // Without a place to look, libwayland would only complain on standard error.
    const char *display = std::getenv("WAYLAND_DISPLAY");
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!(Set(display) && display[0] == '/') && !(Set(runtime) && runtime[0] == '/'))
        return false;
    const std::unique_ptr<wl_display, decltype(&wl_display_disconnect)> connection(
        wl_display_connect(nullptr), &wl_display_disconnect);
    return connection != nullptr;
}

// Whether the platform named, with or without its options ("wayland:option"), can open its
// display, as far as the program can tell: it tries only the desktop's own two.
bool Opens(std::string_view platform)
{
    platform = platform.substr(0, platform.find(':'));
    if (platform == "xcb")
        return XOpens();
    if (platform.starts_with("wayland"))
        return WaylandOpens();
    return !platform.empty();
}

} // namespace

std::optional<std::string> ChooseDisplayPlatform()
{
    // The user's own list, which Qt tries in its order.
    if (const char *chosen = std::getenv("QT_QPA_PLATFORM"); Set(chosen)) {
        std::string_view rest(chosen);
        while (!rest.empty()) {
            const auto end = rest.find(';');
            if (Opens(rest.substr(0, end)))
                return std::string();
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        return std::nullopt;
    }
    const bool wayland = WaylandOpens();
    const bool x = XOpens();
    // Where both open (a Wayland desktop with Xwayland), Qt's choice stands.
    if (wayland && x)
        return std::string();
    if (wayland)
        return std::string("wayland");
    if (x)
        return std::string("xcb");
    return std::nullopt;
}

#else

// Windows and macOS always have their one display.
std::optional<std::string> ChooseDisplayPlatform()
{
    return std::string();
}

#endif

} // namespace furnelle
