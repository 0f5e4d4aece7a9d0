#pragma once

#include "guarded.h"

#include <QApplication>
#include <QWidget>

#include <array>
#include <exception>
#include <memory>
#include <string>

namespace furnelle {

// The program's application object: it brings up Qt, owns the main window and runs the event
// loop until that window is closed. While it exists, every error the guard catches, in a
// handler of the window or in start-up, comes to its ShowException().
class Application {
public:
    // program is the name the program was started by, platform the Qt platform to show the
    // window on, or empty for Qt's own choice. Qt is given nothing else: some of its options
    // (-style, -reverse, -platform, ...) would change the window, and the program takes no
    // arguments.
    Application(const char *program, const std::string &platform);
    ~Application();

    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    void Initialize();

    // Creates the window of class Form, the main window, and stores it in instance. It lives
    // until the application does.
    template <class Form> void CreateForm(Form *&instance)
    {
        auto form = std::make_unique<Form>();
        instance = form.get();
        main_form_ = std::move(form);
    }

    // Shows the main window and dispatches input until it is closed.
    void Run();

    // The standard error box: a modal message box with the error's message, which can be
    // selected and copied, titled as the window is, "Furnelle". Before Qt is up, the message
    // goes to standard error instead.
    static void ShowException(const std::exception &error);

private:
    // QApplication keeps referring to its arguments, so they live as long as it does.
    std::string program_;
    std::string platform_option_ = "-platform";
    std::string platform_;
    int argc_ = 1;
    std::array<char *, 4> argv_{};
    std::unique_ptr<QApplication> qt_;
    std::unique_ptr<QWidget> main_form_;
    ErrorReporter previous_reporter_;
};

} // namespace furnelle
