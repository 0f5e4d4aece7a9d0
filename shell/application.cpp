#include "application.h"

#include "error_box.h"
#include "font_substitutes.h"

#include <QIcon>

namespace furnelle {

Application::Application(const char *program)
    : program_(program != nullptr ? program : "furnelle")
{
    argv_[0] = program_.data();
}

Application::~Application() = default;

void Application::Initialize()
{
    qt_ = std::make_unique<QApplication>(argc_, argv_.data());
    InstallFontSubstitutes();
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
    ShowErrorBox(error);
}

} // namespace furnelle
