#include "error_box.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace furnelle {

void ShowErrorBox(const std::exception &error)
{
    if (QApplication::instance() == nullptr) {
        // Too early for a box: Qt is not up yet.
        std::fprintf(stderr, "%s\n", error.what());
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(),
                    QString::fromUtf8(error.what()), QMessageBox::Ok);
    box.exec();
}

} // namespace furnelle
