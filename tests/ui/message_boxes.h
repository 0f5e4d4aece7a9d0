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
    // What Shift+End and Ctrl+C put on the clipboard from the start of its text, once clicked.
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
