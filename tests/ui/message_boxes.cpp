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
        if (box == nullptr || !box->isVisible())
            continue;
        QString copied;
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            QApplication::clipboard()->clear();
            label->setFocus();
            QTest::keyClick(label, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
            copied = QApplication::clipboard()->text();
        }
        seen_.append({box->windowTitle(), box->text(), copied});
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            box->reject();
    }
}

} // namespace furnelle::test
