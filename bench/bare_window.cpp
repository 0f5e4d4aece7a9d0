// The least a Qt Widgets program can show: an empty top-level window, built and started the same
// way as Furnelle's, so that start-up figures of the real window have something to be set against.
//   bare_window [WIDTH HEIGHT [label]]
// WIDTH and HEIGHT are the real window's, for a like-for-like paint; "label" adds one line of
// text, which is what it costs to start fontconfig and load a font at all, for telling that
// apart from the rest of what the real window does.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <string>

int main(int argc, char **argv)
{
    const int width = argc > 2 ? std::stoi(argv[1]) : 400;
    const int height = argc > 2 ? std::stoi(argv[2]) : 300;
    const bool label = argc > 3 && std::string(argv[3]) == "label";
    // Like the real program, Qt is given the program name only.
    int qt_argc = 1;
    QApplication application(qt_argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(width, height);
    if (label)
        (new QLabel(QStringLiteral("Save my Rabbits Name"), &window))->move(20, 20);
    window.show();
    return QApplication::exec();
}
