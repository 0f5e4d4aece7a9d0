// The dialog that asks which Wine prefix a save goes into, on Qt's offscreen platform, used with
// the keyboard: the prefixes as the search found them, each named with its launcher, newest
// first; Enter takes the current one, Escape none; with none to offer, the folder picker.

#include "errors.h"
#include "form_control.h"
#include "prefix_chooser.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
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
#include <vector>

using furnelle::PrefixChooser;

namespace {

const profile::PrefixChoiceError
    kTwo("the game is in more than one Wine prefix",
         {{"/home/player/.local/share/bottles/bottles/Jazz", "Bottles"},
          {"/home/player/Games/jazz2", "Lutris"}});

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

} // namespace

class PrefixChooserTest : public QObject {
    Q_OBJECT

private slots:
    void listsTheCandidatesWithTheirLaunchersNewestFirst()
    {
        PrefixChooser chooser(kTwo, nullptr);
        auto *list = FormControl<QListWidget>(chooser, QStringLiteral("Prefixes"));
        QCOMPARE(chooser.windowTitle(), QStringLiteral("Furnelle"));
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(),
                 QStringLiteral("Bottles \u2014 /home/player/.local/share/bottles/bottles/Jazz"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("Lutris \u2014 /home/player/Games/jazz2"));
    }

    void keys_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("Enter takes the newest") << QList<int>{Qt::Key_Return} << true
                                                << "/home/player/.local/share/bottles/bottles/Jazz";
        QTest::newRow("Down, Enter takes the second")
            << QList<int>{Qt::Key_Down, Qt::Key_Return} << true << "/home/player/Games/jazz2";
        QTest::newRow("Down, keypad Enter")
            << QList<int>{Qt::Key_Down, Qt::Key_Enter} << true << "/home/player/Games/jazz2";
        QTest::newRow("Escape takes none")
            << QList<int>{Qt::Key_Down, Qt::Key_Escape} << false << QString();
    }

    void keys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(bool, accepted);
        QFETCH(QString, chosen);
        PrefixChooser chooser(kTwo, nullptr);
        WhenShown<PrefixChooser>([keys](PrefixChooser *) {
            for (const int key : keys)
                QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
        });
        QCOMPARE(chooser.exec() == QDialog::Accepted, accepted);
        if (accepted)
            QCOMPARE(QString::fromStdString(chooser.Chosen().string()), chosen);
    }

    // Nothing to list: Enter opens the folder picker. A folder without user.reg is refused with
    // a box and the picker comes back; the prefix's own folder is taken.
    void noCandidatesOffersAFolder()
    {
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("plain")));
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("prefix")));
        QFile userReg(home.filePath(QStringLiteral("prefix/user.reg")));
        QVERIFY(userReg.open(QIODevice::WriteOnly));
        userReg.close();

        const QString where = QStringLiteral("no Wine prefix that holds the game was found: "
                                             "Furnelle looked in ...");
        PrefixChooser chooser(profile::PrefixChoiceError(where.toStdString(), {}), nullptr);
        QVERIFY(FormControl<QListWidget>(chooser, QStringLiteral("Prefixes"))->isHidden());
        // Where the search looked, for the player to read and copy.
        QCOMPARE(FormControl<QLabel>(chooser, QStringLiteral("Details"))->text(), where);
        QString refusal;
        const auto pick = [](QFileDialog *picker, const QString &folder) {
            auto *name = picker->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name != nullptr);
            name->setText(folder);
            QTest::keyClick(name, Qt::Key_Return);
        };
        WhenShown<PrefixChooser>([&](PrefixChooser *) {
            WhenShown<QFileDialog>([&](QFileDialog *picker) {
                WhenShown<QMessageBox>([&](QMessageBox *box) {
                    refusal = box->text();
                    WhenShown<QFileDialog>([&](QFileDialog *again) {
                        pick(again, home.filePath(QStringLiteral("prefix")));
                    });
                    QTest::keyClick(box, Qt::Key_Return);
                });
                pick(picker, home.filePath(QStringLiteral("plain")));
            });
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        QCOMPARE(chooser.exec(), int(QDialog::Accepted));
        QCOMPARE(chooser.Chosen(),
                 std::filesystem::path(home.filePath(QStringLiteral("prefix")).toStdString()));
        QVERIFY2(refusal.contains(QStringLiteral("holds no user.reg")), qPrintable(refusal));
    }
};

QTEST_MAIN(PrefixChooserTest)
#include "prefix_chooser_test.moc"
