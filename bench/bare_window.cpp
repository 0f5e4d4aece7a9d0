// The least a Qt Widgets program can show: an empty top-level window, built and started the same
// way as Furnelle's, so that start-up figures of the real window have something to be set against.
//   bare_window WIDTH HEIGHT
// WIDTH and HEIGHT are the real window's, for a like-for-like paint.
#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bare_window WIDTH HEIGHT\n");
        return 2;
    }
    const int width = std::stoi(argv[1]);
    const int height = std::stoi(argv[2]);
    // Like the real program, Qt is given the program name only.
    int qt_argc = 1;
    QApplication application(qt_argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(width, height);
    window.show();
    return QApplication::exec();
}
