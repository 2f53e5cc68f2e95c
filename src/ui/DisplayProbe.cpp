/*
 * Decides whether windows can open. A non-X11 Qt platform or a named Wayland display is accepted
 * as it is, while X11 also needs the server that DISPLAY names to answer.
 */
#include "ui/DisplayProbe.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

bool Named(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

bool XServerAnswers()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool usable = xcb_connection_has_error(connection) == 0;
    // xcb_connect returns a connection object even when it fails, so the connection is always
    // disconnected.
    xcb_disconnect(connection);
    return usable;
}

} // namespace

bool DisplayUsable()
{
    if (Named("QT_QPA_PLATFORM")) {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (std::strncmp(platform, "xcb", 3) != 0)
            return true;
        return Named("DISPLAY") && XServerAnswers();
    }
    if (Named("DISPLAY") && XServerAnswers())
        return true;
    return Named("WAYLAND_DISPLAY");
}
