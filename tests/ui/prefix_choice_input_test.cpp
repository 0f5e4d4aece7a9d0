// The real program in a home where the search cannot tell which Wine prefix the game reads,
// on an X display of the test's own, driven with the X server's own keyboard (XTest, through
// xdotool) and read back through Wine's reg.exe: the save asks, in a dialog, and goes into the
// prefix chosen with the keys, for that save only; Escape saves nothing and shows no error; with
// no prefix at all the dialog offers a folder, and refuses one that is no Wine prefix. The test
// functions run in order against one running program, in one home.

#include "fake_home.h"
#include "file_bytes.h"
#include "reg_export.h"
#include "scratch_prefix.h"
#include "x_windows.h"

#include <QProcess>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

using furnelle::test::FakeHome;
using furnelle::test::ReadFile;
using furnelle::test::XWindows;

namespace fs = std::filesystem;

namespace {

constexpr int kDeadline = 30000;

// The server's box and button, in window coordinates; without a window manager there is no
// frame.
constexpr QPoint kEdit6 = QPoint(8, 296) + QPoint(16, 35) + QPoint(281 / 2, 21 / 2);
constexpr QPoint kButton1 = QPoint(8, 296) + QPoint(16, 64) + QPoint(281 / 2, 17 / 2);

const std::string kGameSection = "\n[Software\\\\Epic MegaGames\\\\Jazz Jackrabbit 2 Special "
                                 "Edition\\\\1.24\\\\Player0] 1700000000\n#time=1da1b2c3d4e5f60\n"
                                 "\"Name\"=\"Jazz\"\n";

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

bool Keys(const QStringList &keys)
{
    return Xdo(QStringList{QStringLiteral("key")} + keys);
}

// Replaces the text of the box that has the focus, key by key.
bool Retype(const QString &text)
{
    return Keys({QStringLiteral("ctrl+a")}) && Xdo({QStringLiteral("type"), text});
}

// The server name saved in the prefix, as Wine reads it.
std::optional<std::string> SavedServer(const fs::path &prefix)
{
    const std::optional<std::string> data = furnelle::test::ExportValue(
        prefix, "HKCU\\Software\\Epic MegaGames\\Game", "NetServerName");
    if (!data)
        return std::nullopt;
    return furnelle::test::RegExportString(*data);
}

} // namespace

class PrefixChoiceInputTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeHome> home;
    std::unique_ptr<XWindows> windows;
    QProcess program;
    unsigned long window = 0;
    // Two prefixes where the game is installed: Bottles' the newer, Lutris's the older.
    fs::path bottles;
    fs::path lutris;

    bool click(QPoint at) const
    {
        return Xdo({QStringLiteral("mousemove"), QStringLiteral("--window"),
                    QString::number(window), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
    }

    // The titles of the program's shown windows other than the main one.
    QStringList otherWindows() const
    {
        QStringList titles;
        for (const unsigned long shown : windows->shown(program.processId())) {
            if (shown != window)
                titles.append(windows->title(shown));
        }
        titles.sort();
        return titles;
    }

    // Waits until the program shows exactly these windows besides the main one.
    bool shows(const QStringList &titles) const
    {
        QStringList sorted = titles;
        sorted.sort();
        const bool shown = QTest::qWaitFor([&] { return otherWindows() == sorted; }, kDeadline);
        if (!shown)
            qWarning("shown: %s", qPrintable(otherWindows().join(u", ")));
        return shown;
    }

    // Types the server name and clicks its save button, which asks where to save.
    bool saveServer(const QString &server) const
    {
        return click(kEdit6) && Retype(server) && click(kButton1);
    }

private slots:
    void initTestCase()
    {
        home = std::make_unique<FakeHome>();
        const auto age = [](const fs::path &prefix, std::chrono::minutes minutes) {
            fs::last_write_time(prefix / "user.reg", fs::file_time_type::clock::now() - minutes);
        };
        bottles = home->addPrefix(".local/share/bottles/bottles/Jazz");
        home->writeFile(".local/share/bottles/bottles/Jazz/drive_c/GOG Games/Jazz2/Jazz2.exe",
                        "MZ");
        age(bottles, std::chrono::minutes(5));
        lutris = home->addPrefix("Games/jazz2");
        home->writeFile("Games/jazz2/drive_c/Games/Jazz2/Jazz2.exe", "MZ");
        home->writeFile("Games/jazz2/user.reg", ReadFile(lutris / "user.reg") + kGameSection);
        age(lutris, std::chrono::minutes(60));

        windows = std::make_unique<XWindows>();
        // It inherits the home, without WINEPREFIX.
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(FURNELLE_PROGRAM), QStringList());
        QVERIFY2(program.waitForStarted(kDeadline), "the program did not start");
        const auto found =
            windows->waitFor(program.processId(), QStringLiteral("Furnelle"), kDeadline);
        QVERIFY2(found, "the program showed no window \"Furnelle\"");
        window = *found;
        QVERIFY2(windows->ping(window, kDeadline), "the program does not answer");
        // Without a window manager the window gets the keyboard only when told so.
        QVERIFY(Xdo(
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)}));
    }

    void cleanupTestCase()
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
        home.reset();
    }

    // The prefixes are listed newest first: Down and Enter take the second, Lutris's.
    void secondPrefixChosenWithTheKeys()
    {
        const std::string newer = ReadFile(bottles / "user.reg");
        QVERIFY(saveServer(QStringLiteral("jj2.example.net")));
        QVERIFY2(shows({QStringLiteral("Furnelle")}), "no dialog asked where to save");
        QVERIFY(Keys({QStringLiteral("Down"), QStringLiteral("Return")}));
        QVERIFY2(shows({}), "the dialog stayed, or an error box came");
        QVERIFY2(windows->ping(window, kDeadline), "the program did not come back from the save");

        QCOMPARE(ReadFile(bottles / "user.reg"), newer);
        QCOMPARE(SavedServer(lutris), std::optional<std::string>("jj2.example.net"));
    }

    // Each save asks again, and Escape saves nothing, anywhere, and shows no error.
    void escapeSavesNothing()
    {
        const std::string newer = ReadFile(bottles / "user.reg");
        const std::string older = ReadFile(lutris / "user.reg");
        QVERIFY(saveServer(QStringLiteral("jj2.example.org")));
        QVERIFY2(shows({QStringLiteral("Furnelle")}), "the choice was kept from the save before");
        QVERIFY(Keys({QStringLiteral("Escape")}));
        QVERIFY2(shows({}), "Escape did not close the dialog");
        QVERIFY2(windows->ping(window, kDeadline), "the program did not come back");
        QCOMPARE(otherWindows(), QStringList());
        QCOMPARE(ReadFile(bottles / "user.reg"), newer);
        QCOMPARE(ReadFile(lutris / "user.reg"), older);
    }

    // With no prefix to offer, Enter opens the folder picker; a folder that is no prefix is
    // refused with a box, and the prefix folder then typed takes the save.
    void noPrefixFoundOffersAFolder()
    {
        const fs::path moved = home->path() / "Elsewhere/jazz2";
        fs::create_directories(moved.parent_path());
        fs::rename(lutris, moved);
        fs::remove_all(bottles);
        const QString picker = QStringLiteral("The Wine prefix folder");

        QVERIFY(saveServer(QStringLiteral("jj2.example.com")));
        QVERIFY2(shows({QStringLiteral("Furnelle")}), "no dialog asked where to save");
        QVERIFY(Keys({QStringLiteral("Return")}));
        QVERIFY2(shows({QStringLiteral("Furnelle"), picker}), "no folder picker");
        QVERIFY(Retype(QString::fromStdString(moved.parent_path().string())));
        QVERIFY(Keys({QStringLiteral("Return")}));
        QVERIFY2(shows({QStringLiteral("Furnelle"), QStringLiteral("Furnelle")}),
                 "a folder that is no prefix was not refused with a box");
        QVERIFY(Keys({QStringLiteral("Return")}));
        QVERIFY2(shows({QStringLiteral("Furnelle"), picker}), "no folder picker after the box");
        QVERIFY(Retype(QString::fromStdString(moved.string())));
        QVERIFY(Keys({QStringLiteral("Return")}));
        QVERIFY2(shows({}), "the prefix folder was not taken");
        QVERIFY2(windows->ping(window, kDeadline), "the program did not come back from the save");

        QCOMPARE(SavedServer(moved), std::optional<std::string>("jj2.example.com"));
    }
};

QTEST_GUILESS_MAIN(PrefixChoiceInputTest)
#include "prefix_choice_input_test.moc"
