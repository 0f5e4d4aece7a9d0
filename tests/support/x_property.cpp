/*
 * Reads 32-bit CARDINAL window properties through Xlib. WindowPid() asks CardinalProperty() for
 * one number, and a failed request, or a wrong type, format or count, comes back as nothing.
 */
#include "x_property.h"

#include <X11/Xatom.h>

namespace furnelle::test {

namespace {

int IgnoreXError(Display *, XErrorEvent *)
{
    return 0;
}

} // namespace

void IgnoreXErrors()
{
    XSetErrorHandler(IgnoreXError);
}

std::optional<std::vector<long>> CardinalProperty(Display *display, Window window,
                                                  const char *property, long count)
{
    Atom type = None;
    int format = 0;
    unsigned long got = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    std::optional<std::vector<long>> numbers;
    // The length counts 32-bit units, so a longer property still passes with got equal to count; a
    // missing one returns Success with type None.
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, count, False,
                           XA_CARDINAL, &type, &format, &got, &remaining, &data) == Success &&
        type == XA_CARDINAL && format == 32 && got == static_cast<unsigned long>(count)) {
        // Xlib hands 32-bit items over as longs.
        const auto *first = reinterpret_cast<const long *>(data);
        numbers.emplace(first, first + count);
    }
    // Xlib can hand over a buffer even when the checks fail, so it is freed outside them, after
    // the numbers are copied.
    if (data != nullptr)
        XFree(data);
    return numbers;
}

std::optional<long> WindowPid(Display *display, Window window)
{
    const auto pid = CardinalProperty(display, window, "_NET_WM_PID", 1);
    return pid ? std::optional<long>(pid->front()) : std::nullopt;
}

} // namespace furnelle::test
