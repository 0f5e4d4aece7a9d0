/*
 * Polls the application's top-level widgets from a repeating timer, reads each visible message box
 * through simulated focus and key presses, records the result, then dismisses the box.
 */
#include "message_boxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

namespace furnelle::test {

MessageBoxCloser::MessageBoxCloser()
{
    connect(&timer_, &QTimer::timeout, this, &MessageBoxCloser::closeOpenBoxes);
    timer_.start(20);
}

void MessageBoxCloser::closeOpenBoxes()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        auto *box = qobject_cast<QMessageBox *>(window);
        // A dismissed box can remain a hidden top-level widget until its owner destroys it;
        // skipping it avoids a second record.
        if (box == nullptr || !box->isVisible())
            continue;
        // The text focused as a click focuses it, then selected with the keyboard and copied.
        QString copied;
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            // Emptied first, so a label that ignores the keys yields an empty string, not the
            // previous box's text.
            QApplication::clipboard()->clear();
            label->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(label, Qt::Key_Home);
            QTest::keyClick(label, Qt::Key_End, Qt::ShiftModifier);
            QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
            copied = QApplication::clipboard()->text();
        }
        seen_.append({box->windowTitle(), box->text(), copied});
        // Without an OK button, rejecting still ends a modal box's event loop.
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            box->reject();
    }
}

} // namespace furnelle::test
