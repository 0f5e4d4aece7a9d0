// The real program, started as a user starts it, on an X display of the test's own.

#include "display_platform.h"
#include "scratch_prefix.h"
#include "x_windows.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>
#include <utility>

using furnelle::test::ScratchPrefix;
using furnelle::test::XWindows;

namespace {

struct Run {
    QRect geometry;
    std::optional<QSize> iconSize;
    QImage picture;
    // The picture after the input that was asked for, if any.
    QImage after;
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
};

QImage Grab(unsigned long window, const QSize &size)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(window, 0, 0, size.width(), size.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

bool Drawn(const QImage &picture)
{
    const QRgb first = picture.pixel(0, 0);
    for (int y = 0; y < picture.height(); y += 7) {
        for (int x = 0; x < picture.width(); x += 7) {
            if (picture.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

bool Xdo(const QStringList &arguments)
{
    QProcess xdo;
    xdo.setProcessChannelMode(QProcess::ForwardedChannels);
    xdo.start(QStringLiteral(FURNELLE_XDOTOOL), arguments);
    return xdo.waitForFinished(60000) && xdo.exitStatus() == QProcess::NormalExit &&
           xdo.exitCode() == 0;
}

// Turns the X server's mouse wheel down, over a margin of the window where no control takes
// the wheel for itself, far more often than the layout's height needs.
bool WheelDown(unsigned long window)
{
    return Xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
                QStringLiteral("3"), QStringLiteral("300"), QStringLiteral("click"),
                QStringLiteral("--repeat"), QStringLiteral("40"), QStringLiteral("5")});
}

// Shift+Tab from the focus the window starts with, in Panel1, which is the help list.
bool BackToTheHelpList(unsigned long window)
{
    // Without a window manager the window gets the keyboard only when told so.
    return Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                QString::number(window)}) &&
           Xdo({QStringLiteral("key"), QStringLiteral("shift+Tab")});
}

// How far down the window shows the background, from its left margin: the offset at which a
// column of the window's picture matches one of the background picture, or -1.
int ScrolledBy(const QImage &shown, const QImage &background)
{
    for (int offset = 0; offset + shown.height() <= background.height(); ++offset) {
        bool same = true;
        for (int y = 0; same && y < 40; y += 2)
            same = shown.pixel(3, y) == background.pixel(3, y + offset);
        if (same)
            return offset;
    }
    return -1;
}

// Grabs the window until two pictures in a row agree and show more than one colour.
QImage Settled(unsigned long window, const QSize &size)
{
    QImage picture;
    QImage previous;
    const bool drawn = QTest::qWaitFor(
        [&] {
            picture = Grab(window, size);
            const bool settled = picture == previous && Drawn(picture);
            previous = picture;
            return settled;
        },
        60000);
    return drawn ? picture : QImage();
}

} // namespace

class ProgramTest : public QObject {
    Q_OBJECT

    // Starts the program, waits for its window to be drawn, takes its picture and closes it.
    // Then, where an input is given, sends it and takes the picture again.
    static Run RunAndClose(const QStringList &arguments,
                           bool (*input)(unsigned long window) = nullptr)
    {
        Run run;
        const XWindows windows;
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(FURNELLE_PROGRAM), arguments);
        if (!program.waitForStarted())
            return run;

        std::optional<unsigned long> window;
        const bool shown = QTest::qWaitFor(
            [&] {
                window = windows.find(program.processId(), QStringLiteral("Furnelle"));
                return window.has_value();
            },
            60000);
        if (shown) {
            run.geometry = windows.geometry(*window);
            run.iconSize = windows.iconSize(*window);
            run.picture = Settled(*window, run.geometry.size());
            if (input != nullptr && input(*window))
                run.after = Settled(*window, run.geometry.size());
            windows.requestClose(*window);
        }
        if (!program.waitForFinished(60000)) {
            program.kill();
            program.waitForFinished();
        }
        run.exitCode = program.exitCode();
        run.exitStatus = program.exitStatus();
        return run;
    }

private slots:
    // Qt's own options and anything else on the command line change nothing, and closing the
    // window ends the program with 0 having written nothing.
    void argumentsChangeNothingAndCloseExitsZero()
    {
        ScratchPrefix prefix;
        const std::string before = prefix.readUserReg();

        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        QFile styleSheet(scratch.filePath(QStringLiteral("red.qss")));
        QVERIFY(styleSheet.open(QIODevice::WriteOnly));
        styleSheet.write("* { background: red; color: yellow; }\n");
        styleSheet.close();

        const Run plain = RunAndClose({});
        QCOMPARE(plain.exitStatus, QProcess::NormalExit);
        QCOMPARE(plain.exitCode, 0);
        QCOMPARE(plain.geometry, QRect(470, 201, 394, 625));
        QCOMPARE(plain.iconSize, std::optional<QSize>(QSize(48, 48)));
        QVERIFY(Drawn(plain.picture));

        const Run odd = RunAndClose(
            {QStringLiteral("-style"), QStringLiteral("windows"), QStringLiteral("-reverse"),
             QStringLiteral("-stylesheet"), styleSheet.fileName(), QStringLiteral("-geometry"),
             QStringLiteral("200x150+5+5"), QStringLiteral("-platform"),
             QStringLiteral("offscreen"), QStringLiteral("--foo"), QStringLiteral("bar")});
        QCOMPARE(odd.exitStatus, QProcess::NormalExit);
        QCOMPARE(odd.exitCode, 0);
        QCOMPARE(odd.geometry, plain.geometry);
        QVERIFY(odd.picture == plain.picture);

        QCOMPARE(prefix.readUserReg(), before);
    }

    // The window stands at its stored place where its frame fits the screen, and is otherwise
    // moved just far enough up and left to be whole on it. Where even the window is larger than
    // the screen, it is as tall as the screen, one scroll bar wider, at its top and right, and
    // the wheel scrolls the layout to its bottom edge. ctest runs this on each of these screens;
    // without a window manager there is no frame.
    void placeFitsTheScreen()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize designed(394, 625);
        const std::map<std::pair<int, int>, QPoint> places{
            {{1024, 900}, {470, 201}},
            {{1366, 768}, {470, 143}},
            {{1024, 700}, {470, 75}},
        };
        const auto place = places.find({screen.width(), screen.height()});
        const bool fits = place != places.end();
        QVERIFY2(fits || screen.height() < 625, "a screen this test has no place for");

        ScratchPrefix prefix;
        const Run run = RunAndClose({}, fits ? nullptr : WheelDown);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(screen.contains(run.geometry));
        QVERIFY(Drawn(run.picture));
        if (fits) {
            QCOMPARE(run.geometry, QRect(place->second, designed));
            return;
        }
        QCOMPARE(run.geometry.top(), 0);
        QCOMPARE(run.geometry.height(), screen.height());
        QVERIFY(run.geometry.width() > designed.width());
        QCOMPARE(run.geometry.left(), std::min(470, screen.right() + 1 - run.geometry.width()));

        // The background's corners, first at the top and then, scrolled, at the bottom.
        const QImage background = QImage(QStringLiteral(":/pictures/background.jpg"))
                                      .convertToFormat(QImage::Format_RGB32);
        const int bottom = run.geometry.height() - 1;
        for (const int x : {3, 200}) {
            QCOMPARE(QColor(run.picture.pixel(x, 3)), QColor(background.pixel(x, 3)));
            QVERIFY(!run.after.isNull());
            for (const int up : {0, 3, 6}) {
                QCOMPARE(QColor(run.after.pixel(x, bottom - up)),
                         QColor(background.pixel(x, designed.height() - 1 - up)));
            }
        }
    }

    // Where the window scrolls, a control that Tab reaches comes into view whole: the help
    // list, cut at the bottom of a screen 440 pixels high, from the focus the window starts with.
    void tabScrollsToTheControl()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        if (screen.height() != 440)
            QSKIP("run on a screen 440 pixels high");
        ScratchPrefix prefix;
        const Run run = RunAndClose({}, BackToTheHelpList);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!run.after.isNull());
        const QImage background = QImage(QStringLiteral(":/pictures/background.jpg"))
                                      .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(ScrolledBy(run.picture, background), 0);
        // The list's last row is 448 in the layout.
        const int offset = ScrolledBy(run.after, background);
        QVERIFY2(offset + run.geometry.height() > 448, qPrintable(QString::number(offset)));
    }

    // Where no display opens, as over ssh, the program says so in one sentence and ends with 1,
    // instead of Qt's abort. Each row names the variables it sets; the others of the desktop's
    // are unset, and XDG_RUNTIME_DIR is an empty folder unless a row unsets it too.
    void noDisplayIsSaidPlainly_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::newRow("no display at all") << QStringList();
        QTest::newRow("nor a runtime folder") << QStringList{QStringLiteral("XDG_RUNTIME_DIR=")};
        QTest::newRow("an X display that does not answer")
            << QStringList{QStringLiteral("DISPLAY=:4093")};
        QTest::newRow("a Wayland display that does not answer")
            << QStringList{QStringLiteral("WAYLAND_DISPLAY=furnelle-no-such-display")};
        QTest::newRow("xcb chosen, no X display")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb"),
                           QStringLiteral("WAYLAND_DISPLAY=furnelle-no-such-display")};
        QTest::newRow("a list chosen, none of it opens") << QStringList{
            QStringLiteral("QT_QPA_PLATFORM=wayland;xcb"), QStringLiteral("DISPLAY=:4093")};
    }

    void noDisplayIsSaidPlainly()
    {
        QFETCH(QStringList, variables);
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        for (const QString &variable : variables) {
            const auto [name, value] =
                std::pair(variable.section(u'=', 0, 0), variable.section(u'=', 1));
            if (value.isEmpty())
                environment.remove(name);
            else
                environment.insert(name, value);
        }

        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(FURNELLE_PROGRAM), QStringList());
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QCOMPARE(program.readAllStandardError(), QByteArray(furnelle::kNoDesktopMessage) + '\n');
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
    }
};

QTEST_MAIN(ProgramTest)
#include "program_test.moc"
