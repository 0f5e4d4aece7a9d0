#include "message_boxes.h"

#include <QAbstractButton>
#include <QApplication>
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
        seen_.append({box->windowTitle(), box->text()});
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            box->reject();
    }
}

} // namespace furnelle::test
