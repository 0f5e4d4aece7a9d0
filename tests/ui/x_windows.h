#pragma once

#include <QRect>
#include <QString>

#include <optional>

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

    // Where the window is on the screen and its size without any frame.
    QRect geometry(unsigned long window) const;

    // Asks the window to close, as a window manager does for the close button.
    void requestClose(unsigned long window) const;

private:
    _XDisplay *display_;
};

} // namespace furnelle::test
