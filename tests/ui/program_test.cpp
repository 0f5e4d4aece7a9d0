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

#include <map>
#include <utility>

using furnelle::test::ScratchPrefix;
using furnelle::test::XWindows;

namespace {

struct Run {
    QRect geometry;
    std::optional<QSize> iconSize;
    QImage picture;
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

} // namespace

class ProgramTest : public QObject {
    Q_OBJECT

    // Starts the program, waits for its window to be drawn, takes its picture and closes it.
    static Run RunAndClose(const QStringList &arguments)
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
            // Drawn once two grabs in a row agree and show more than one colour.
            QImage previous;
            const bool drawn = QTest::qWaitFor(
                [&] {
                    run.picture = Grab(*window, run.geometry.size());
                    const bool settled = run.picture == previous && Drawn(run.picture);
                    previous = run.picture;
                    return settled;
                },
                60000);
            if (!drawn)
                run.picture = QImage();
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

    // The window stands at its stored place where it fits the screen, and is otherwise moved
    // just far enough up and left to be whole on it, to the top left corner where it is larger.
    // ctest runs this on each of these screens.
    void placeFitsTheScreen()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const std::map<std::pair<int, int>, QPoint> places{
            {{1024, 900}, {470, 201}},
            {{1366, 768}, {470, 143}},
            {{1024, 700}, {470, 75}},
            {{800, 600}, {406, 0}},
        };
        const auto place = places.find({screen.width(), screen.height()});
        QVERIFY2(place != places.end(), "a screen this test has no place for");

        ScratchPrefix prefix;
        const Run run = RunAndClose({});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.geometry, QRect(place->second, QSize(394, 625)));
        QVERIFY(screen.contains(run.geometry) || run.geometry.height() > screen.height());
        QVERIFY(Drawn(run.picture));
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
