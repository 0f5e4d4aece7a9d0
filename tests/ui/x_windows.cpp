#include "x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace furnelle::test {

namespace {

std::optional<long> WindowPid(Display *display, Window window)
{
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    std::optional<long> pid;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &remaining, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 1)
        pid = *reinterpret_cast<long *>(data);
    if (data != nullptr)
        XFree(data);
    return pid;
}

QString WindowTitle(Display *display, Window window)
{
    XTextProperty text{};
    QString title;
    if (XGetWMName(display, window, &text) != 0 && text.value != nullptr) {
        title = QString::fromUtf8(reinterpret_cast<const char *>(text.value),
                                  static_cast<qsizetype>(text.nitems));
        XFree(text.value);
    }
    return title;
}

} // namespace

XWindows::XWindows()
    : display_(XOpenDisplay(nullptr))
{
    if (display_ == nullptr)
        throw std::runtime_error("cannot open the X display");
}

XWindows::~XWindows()
{
    XCloseDisplay(display_);
}

std::optional<unsigned long> XWindows::find(qint64 pid, const QString &title) const
{
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    std::optional<unsigned long> found;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0)
        return found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, children[i], &attributes) == 0 ||
            attributes.map_state != IsViewable)
            continue;
        if (WindowPid(display_, children[i]) == pid && WindowTitle(display_, children[i]) == title)
            found = children[i];
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

QRect XWindows::geometry(unsigned long window) const
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

void XWindows::requestClose(unsigned long window) const
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
}

} // namespace furnelle::test
