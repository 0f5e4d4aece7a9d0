/*
 * Looks at and drives another process's windows over one X connection, opened by the constructor
 * and closed by the destructor. Windows are found by listing the root's children and keeping those
 * that are viewable and carry the process's pid; the search by title and the timed wait both build
 * on that list. The ids it hands out are plain numbers that own nothing, and a window may vanish
 * while its id is still held. Pinging and closing send client messages straight to the window, and
 * only the ping waits for an answer.
 */
#include "x_windows.h"

// Before Xlib, whose macros would clash with Qt's names.
#include <QDeadlineTimer>
#include <QTest>

#include "x_property.h"

#include <X11/Xutil.h>

#include <poll.h>

#include <stdexcept>
#include <vector>

namespace furnelle::test {

namespace {

QString WindowTitle(Display *display, Window window)
{
    XTextProperty text{};
    QString title;
    if (XGetWMName(display, window, &text) != 0 && text.value != nullptr) {
        // The length comes from nitems, so the text is not read up to a terminating zero.
        title = QString::fromUtf8(reinterpret_cast<const char *>(text.value),
                                  static_cast<qsizetype>(text.nitems));
        // Xlib allocated the value for the caller, and the QString above already holds its own
        // copy.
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
    // The program's error box, or the program itself, may close between listing and reading.
    IgnoreXErrors();
}

XWindows::~XWindows()
{
    // Never null here, since a constructor that throws leaves no object to destroy.
    XCloseDisplay(display_);
}

std::optional<unsigned long> XWindows::find(qint64 pid, const QString &title) const
{
    for (const unsigned long window : shown(pid)) {
        if (WindowTitle(display_, window) == title)
            return window;
    }
    return std::nullopt;
}

std::optional<unsigned long> XWindows::waitFor(qint64 pid, const QString &title,
                                               int timeoutMs) const
{
    std::optional<unsigned long> found;
    // The predicate stores each search's result, so the window that ended the wait is returned
    // without a second search. Qt events of this process are handled between tries.
    if (!QTest::qWaitFor([&] { return (found = find(pid, title)).has_value(); }, timeoutMs))
        return std::nullopt;
    return found;
}

std::vector<unsigned long> XWindows::shown(qint64 pid) const
{
    // XQueryTree insists on filling in root and parent, though only the children are used.
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    std::vector<unsigned long> windows;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0)
        return windows;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        // A window that closed since the listing fails here and is skipped. The pid is compared
        // last, so unmapped windows cost no property lookup.
        if (XGetWindowAttributes(display_, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable && WindowPid(display_, children[i]) == pid)
            windows.push_back(children[i]);
    }
    if (children != nullptr)
        XFree(children);
    return windows;
}

QString XWindows::title(unsigned long window) const
{
    return WindowTitle(display_, window);
}

bool XWindows::ping(unsigned long window, int timeoutMs) const
{
    const Window root = DefaultRootWindow(display_);
    const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
    const Atom pingAtom = XInternAtom(display_, "_NET_WM_PING", False);
    // The answer goes to the root window, for whoever listens there.
    XSelectInput(display_, root, StructureNotifyMask | SubstructureNotifyMask);
    // A fresh number for each ping keeps a late answer from counting for a later one: if ping 1
    // times out and its answer arrives during ping 2, its 1 does not match 2 and it is dropped.
    const long token = ++pings_;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(pingAtom);
    event.xclient.data.l[1] = token;
    event.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(display_, window, False, NoEventMask, &event);
    // Without the flush the message could sit in Xlib's output buffer.
    XFlush(display_);

    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Xlib may already have read events into its own queue, where poll cannot see them, so the
        // queue is emptied before each sleep. Events that are not the answer are discarded.
        while (XPending(display_) > 0) {
            XEvent answer{};
            XNextEvent(display_, &answer);
            if (answer.type == ClientMessage && answer.xclient.message_type == protocols &&
                answer.xclient.data.l[0] == static_cast<long>(pingAtom) &&
                answer.xclient.data.l[1] == token)
                return true;
        }
        pollfd connection{ConnectionNumber(display_), POLLIN, 0};
        // Sleeps for the time left at most; other traffic on the connection wakes it early and the
        // loop goes round again.
        poll(&connection, 1, static_cast<int>(deadline.remainingTime()));
    }
    return false;
}

QRect XWindows::geometry(unsigned long window) const
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    int x = 0;
    int y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, so the window's own origin is
    // translated to the root's coordinates instead.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

std::optional<QSize> XWindows::iconSize(unsigned long window) const
{
    // Each picture is its width and height, then its pixels.
    const auto size = CardinalProperty(display_, window, "_NET_WM_ICON", 2);
    if (!size)
        return std::nullopt;
    return QSize(static_cast<int>((*size)[0]), static_cast<int>((*size)[1]));
}

// Returns once the message is sent, without waiting for the window to go; the program decides how
// to respond.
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
