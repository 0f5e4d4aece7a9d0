#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

namespace furnelle::test {

// What a message box showed when it was found.
struct SeenBox {
    QString title;
    QString text;
    // What Ctrl+A and Ctrl+C on its text put on the clipboard.
    QString copied;
};

// While it lives, finds every message box that opens, notes what it shows and presses its OK
// button, as a user would. The boxes are modal, so this runs from a timer inside their own
// event loop.
class MessageBoxCloser : public QObject {
public:
    MessageBoxCloser();

    const QList<SeenBox> &seen() const { return seen_; }

private:
    void closeOpenBoxes();

    QTimer timer_;
    QList<SeenBox> seen_;
};

} // namespace furnelle::test
