// The buttons of the window, clicked as a user would, against a throwaway Wine prefix read
// back through Wine's own reg.exe.

#include "Unit1.h"
#include "application.h"
#include "form_control.h"
#include "message_boxes.h"
#include "scratch_prefix.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <memory>

using furnelle::test::MessageBoxCloser;
using furnelle::test::RegExportString;
using furnelle::test::RegKeys;
using furnelle::test::ScratchPrefix;

namespace {

const std::string kEpic = "HKCU\\Software\\Epic MegaGames";
// Spelt with the full root name, as exports print it, while kEpic is the short form passed to reg.
// arg(1) fills in %1 and gives "...\Player1".
const QString kPlayerKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Epic MegaGames\\Jazz Jackrabbit 2 Special "
                   "Edition\\1.24\\Player%1");
const QString kGameKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Epic MegaGames\\Game");

using Texts = QList<QPair<QString, QString>>;

} // namespace

// Every test function and data row gets a new window from init(). Tests that save make their
// ScratchPrefix after that, so they rely on the program looking up WINEPREFIX at the click, not
// when the window is built.
class FormCommandsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;

    template <class T = QWidget> T *control(const QString &name) const
    {
        return FormControl<T>(*form, name);
    }

    void click(const QString &name) const
    {
        // The point is relative to the button: halfway across and 8 pixels below its top edge, so
        // a button 100 wide is hit at (50, 8).
        QWidget *button = control(name);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, 8));
    }

    void type(const Texts &texts) const
    {
        for (const auto &[box, text] : texts) {
            auto *edit = control<QLineEdit>(box);
            // The box is cleared first, as typed characters would otherwise join the text it
            // already holds.
            edit->selectAll();
            edit->del();
            // As typed: one key press per character, also for those not on a US keyboard.
            for (const QChar character : text)
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(character),
                                    Qt::NoModifier);
            // Catches a box that drops or changes a typed character. A failure here returns from
            // this helper only: the test is marked failed, but its caller carries on.
            QCOMPARE(edit->text(), text);
        }
    }

private slots:
    // The error box, as the program's application object installs it for its whole life.
    void initTestCase() { furnelle::InstallErrorReporter(&furnelle::Application::ShowException); }

    void init()
    {
        form = std::make_unique<TForm1>();
        form->show();
        // Qt Test skips the test function when init() fails, so a window that never becomes active
        // is reported here rather than as a click or key that had no effect.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    // Runs after a failed test too, so checked players, typed texts and the version switch never
    // reach the next one.
    void cleanup() { form.reset(); }

    void saves_data()
    {
        // The rows below fill these columns in this order. "data" is the printed form for a binary
        // value, but the plain, unescaped text for a string.
        QTest::addColumn<QString>("player");
        QTest::addColumn<bool>("toggled");
        QTest::addColumn<Texts>("texts");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("data");

        const auto fur = [](const char *a, const char *b, const char *c, const char *d) {
            return Texts{{"bo1", a}, {"bo2", b}, {"bo3", c}, {"bo4", d}};
        };
        // One byte per box, in box order: 12, 34, 56 and 78 are 0c, 22, 38 and 4e in hex.
        QTest::newRow("fur of player 1") << "P1" << false << fur("12", "34", "56", "78")
                                         << "Button2" << kPlayerKey.arg(1) << "Color"
                                         << "hex:0c,22,38,4e";
        // Numbers outside a byte are accepted and cut: 256 is 0x100 and leaves 00, -1 leaves ff,
        // 300 is 0x12c and leaves 2c.
        QTest::newRow("fur keeps the low byte") << "P0" << false << fur("256", "-1", "300", "95")
                                                << "Button2" << kPlayerKey.arg(0) << "Color"
                                                << "hex:00,ff,2c,5f";
        // Nothing is typed, so this also pins down that the boxes start with texts that convert to
        // zero bytes.
        QTest::newRow("fur as the window starts")
            << "P0" << false << Texts{} << "Button2" << kPlayerKey.arg(0) << "Color"
            << "hex:00,00,00,00";
        // The version switch must not move the save: the expected key is still the 1.24 one.
        QTest::newRow("fur while 1.23 is chosen")
            << "P3" << true << fur("1", "2", "3", "4") << "Button2" << kPlayerKey.arg(3) << "Color"
            << "hex:01,02,03,04";
        QTest::newRow("name with colour codes")
            << "P0" << false << Texts{{"Edit1", "KEL||VOR ||ZU"}} << "Button3" << kPlayerKey.arg(0)
            << "Name"
            << "KEL||VOR ||ZU";
        QTest::newRow("name of player 2 only")
            << "P2" << false << Texts{{"Edit1", "Jazz"}} << "Button3" << kPlayerKey.arg(2) << "Name"
            << "Jazz";
        // The quotes and the backslash are escaped in the export and unescaped again by
        // RegExportString, so the text must come back exactly as typed.
        QTest::newRow("name beyond ASCII")
            << "P1" << false << Texts{{"Edit1", QStringLiteral("Spaz \u00e4\u00df \"q\" \\")}}
            << "Button3" << kPlayerKey.arg(1) << "Name"
            << QStringLiteral("Spaz \u00e4\u00df \"q\" \\");
        QTest::newRow("empty name")
            << "P0" << false << Texts{} << "Button3" << kPlayerKey.arg(0) << "Name"
            << "";
        QTest::newRow("name while 1.23 is chosen")
            << "P0" << true << Texts{{"Edit1", "Lori"}} << "Button3" << kPlayerKey.arg(0) << "Name"
            << "Lori";
        // Edit1 is filled as well, to show that Button1 leaves the name alone: saves() accepts
        // just one written value.
        QTest::newRow("server, whichever player")
            << "P3" << true << Texts{{"Edit6", "jj2.example.net"}, {"Edit1", "unused"}} << "Button1"
            << kGameKey << "NetServerName"
            << "jj2.example.net";
        QTest::newRow("empty server")
            << "P0" << false << Texts{} << "Button1" << kGameKey << "NetServerName"
            << "";
    }

    // One click writes exactly one value, in the 1.24 key of the checked player (or the game
    // key), and leaves the window as it was.
    void saves()
    {
        QFETCH(QString, player);
        QFETCH(bool, toggled);
        QFETCH(Texts, texts);
        QFETCH(QString, button);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, data);

        // Has to exist before the button is clicked, since it is what points the save at a
        // throwaway registry.
        ScratchPrefix prefix;
        click(player);
        // Confirmed before the save, so that a wrong key further down is the command's doing and
        // not a missed click.
        QVERIFY(control<QRadioButton>(player)->isChecked());
        if (toggled) {
            click(QStringLiteral("V1"));
            QVERIFY(!control("V1")->isEnabled());
        }
        type(texts);
        // In place before the click, because a modal box would keep click() from returning until
        // something closes it.
        MessageBoxCloser boxes;
        click(button);
        QCOMPARE(boxes.seen().size(), 0);

        // reg export also lists the keys above, which hold no values.
        RegKeys written = prefix.exportKey(kEpic);
        std::erase_if(written, [](const auto &entry) { return entry.second.empty(); });
        QCOMPARE(written.size(), 1u);
        const auto &[writtenKey, values] = *written.begin();
        QCOMPARE(QString::fromStdString(writtenKey), key);
        QCOMPARE(values.size(), 1u);
        QCOMPARE(QString::fromStdString(values.begin()->first), value);
        const std::string &printed = values.begin()->second;
        // A leading quote marks a string: "\"Jazz\"" is reduced to Jazz, while hex:0c,22,38,4e is
        // compared as printed.
        const QString shown = printed.starts_with("\"")
                                  ? QString::fromStdString(RegExportString(printed))
                                  : QString::fromStdString(printed);
        QCOMPARE(shown, data);

        // The boxes keep what was typed even where the stored value differs: 256 stays 256
        // although its byte is 00.
        for (const auto &[box, text] : texts)
            QCOMPARE(control<QLineEdit>(box)->text(), text);
    }

    // The second click finds the key and value already there, so this covers replacing a value
    // where saves() covers creating one. No export runs between the clicks. value() gives the
    // printed form, hence the quotes in the expected text.
    void twoClicksWriteTheSameValueTwice()
    {
        ScratchPrefix prefix;
        type({{"Edit6", "twice"}});
        MessageBoxCloser boxes;
        click(QStringLiteral("Button1"));
        click(QStringLiteral("Button1"));
        QCOMPARE(boxes.seen().size(), 0);
        QCOMPARE(prefix.value(kEpic + "\\Game", "NetServerName"),
                 std::optional<std::string>("\"twice\""));
    }

    void errors_data()
    {
        QTest::addColumn<Texts>("texts");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");

        // The bad text is in the third box, after two good ones, so an unchanged registry shows
        // that nothing is stored before all the boxes convert.
        QTest::newRow("letter in a fur box")
            << Texts{{"bo1", "1"}, {"bo2", "2"}, {"bo3", "x"}, {"bo4", "4"}} << "Button2"
            << "'x' is not a valid integer value";
        // Only bo2 is touched; the others keep their starting texts, which the "fur as the window
        // starts" row shows can be saved.
        QTest::newRow("empty fur box") << Texts{{"bo2", ""}} << "Button2"
                                       << "'' is not a valid integer value";
    }

    // One error box with the command's message; nothing is written, the window stays open and
    // every box keeps its text.
    void errors()
    {
        QFETCH(Texts, texts);
        QFETCH(QString, button);
        QFETCH(QString, message);

        ScratchPrefix prefix;
        const std::string before = prefix.readUserReg();
        type(texts);
        QList<QPair<QString, QString>> shown;
        // Taken after typing and from every line edit, so boxes that the clicked command does not
        // use are checked too.
        for (QLineEdit *edit : form->findChildren<QLineEdit *>())
            shown.append({edit->objectName(), edit->text()});

        MessageBoxCloser boxes;
        click(button);
        // The count comes first: QCOMPARE leaves the test when it fails, so front() is not called
        // on an empty list.
        QCOMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().front().text, message);
        QCOMPARE(boxes.seen().front().title, QApplication::applicationDisplayName());
        QCOMPARE(boxes.seen().front().copied, message);

        QVERIFY(form->isVisible());
        for (const auto &[box, text] : shown)
            QCOMPARE(control<QLineEdit>(box)->text(), text);
        // Before Wine's reader runs: its wineserver rewrites the file when it exits.
        QCOMPARE(prefix.readUserReg(), before);
        // An absent key makes ExportRaw use both of its tries, so this line costs two Wine starts.
        QVERIFY(prefix.exportKey(kEpic).empty());
    }

    void refusedWriteShowsTheStoresMessage()
    {
        // A registry file the store cannot edit: the Registry refuses, and says which value it
        // could not set.
        ScratchPrefix prefix;
        // Replaces the whole user.reg with text in the format of .reg import files, whose header
        // differs from the one Wine gives its own registry files.
        prefix.writeUserReg("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n");
        MessageBoxCloser boxes;
        click(QStringLiteral("Button1"));
        QCOMPARE(boxes.seen().size(), 1);
        // Only the start is fixed, as the reason may follow it; a mismatch prints the whole
        // message.
        QVERIFY2(boxes.seen().front().text.startsWith(u"Failed to set data for 'NetServerName'"),
                 qPrintable(boxes.seen().front().text));
        QVERIFY(form->isVisible());
    }

    // No prefix at all: the look for it refuses before any save, and says where it looked.
    void missingPrefixIsSaidBeforeAnySave()
    {
        const QString missing = QDir::current().absoluteFilePath("no-such-prefix");
        // No ScratchPrefix is made here, so nothing puts the variable back afterwards. A later
        // test that saves needs a ScratchPrefix of its own.
        qputenv("WINEPREFIX", missing.toLocal8Bit());
        MessageBoxCloser boxes;
        click(QStringLiteral("Button1"));
        QCOMPARE(boxes.seen().size(), 1);
        QVERIFY2(boxes.seen().front().text.startsWith(
                     QStringLiteral("there is no Wine prefix at ") + missing),
                 qPrintable(boxes.seen().front().text));
        // The refusal must not create the folder as a side effect.
        QVERIFY(!QFileInfo::exists(missing));
        QVERIFY(form->isVisible());
    }

    // Each handler takes the control that was clicked, and ignores it: called with none, it
    // does what its button does.
    void handlersIgnoreTheSender()
    {
        ScratchPrefix prefix;
        click(QStringLiteral("P2"));
        type({{"Edit1", "Jazz"}, {"bo1", "7"}, {"Edit6", "jj2.example.net"}});
        MessageBoxCloser boxes;
        // Called by name through the meta-object: invokeMethod returns false when the form has no
        // invokable method of that name taking a QObject pointer. V1Click comes last, so the three
        // saves run before the version switches.
        for (const char *handler : {"Button3Click", "Button2Click", "Button1Click", "V1Click"})
            QVERIFY(QMetaObject::invokeMethod(form.get(), handler, Q_ARG(QObject *, nullptr)));
        QVERIFY(!control("V1")->isEnabled());
        // Kept out of the loop because it undoes V1Click, whose effect has to be checked first.
        QVERIFY(QMetaObject::invokeMethod(form.get(), "V2Click", Q_ARG(QObject *, nullptr)));
        QVERIFY(!control("V2")->isEnabled());
        QCOMPARE(boxes.seen().size(), 0);

        const std::string player2 = kEpic + "\\Jazz Jackrabbit 2 Special Edition\\1.24\\Player2";
        QCOMPARE(prefix.value(player2, "Name"), std::optional<std::string>("\"Jazz\""));
        // Only bo1 was typed, so 7 becomes the first byte and the other three come from the
        // starting texts.
        QCOMPARE(prefix.value(player2, "Color"), std::optional<std::string>("hex:07,00,00,00"));
        QCOMPARE(prefix.value(kEpic + "\\Game", "NetServerName"),
                 std::optional<std::string>("\"jj2.example.net\""));
    }

    void versionToggle()
    {
        auto *v1 = control<QToolButton>("V1");
        auto *v2 = control<QToolButton>("V2");
        // The second round shows that V1 works again after V2 has re-enabled it, not just in a new
        // window.
        for (int round = 0; round < 2; ++round) {
            click(QStringLiteral("V1"));
            QVERIFY(!v1->isEnabled());
            QVERIFY(v2->isEnabled());
            // A disabled button does not react.
            click(QStringLiteral("V1"));
            QVERIFY(!v1->isEnabled());
            click(QStringLiteral("V2"));
            QVERIFY(v1->isEnabled());
            QVERIFY(!v2->isEnabled());
        }
    }

    void playerSelectorIsExclusive_data()
    {
        QTest::addColumn<QString>("player");
        for (const char *player : {"P2", "P3", "P1", "P0"})
            QTest::newRow(player) << QString::fromLatin1(player);
    }

    void playerSelectorIsExclusive()
    {
        QFETCH(QString, player);
        // Starting from P2 makes the other rows a real change of player, while the P2 row clicks
        // the same button twice and shows that it stays checked.
        click(QStringLiteral("P2"));
        click(player);
        // Compares every radio button, so a second one left checked fails as surely as the wrong
        // one.
        for (QRadioButton *radio : form->findChildren<QRadioButton *>())
            QCOMPARE(radio->isChecked(), radio->objectName() == player);
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(FormCommandsTest)
#include "form_commands_test.moc"
