// The real program on an X display of the test's own, driven with the X server's own mouse and
// keyboard (XTest, through xdotool) as a user drives it, and read back through Wine's reg.exe.
// The test functions run in order against one running program.

#include "scratch_prefix.h"
#include "x_windows.h"

#include <QProcess>
#include <QTest>

#include <memory>

using furnelle::test::RegExportString;
using furnelle::test::RegKeys;
using furnelle::test::ScratchPrefix;
using furnelle::test::XWindows;

namespace {

constexpr int kDeadline = 30000;

const std::string kEpic = "HKCU\\Software\\Epic MegaGames";
const QString kPlayer1 = QStringLiteral("Jazz Jackrabbit 2 Special Edition\\1.24\\Player1\\");

// Where a user aims, in window coordinates: the middle of a control, from the places of its
// panel and of the control in the panel. Without a window manager there is no frame.
constexpr QPoint Middle(QPoint panel, QPoint place, QSize size)
{
    return panel + place + QPoint(size.width() / 2, size.height() / 2);
}

constexpr QPoint kPanel1{10, 8};
constexpr QPoint kZec{8, 64};
constexpr QPoint kIme{8, 192};
constexpr QPoint kServer{8, 296};

// A radio button reacts only on its circle and its text, so aim at the circle.
constexpr QPoint kP1 = kPanel1 + QPoint(16, 24) + QPoint(7, 8);
constexpr QPoint kBo1 = Middle(kZec, {16, 28}, {57, 21});
constexpr QPoint kBo3 = Middle(kZec, {80, 28}, {57, 21});
constexpr QPoint kBo4 = Middle(kZec, {144, 28}, {65, 21});
constexpr QPoint kButton2 = Middle(kZec, {12, 83}, {269, 17});
constexpr QPoint kEdit1 = Middle(kIme, {16, 32}, {281, 21});
constexpr QPoint kButton3 = Middle(kIme, {16, 64}, {281, 17});
constexpr QPoint kEdit6 = Middle(kServer, {16, 35}, {281, 21});
constexpr QPoint kButton1 = Middle(kServer, {16, 64}, {281, 17});

bool Xdo(const QStringList &arguments)
{
    QProcess xdo;
    xdo.setProcessChannelMode(QProcess::ForwardedChannels);
    xdo.start(QStringLiteral(FURNELLE_XDOTOOL), arguments);
    if (xdo.waitForFinished(kDeadline) && xdo.exitStatus() == QProcess::NormalExit &&
        xdo.exitCode() == 0)
        return true;
    qWarning("xdotool %s failed", qPrintable(arguments.join(u' ')));
    return false;
}

// One line per value under Epic MegaGames, "key\name=data", strings as typed.
QString Lines(const RegKeys &keys)
{
    const std::string top = "HKEY_CURRENT_USER\\Software\\Epic MegaGames\\";
    QStringList lines;
    for (const auto &[key, values] : keys) {
        for (const auto &[name, data] : values) {
            const std::string shown = data.starts_with('"') ? RegExportString(data) : data;
            lines.append(
                QString::fromStdString(key.substr(top.size()) + "\\" + name + "=" + shown));
        }
    }
    return lines.join(u'\n');
}

} // namespace

class ProgramInputTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchPrefix> prefix;
    std::unique_ptr<XWindows> windows;
    QProcess program;
    unsigned long window = 0;
    // user.reg as the last read-back left it; Wine's reader rewrites the file when it ends.
    std::string userReg;

    bool click(QPoint at) const
    {
        return Xdo({QStringLiteral("mousemove"), QStringLiteral("--window"),
                    QString::number(window), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
    }

    // Replaces the text of the box that has the focus, key by key.
    static bool retype(const QString &text)
    {
        return Xdo({QStringLiteral("key"), QStringLiteral("ctrl+a")}) &&
               Xdo({QStringLiteral("type"), text});
    }

    bool clickAndRetype(QPoint box, const QString &text) const
    {
        return click(box) && retype(text);
    }

    // The titles of the program's shown windows other than the main one.
    QStringList otherWindows() const
    {
        QStringList titles;
        for (const unsigned long shown : windows->shown(program.processId())) {
            if (shown != window)
                titles.append(windows->title(shown));
        }
        return titles;
    }

    // Clicks a save button, and once the program has handled the click, compares everything
    // under Epic MegaGames with what should be there by now.
    void save(QPoint button, const QStringList &expected)
    {
        QVERIFY(click(button));
        saved(expected);
    }

    // Presses keys, the last of them on a focused save button, and compares as save() does.
    void saveByKeys(const QStringList &keys, const QStringList &expected)
    {
        QVERIFY(Xdo(QStringList{QStringLiteral("key")} + keys));
        saved(expected);
    }

    void saved(const QStringList &expected)
    {
        QVERIFY2(windows->ping(window, kDeadline), "the program did not come back from the input");
        QCOMPARE(otherWindows(), QStringList());
        const bool changed = prefix->readUserReg() != userReg;
        const QString saved = Lines(prefix->exportKey(kEpic));
        // Taken before comparing, so that one wrong save does not fail every later step too.
        userReg = prefix->readUserReg();
        QVERIFY2(changed, "the save changed nothing in user.reg");
        QCOMPARE(saved, expected.join(u'\n'));
    }

private slots:
    void initTestCase()
    {
        prefix = std::make_unique<ScratchPrefix>();
        userReg = prefix->readUserReg();
        windows = std::make_unique<XWindows>();

        // It inherits the scratch prefix through WINEPREFIX.
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(FURNELLE_PROGRAM), QStringList());
        QVERIFY2(program.waitForStarted(kDeadline), "the program did not start");
        const auto found =
            windows->waitFor(program.processId(), QStringLiteral("Furnelle"), kDeadline);
        QVERIFY2(found, "the program showed no window \"Furnelle\"");
        window = *found;
        QVERIFY2(windows->ping(window, kDeadline), "the program does not answer");
    }

    void cleanupTestCase()
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    // The player buttons are one tab stop, the checked one, whichever way the focus comes, and
    // the arrow keys move the check among them. The fur saved is overwritten below.
    void playersAreOneTabStop()
    {
        // Without a window manager the window gets the keyboard only when told so.
        QVERIFY(Xdo(
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)}));
        // From the start focus in Panel1 back to the help list, on to Player0, down to Player1.
        QVERIFY(Xdo({QStringLiteral("key"), QStringLiteral("shift+Tab"), QStringLiteral("Tab"),
                     QStringLiteral("Down")}));
        save(kButton2, {kPlayer1 + "Color=hex:00,00,00,00"});
        // Past Button1 and the help list to Player1, the checked one, which Space leaves so.
        QVERIFY(click(kEdit6));
        QVERIFY(Xdo({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab"),
                     QStringLiteral("Tab"), QStringLiteral("space")}));
        save(kButton2, {kPlayer1 + "Color=hex:00,00,00,00"});
    }

    // Tab from bo1 goes to bo2, the rightmost box; the others are clicked into.
    void furOfTheCheckedPlayer()
    {
        QVERIFY(click(kP1));
        QVERIFY(clickAndRetype(kBo1, QStringLiteral("12")));
        QVERIFY(Xdo({QStringLiteral("key"), QStringLiteral("Tab")}));
        QVERIFY(retype(QStringLiteral("34")));
        QVERIFY(clickAndRetype(kBo3, QStringLiteral("56")));
        QVERIFY(clickAndRetype(kBo4, QStringLiteral("78")));
        save(kButton2, {kPlayer1 + "Color=hex:0c,22,38,4e"});
    }

    void nameAsTyped()
    {
        QVERIFY(clickAndRetype(kEdit1, QStringLiteral("KEL||VOR \"ZU\" \\")));
        save(kButton3, {kPlayer1 + "Color=hex:0c,22,38,4e", kPlayer1 + "Name=KEL||VOR \"ZU\" \\"});
    }

    void serverName()
    {
        QVERIFY(clickAndRetype(kEdit6, QStringLiteral("jj2.example.net:10052")));
        save(kButton1, {"Game\\NetServerName=jj2.example.net:10052",
                        kPlayer1 + "Color=hex:0c,22,38,4e", kPlayer1 + "Name=KEL||VOR \"ZU\" \\"});
    }

    // Enter on a focused save button saves, as a click does. Shift+Tab from a box reaches its
    // own button where that comes before the box, as the name's and the fur's do (the fur's
    // before bo1, the leftmost box); Tab from the server box reaches the server's. Tab from the
    // name box goes on to the fur's button instead, where Enter saves the fur boxes.
    void enterOnAFocusedSaveButton()
    {
        const QString server = QStringLiteral("Game\\NetServerName=jj2.example.net:10052");
        const QString name = kPlayer1 + "Name=KEL||VOR \"ZU\" \\";
        QVERIFY(clickAndRetype(kBo1, QStringLiteral("7")));
        QVERIFY(clickAndRetype(kEdit1, QStringLiteral("Jazz")));
        saveByKeys({QStringLiteral("Tab"), QStringLiteral("Return")},
                   {server, kPlayer1 + "Color=hex:07,22,38,4e", name});

        QVERIFY(clickAndRetype(kBo1, QStringLiteral("12")));
        const QString fur = kPlayer1 + "Color=hex:0c,22,38,4e";
        saveByKeys({QStringLiteral("shift+Tab"), QStringLiteral("Return")}, {server, fur, name});

        QVERIFY(clickAndRetype(kEdit1, QStringLiteral("Jazz")));
        saveByKeys({QStringLiteral("shift+Tab"), QStringLiteral("Return")},
                   {server, fur, kPlayer1 + "Name=Jazz"});
        QVERIFY(clickAndRetype(kEdit6, QStringLiteral("jj2.example.org")));
        saveByKeys({QStringLiteral("Tab"), QStringLiteral("KP_Enter")},
                   {"Game\\NetServerName=jj2.example.org", fur, kPlayer1 + "Name=Jazz"});
    }

    // One error box; after OK the window carries on with every box as it was.
    void letterInAFurBox()
    {
        QVERIFY(clickAndRetype(kBo1, QStringLiteral("x")));
        QVERIFY(click(kButton2));
        QVERIFY2(windows->ping(window, kDeadline), "the program did not come back from the click");
        QStringList boxes;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         boxes = otherWindows();
                         return !boxes.isEmpty();
                     },
                     kDeadline),
                 "no error box");
        const bool unchanged = prefix->readUserReg() == userReg;
        // OK first, so that a failure below leaves no modal box in the way of the next step.
        QVERIFY(Xdo({QStringLiteral("key"), QStringLiteral("Return")}));
        QVERIFY2(QTest::qWaitFor([&] { return otherWindows().isEmpty(); }, kDeadline),
                 "Return did not close the error box");
        // Titled as the window is.
        QCOMPARE(boxes, QStringList(QStringLiteral("Furnelle")));
        QVERIFY2(unchanged, "the failed save changed user.reg");
        QCOMPARE(program.state(), QProcess::Running);
        QCOMPARE(windows->find(program.processId(), QStringLiteral("Furnelle")),
                 std::optional<unsigned long>(window));

        // bo2 to bo4 still hold what was typed before.
        QVERIFY(clickAndRetype(kBo1, QStringLiteral("9")));
        save(kButton2, {"Game\\NetServerName=jj2.example.org", kPlayer1 + "Color=hex:09,22,38,4e",
                        kPlayer1 + "Name=Jazz"});
    }

    void closingExitsZeroAndWritesNothing()
    {
        windows->requestClose(window);
        QVERIFY2(program.waitForFinished(kDeadline), "the program did not end on close");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(prefix->readUserReg(), userReg);
    }
};

QTEST_GUILESS_MAIN(ProgramInputTest)
#include "program_input_test.moc"
