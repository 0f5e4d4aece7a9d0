#include "application.h"

#include "font_substitutes.h"

#include <QIcon>
#include <QMessageBox>

#include <cstdio>

namespace furnelle {

Application::Application(const char *program, const std::string &platform)
    : program_(program != nullptr ? program : "furnelle")
    , platform_(platform)
    , previous_reporter_(InstallErrorReporter(&Application::ShowException))
{
    argv_[0] = program_.data();
    if (!platform_.empty()) {
        argv_[1] = platform_option_.data();
        argv_[2] = platform_.data();
        argc_ = 3;
    }
}

Application::~Application()
{
    InstallErrorReporter(previous_reporter_);
}

void Application::Initialize()
{
    qt_ = std::make_unique<QApplication>(argc_, argv_.data());
    InstallFontSubstitutes();
    // The name players know it by, which titles its boxes and dialogs as it does the window.
    QApplication::setApplicationDisplayName(QStringLiteral("Furnelle"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/furnelle.png")));
    // Wayland compositors find the menu entry, and so the icon, only through this name.
    QApplication::setDesktopFileName(QStringLiteral("io.github.furnelle.Furnelle"));
}

void Application::Run()
{
    if (main_form_)
        main_form_->show();
    QApplication::exec();
}

void Application::ShowException(const std::exception &error)
{
    if (QApplication::instance() == nullptr) {
        // Too early for a box: Qt is not up yet.
        std::fprintf(stderr, "%s\n", error.what());
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(),
                    QString::fromUtf8(error.what()), QMessageBox::Ok);
    // A message names paths and commands that a player may need to copy.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

} // namespace furnelle
