// The dialog that asks which Wine prefix a save goes into, on Qt's offscreen platform, used with
// the keyboard: the prefixes as the search offers them, each named with its launcher, newest
// first, none looking like another; Enter takes the current one, Escape none; with none to
// offer, the folder picker, which takes only a whole prefix. Whatever is cancelled writes
// nothing: the test runs in a home of its own, set before Qt starts, and looks in it.

#include "folder_picker.h"
#include "form_control.h"
#include "prefix_chooser.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

using furnelle::FolderPicker;
using furnelle::PrefixChooser;
using profile::prefix::Choice;

namespace {

namespace fs = std::filesystem;

// The test's home, made before the application so that Qt finds its configuration folder there.
std::unique_ptr<QTemporaryDir> home;

fs::path InHome(const QString &relative)
{
    return fs::path(home->filePath(relative).toStdString());
}

// A folder with what Wine makes of a prefix, each part empty.
fs::path MakePrefix(const QString &relative)
{
    const fs::path prefix = InHome(relative);
    fs::create_directories(prefix / "drive_c");
    for (const char *file : {"user.reg", "system.reg"})
        QFile(QString::fromStdString((prefix / file).string())).open(QIODevice::WriteOnly);
    return prefix;
}

// Every file and folder under the home.
QStringList Listing()
{
    QStringList entries;
    QDirIterator it(home->path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(it.next());
    entries.sort();
    return entries;
}

// Runs `step` on the modal window of this class once it is up, from inside its event loop.
template <class Window> void WhenShown(std::function<void(Window *)> step)
{
    QTimer::singleShot(0, [step] {
        Window *window = nullptr;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         window = qobject_cast<Window *>(QApplication::activeModalWidget());
                         return window != nullptr;
                     },
                     5000),
                 "the window did not come up");
        // Keys go where the player's would, to the control that has the focus.
        QVERIFY(QTest::qWaitForWindowActive(window));
        step(window);
    });
}

// One row as the list draws it, in a chooser that offers only that path.
QImage Row(const fs::path &path)
{
    PrefixChooser chooser(Choice{{{path, "Lutris"}}, "two look alike"}, nullptr);
    chooser.show();
    if (!QTest::qWaitForWindowExposed(&chooser))
        return {};
    auto *list = FormControl<QListWidget>(chooser, QStringLiteral("Prefixes"));
    return list->viewport()->grab(list->visualItemRect(list->item(0))).toImage();
}

} // namespace

class PrefixChooserTest : public QObject {
    Q_OBJECT

    fs::path bottles;
    fs::path lutris;
    Choice two;

private slots:
    void initTestCase()
    {
        bottles = MakePrefix(QStringLiteral(".local/share/bottles/bottles/Jazz"));
        lutris = MakePrefix(QStringLiteral("Games/jazz2"));
        two = {{{bottles, "Bottles"}, {lutris, "Lutris"}}, "the game is in more than one"};
    }

    void listsTheCandidatesWithTheirLaunchersNewestFirst()
    {
        PrefixChooser chooser(two, nullptr);
        auto *list = FormControl<QListWidget>(chooser, QStringLiteral("Prefixes"));
        QCOMPARE(chooser.windowTitle(), QStringLiteral("Furnelle"));
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Bottles \u2014 \u2066%1\u2069")
                                            .arg(QString::fromStdString(bottles.string())));
        QCOMPARE(list->item(1)->text(), QStringLiteral("Lutris \u2014 \u2066%1\u2069")
                                            .arg(QString::fromStdString(lutris.string())));
        // Why it asks, for the player to read and copy.
        QCOMPARE(FormControl<QLabel>(chooser, QStringLiteral("Details"))->text(),
                 QStringLiteral("the game is in more than one"));
    }

    // Paths a player may well have side by side, which differ in what shows nothing, or in the
    // middle of a long path: their rows must not be drawn alike.
    void rowsOfPathsThatDifferNeverLookAlike_data()
    {
        QTest::addColumn<QString>("one");
        QTest::addColumn<QString>("other");
        const QString deep =
            QStringLiteral("/home/player/") +
            QStringLiteral("Wine prefixes of the games of my childhood/").repeated(6);
        QTest::newRow("a trailing space") << "/home/player/Games/Jazz"
                                          << "/home/player/Games/Jazz ";
        QTest::newRow("a zero-width space")
            << "/home/player/Games/Jazz" << QStringLiteral("/home/player/Games/Ja\u200Bzz");
        QTest::newRow("a right-to-left mark")
            << "/home/player/Games/Jazz" << QStringLiteral("/home/player/Games/\u200FJazz");
        QTest::newRow("a no-break space")
            << "/home/player/Games/Jazz 2" << QStringLiteral("/home/player/Games/Jazz\u00A02");
        QTest::newRow("long, differing in the middle")
            << deep + "jazz2/" + deep + "prefix" << deep + "jazz1/" + deep + "prefix";
    }

    void rowsOfPathsThatDifferNeverLookAlike()
    {
        QFETCH(QString, one);
        QFETCH(QString, other);
        const QImage first = Row(one.toStdString());
        const QImage second = Row(other.toStdString());
        QVERIFY(!first.isNull());
        QVERIFY2(first != second, "two paths are drawn alike");
    }

    void keys_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("second");
        QTest::newRow("Enter takes the newest") << QList<int>{Qt::Key_Return} << true << false;
        QTest::newRow("Down, Enter takes the second")
            << QList<int>{Qt::Key_Down, Qt::Key_Return} << true << true;
        QTest::newRow("Down, keypad Enter")
            << QList<int>{Qt::Key_Down, Qt::Key_Enter} << true << true;
        QTest::newRow("Escape takes none")
            << QList<int>{Qt::Key_Down, Qt::Key_Escape} << false << false;
    }

    void keys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(bool, accepted);
        QFETCH(bool, second);
        PrefixChooser chooser(two, nullptr);
        WhenShown<PrefixChooser>([keys](PrefixChooser *) {
            for (const int key : keys)
                QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
        });
        QCOMPARE(chooser.exec() == QDialog::Accepted, accepted);
        if (accepted)
            QCOMPARE(chooser.Chosen().prefix, second ? lutris : bottles);
    }

    // Nothing to list: Enter opens the folder picker. A folder with only a copy of user.reg is
    // refused with a box saying what it lacks, and the picker comes back; a whole prefix is
    // taken.
    void noCandidatesOffersAFolder()
    {
        const fs::path copy = InHome(QStringLiteral("copy"));
        fs::create_directories(copy);
        fs::copy_file(lutris / "user.reg", copy / "user.reg");

        const QString where = QStringLiteral("no Wine prefix that holds the game was found: "
                                             "Furnelle looked in ...");
        PrefixChooser chooser(Choice{{}, where.toStdString()}, nullptr);
        QVERIFY(FormControl<QListWidget>(chooser, QStringLiteral("Prefixes"))->isHidden());
        QCOMPARE(FormControl<QLabel>(chooser, QStringLiteral("Details"))->text(), where);
        QString refusal;
        // The path is typed where the picker opens, without a click: its box has the focus.
        const auto field = [](FolderPicker *picker) {
            auto *name = picker->findChild<QLineEdit *>(QStringLiteral("Folder"));
            const bool focused = QTest::qWaitFor(
                [name] { return name && QApplication::focusWidget() == name; }, 5000);
            return focused ? name : nullptr;
        };
        const auto pick = [](QLineEdit *name, const fs::path &folder) {
            name->setText(QString::fromStdString(folder.string()));
            QTest::keyClick(name, Qt::Key_Return);
        };
        WhenShown<PrefixChooser>([&](PrefixChooser *) {
            WhenShown<FolderPicker>([&](FolderPicker *picker) {
                QLineEdit *name = field(picker);
                QVERIFY(name != nullptr);
                WhenShown<QMessageBox>([&](QMessageBox *box) {
                    refusal = box->text();
                    WhenShown<FolderPicker>([&](FolderPicker *again) {
                        QLineEdit *same = field(again);
                        QVERIFY(same != nullptr);
                        pick(same, lutris);
                    });
                    QTest::keyClick(box, Qt::Key_Return);
                });
                pick(name, copy);
            });
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        QCOMPARE(chooser.exec(), int(QDialog::Accepted));
        QCOMPARE(chooser.Chosen().prefix, lutris);
        QVERIFY2(refusal.contains(QStringLiteral("holds no system.reg and no drive_c")),
                 qPrintable(refusal));
        fs::remove_all(copy);
    }

    // The picker opened and cancelled, then the dialog: no file anywhere in the home, Qt's own
    // QtProject.conf neither.
    void cancelWritesNothing()
    {
        const QStringList before = Listing();
        PrefixChooser chooser(two, nullptr);
        WhenShown<PrefixChooser>([](PrefixChooser *shown) {
            WhenShown<FolderPicker>(
                [](FolderPicker *picker) { QTest::keyClick(picker, Qt::Key_Escape); });
            // Returns once the picker is closed.
            FormControl<QPushButton>(*shown, QStringLiteral("OtherFolder"))->click();
            QTest::keyClick(shown, Qt::Key_Escape);
        });
        QCOMPARE(chooser.exec(), int(QDialog::Rejected));
        QCOMPARE(Listing(), before);
        QVERIFY(!QFileInfo::exists(home->filePath(QStringLiteral(".config/QtProject.conf"))));
    }
};

int main(int argc, char **argv)
{
    home = std::make_unique<QTemporaryDir>();
    if (!home->isValid())
        return 1;
    qputenv("HOME", home->path().toLocal8Bit());
    for (const char *folder :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qunsetenv(folder);
    int status = 0;
    {
        QApplication application(argc, argv);
        PrefixChooserTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    home.reset();
    return status;
}

#include "prefix_chooser_test.moc"
