// The least a Qt Widgets program can show: an empty top-level window, built and started the same
// way as Furnelle's, so that start-up figures of the real window have something to be set against.
// Arguments: the window's width and height in pixels (the real window's, for a like-for-like
// paint).
#include <QApplication>
#include <QWidget>

#include <string>

int main(int argc, char **argv)
{
    const int width = argc > 2 ? std::stoi(argv[1]) : 400;
    const int height = argc > 2 ? std::stoi(argv[2]) : 300;
    // Like the real program, Qt is given the program name only.
    int qt_argc = 1;
    QApplication application(qt_argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(width, height);
    window.show();
    return QApplication::exec();
}
