// The program's start-up and its guard: what escapes is shown in the error box, never thrown
// through Qt, and the exit code is 0 whatever happened.
//
// A real start-up cannot be made to fail (the layout is compiled in), so a window class that
// throws while it is created stands in for one. This test has no main of QTest's, because the
// program brings up its own QApplication.

#include "guarded.h"
#include "message_boxes.h"
#include "run_program.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>
#include <stdexcept>

using furnelle::test::MessageBoxCloser;
using furnelle::test::SeenBox;

namespace {

// The window below starts watching for boxes once Qt is up; what it saw is kept when Qt goes.
std::unique_ptr<MessageBoxCloser> closer;
std::optional<QList<SeenBox>> seen;

void KeepWhatWasSeen()
{
    seen = closer->seen();
    closer.reset();
}

template <class Error> class FailingForm : public QWidget {
public:
    FailingForm()
    {
        closer = std::make_unique<MessageBoxCloser>();
        qAddPostRoutine(KeepWhatWasSeen);
        throw Error();
    }
};

struct LayoutError : std::runtime_error {
    LayoutError()
        : std::runtime_error("the layout cannot be loaded")
    {
    }
};

struct NotAnError {};

// Runs the program's start-up with a window that fails while it is created.
template <class Error> int StartFailing()
{
    seen.reset();
    FailingForm<Error> *instance = nullptr;
    return furnelle::RunProgram("furnelle-start", instance);
}

} // namespace

class StartUpTest : public QObject {
    Q_OBJECT

private slots:
    void failedStartIsReportedAndExitsZero()
    {
        QCOMPARE(StartFailing<LayoutError>(), 0);
        QVERIFY(seen.has_value());
        QCOMPARE(seen->size(), 1);
        QCOMPARE(seen->front().text, QStringLiteral("the layout cannot be loaded"));
        // The window's title, whatever the program's file is called.
        QCOMPARE(seen->front().title, QStringLiteral("Furnelle"));
        // A player can copy what it says from the keyboard.
        QCOMPARE(seen->front().copied, QStringLiteral("the layout cannot be loaded"));
    }

    void foreignErrorIsReportedWithNoMessage()
    {
        QCOMPARE(StartFailing<NotAnError>(), 0);
        QVERIFY(seen.has_value());
        QCOMPARE(seen->size(), 1);
        QCOMPARE(seen->front().text, QString());
    }
};

int main(int argc, char **argv)
{
    StartUpTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "start_up_test.moc"
