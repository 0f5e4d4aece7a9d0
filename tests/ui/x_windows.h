#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

struct _XDisplay;

namespace furnelle::test {

// The X server's view of another program's windows, for tests that run the real program on
// their own Xvfb, where no window manager stands between them.
class XWindows {
public:
    XWindows();
    ~XWindows();

    XWindows(const XWindows &) = delete;
    XWindows &operator=(const XWindows &) = delete;

    // The shown top-level window of the process pid with this title.
    std::optional<unsigned long> find(qint64 pid, const QString &title) const;

    // The same, waited for up to timeoutMs, as the program takes its time to show it.
    std::optional<unsigned long> waitFor(qint64 pid, const QString &title, int timeoutMs) const;

    // Every shown top-level window of the process pid.
    std::vector<unsigned long> shown(qint64 pid) const;

    QString title(unsigned long window) const;

    // Sends the window manager's ping and waits up to timeoutMs for the answer. The program
    // answers from its event loop, so once the answer is back it has handled every input the
    // X server gave it before: a click handler has returned, or its error box is up.
    bool ping(unsigned long window, int timeoutMs) const;

    // Where the window is on the screen and its size without any frame.
    QRect geometry(unsigned long window) const;

    // The size of the first picture in the window's icon, as the window manager gets it.
    std::optional<QSize> iconSize(unsigned long window) const;

    // Asks the window to close, as a window manager does for the close button.
    void requestClose(unsigned long window) const;

private:
    _XDisplay *display_;
    mutable long pings_ = 0;
};

} // namespace furnelle::test
