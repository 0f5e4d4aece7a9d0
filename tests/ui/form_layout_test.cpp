// The window as it comes up: every control where the layout puts it, with its text, font and
// colours, the pictures, the stacking, the help list, the keyboard focus and the names a screen
// reader speaks.

#include "Unit1.h"
#include "fit_on_screen.h"
#include "font_substitutes.h"
#include "form_control.h"
#include "readable_colour.h"
#include "system_colours.h"
#include "window_colours.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <memory>

Q_DECLARE_METATYPE(furnelle::SystemColours)

namespace {

// The text a control shows, whatever its kind.
QString TextOf(const QWidget *widget)
{
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    return {};
}

bool IsBevel(const QWidget *widget)
{
    const auto *frame = qobject_cast<const QFrame *>(widget);
    return frame != nullptr && frame->metaObject() == &QFrame::staticMetaObject &&
           frame->frameShadow() == QFrame::Sunken;
}

// Drawn on the parent's surface in the original: pictures, labels, bevels and speed buttons.
bool IsGraphic(const QWidget *widget)
{
    return qobject_cast<const QLabel *>(widget) != nullptr || IsBevel(widget) ||
           qobject_cast<const QToolButton *>(widget) != nullptr;
}

// How far apart two colours are, in the channel where they differ most.
int Distance(const QColor &a, const QColor &b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

#ifndef Q_OS_WIN
// The heaviest weight of the installed faces that stand in for a family.
int HeaviestSubstitute(const QString &family)
{
    int heaviest = 0;
    for (const QString &substitute : QFont::substitutes(family)) {
        for (const QString &style : QFontDatabase::styles(substitute))
            heaviest = std::max(heaviest, QFontDatabase::weight(substitute, style));
    }
    return heaviest;
}
#endif

QImage Picture(const QString &name)
{
    QImage image(QStringLiteral(":/pictures/") + name);
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

class FormLayoutTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;

    template <class T = QWidget> T *control(const QString &name) const
    {
        return FormControl<T>(*form, name);
    }

private slots:
    void initTestCase() { furnelle::InstallFontSubstitutes(); }
    void init() { form = std::make_unique<TForm1>(); }
    void cleanup() { form.reset(); }

    void startState()
    {
        QCOMPARE(form->objectName(), QStringLiteral("Form1"));
        QCOMPARE(form->windowTitle(), QStringLiteral("Furnelle"));
        QCOMPARE(form->pos(), QPoint(470, 201));
        QCOMPARE(form->size(), QSize(394, 625));

        const QList<QRadioButton *> radios = form->findChildren<QRadioButton *>();
        QCOMPARE(radios.size(), 4);
        for (const QRadioButton *radio : radios)
            QCOMPARE(radio->isChecked(), radio->objectName() == QStringLiteral("P0"));
        QVERIFY(!control("V2")->isEnabled());
        QVERIFY(control("V1")->isEnabled());
        for (const char *box : {"bo1", "bo2", "bo3", "bo4"})
            QCOMPARE(control<QLineEdit>(box)->text(), QStringLiteral("0"));
        QCOMPARE(control<QLineEdit>("Edit1")->text(), QString());
        QCOMPARE(control<QLineEdit>("Edit6")->text(), QString());
        QVERIFY(control<QListWidget>("ListBox1")->selectedItems().isEmpty());
        QVERIFY(!control("Label4")->isEnabled());
        QVERIFY(!control<QLabel>("Label4")->text().isEmpty());
    }

    void controls_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");

        const auto row = [](const char *name, const char *className, const char *parent, int x,
                            int y, int width, int height, const QString &text = QString()) {
            QTest::newRow(name) << QString::fromLatin1(className) << QString::fromLatin1(parent)
                                << QRect(x, y, width, height) << text;
        };
        // clang-format off
        row("Image3", "QLabel", "Form1", 0, 0, 394, 625);
        row("Image1", "QLabel", "Form1", 8, 472, 377, 111);
        row("Image2", "QLabel", "Form1", 8, 425, 375, 16);
        row("Label4", "QLabel", "Form1", 96, 592, 197, 23, QStringLiteral("Furnelle"));
        row("Image4", "QLabel", "Form1", 8, 457, 376, 16);
        row("Ime", "QFrame", "Form1", 8, 192, 377, 97);
        row("Label2", "QLabel", "Ime", 8, 8, 103, 16, QStringLiteral(">>Rabbits Name<<"));
        row("Bevel2", "QFrame", "Ime", 13, 61, 287, 24);
        row("Bevel7", "QFrame", "Ime", 8, 8, 361, 81);
        row("Button3", "QPushButton", "Ime", 16, 64, 281, 17, QStringLiteral("Save my Rabbits Name"));
        row("Edit1", "QLineEdit", "Ime", 16, 32, 281, 21);
        row("Zec", "QFrame", "Form1", 8, 64, 377, 121);
        row("Label1", "QLabel", "Zec", 8, 8, 123, 16, QStringLiteral(">>Rabbits Fur Color<<"));
        row("Bevel1", "QFrame", "Zec", 8, 79, 275, 25);
        row("Bevel5", "QFrame", "Zec", 8, 8, 361, 105);
        row("Button2", "QPushButton", "Zec", 12, 83, 269, 17, QStringLiteral(" Save my Rabbits Fur"));
        row("bo1", "QLineEdit", "Zec", 16, 28, 57, 21, QStringLiteral("0"));
        row("bo2", "QLineEdit", "Zec", 216, 28, 65, 21, QStringLiteral("0"));
        row("bo3", "QLineEdit", "Zec", 80, 28, 57, 21, QStringLiteral("0"));
        row("bo4", "QLineEdit", "Zec", 144, 28, 65, 21, QStringLiteral("0"));
        row("Edit2", "QLineEdit", "Zec", 16, 53, 57, 21, QStringLiteral("Body Fur"));
        row("Edit3", "QLineEdit", "Zec", 80, 53, 59, 21, QStringLiteral("Headband"));
        row("Edit4", "QLineEdit", "Zec", 144, 53, 64, 21, QStringLiteral("Blaster"));
        row("Edit5", "QLineEdit", "Zec", 216, 53, 65, 21, QStringLiteral("Armsling"));
        row("Server", "QFrame", "Form1", 8, 296, 377, 97);
        row("Label3", "QLabel", "Server", 8, 8, 98, 16, QStringLiteral(">>Server Name<<"));
        row("Bevel3", "QFrame", "Server", 13, 61, 287, 23);
        row("Bevel8", "QFrame", "Server", 2, 8, 369, 83);
        row("Edit6", "QLineEdit", "Server", 16, 35, 281, 21);
        row("Button1", "QPushButton", "Server", 16, 64, 281, 17, QStringLiteral("Save my Server Name"));
        row("ListBox1", "QListWidget", "Form1", 8, 400, 377, 49);
        row("Panel1", "QFrame", "Form1", 10, 8, 372, 51);
        row("Bevel4", "QFrame", "Panel1", 156, 5, 205, 42);
        row("Bevel6", "QFrame", "Panel1", 8, 4, 145, 43);
        row("V2", "QToolButton", "Panel1", 160, 8, 192, 17, QStringLiteral("1.24 [TSF]"));
        row("V1", "QToolButton", "Panel1", 160, 24, 192, 17, QStringLiteral("1.23"));
        row("P0", "QRadioButton", "Panel1", 16, 8, 113, 17, QStringLiteral("Player0"));
        row("P1", "QRadioButton", "Panel1", 16, 24, 113, 17, QStringLiteral("Player1"));
        row("P2", "QRadioButton", "Panel1", 80, 8, 65, 17, QStringLiteral("Player2"));
        row("P3", "QRadioButton", "Panel1", 80, 24, 57, 17, QStringLiteral("Player3"));
        // clang-format on
    }

    void controls()
    {
        QFETCH(QString, className);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);

        const QWidget *widget = control(QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        QCOMPARE(widget->geometry(), geometry);
        QCOMPARE(TextOf(widget), text);
    }

    void everyControlIsListed()
    {
        // 40 controls: the table above is all there is, apart from the list's own parts.
        int controls = 0;
        for (const QWidget *widget : form->findChildren<QWidget *>()) {
            if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(u"qt_"))
                ++controls;
        }
        QCOMPARE(controls, 40);
    }

    void frames_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<int>("shadow");
        for (const char *panel : {"Ime", "Zec", "Server", "Panel1"})
            QTest::newRow(panel) << int(QFrame::Panel) << int(QFrame::Raised);
        for (const char *bevel :
             {"Bevel1", "Bevel2", "Bevel3", "Bevel4", "Bevel5", "Bevel6", "Bevel7", "Bevel8"})
            QTest::newRow(bevel) << int(QFrame::Panel) << int(QFrame::Sunken);
    }

    void frames()
    {
        QFETCH(int, shape);
        QFETCH(int, shadow);
        const auto *frame = control<QFrame>(QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(int(frame->frameShape()), shape);
        QCOMPARE(int(frame->frameShadow()), shadow);
        if (shadow != QFrame::Sunken)
            return;

        // A bevel is one line, shadow at the top and left, highlight at the bottom and right,
        // with the panel showing right inside it. Read at the middle of each edge, where no
        // control covers it.
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QWidget *panel = frame->parentWidget();
        const QImage drawn = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect edges = frame->geometry();
        const QPoint middle = edges.center();
        const QPalette &palette = frame->palette();
        const QColor inside = panel->palette().color(QPalette::Button);
        const struct {
            QPoint edge;
            QPoint inwards;
            QColor colour;
        } lines[] = {
            {{middle.x(), edges.top()}, {0, 1}, palette.color(QPalette::Dark)},
            {{edges.left(), middle.y()}, {1, 0}, palette.color(QPalette::Dark)},
            {{middle.x(), edges.bottom()}, {0, -1}, palette.color(QPalette::Light)},
            {{edges.right(), middle.y()}, {-1, 0}, palette.color(QPalette::Light)},
        };
        for (const auto &[edge, inwards, colour] : lines) {
            QCOMPARE(drawn.pixel(edge), colour.rgb());
            QCOMPARE(drawn.pixel(edge + inwards), inside.rgb());
        }
    }

    void fonts_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("weight");

        const auto rows = [](std::initializer_list<const char *> names, const char *family,
                             int pixels, QFont::Weight weight) {
            for (const char *name : names)
                QTest::newRow(name) << QString::fromLatin1(family) << pixels << int(weight);
        };
        rows({"Ime", "Zec", "Server", "Panel1", "Edit1", "Edit6", "bo1", "bo2", "bo3", "bo4"},
             "MS Sans Serif", 11, QFont::Normal);
        rows({"Label1", "Label2", "Label3", "Button2"}, "Comic Sans MS", 11, QFont::Bold);
        rows({"Button1", "Button3", "V1", "V2", "P0", "P1", "P2", "P3"}, "Comic Sans MS", 11,
             QFont::Bold);
        rows({"Edit2", "Edit3", "Edit4", "Edit5"}, "MS Sans Serif", 5, QFont::Normal);
        rows({"ListBox1"}, "Comic Sans MS", 9, QFont::Bold);
        // The face is black whether or not bold is asked for.
        rows({"Label4"}, "Arial Black", 16, QFont::Black);
    }

    void fonts()
    {
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QFETCH(int, weight);

        QWidget *widget = control(QString::fromLatin1(QTest::currentDataTag()));
        widget->ensurePolished();
        const QFont font = widget->font();
        QCOMPARE(font.family(), family);
        QCOMPARE(font.pixelSize(), pixelSize);
        QCOMPARE(font.weight(), weight);
        // What is drawn is a look-alike that this machine has, at the size asked for.
        const QFontInfo drawn(font);
        QVERIFY2(QFont::substitutes(family).contains(drawn.family(), Qt::CaseInsensitive),
                 qPrintable(drawn.family()));
        QCOMPARE(drawn.pixelSize(), pixelSize);
        // A black face is drawn as heavy as the look-alikes installed go.
        if (weight == QFont::Black) {
#ifdef Q_OS_WIN
            // Windows lists a family's faces only up to bold, the heavier ones as families of
            // their own ("Inter Black"), and draws the family with its black face when asked.
            QCOMPARE(drawn.weight(), weight);
#else
            QCOMPARE(drawn.weight(), HeaviestSubstitute(family));
#endif
        }
    }

    void colours_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");

        const QPalette palette = QApplication::palette();
        const QColor button = palette.color(QPalette::Button);
        const furnelle::WindowColours colours =
            furnelle::ColoursFor(furnelle::CurrentSystemColours());
        QTest::newRow("Label1") << button << colours.heading;
        QTest::newRow("Label2") << button << colours.heading;
        QTest::newRow("Label3") << button << colours.heading;
        for (const char *caption : {"Edit2", "Edit3", "Edit4", "Edit5"})
            QTest::newRow(caption) << colours.captionBox << colours.captionText;
        QTest::newRow("ListBox1") << colours.helpBox << colours.helpText;
    }

    // The background is read from the pixels drawn.
    void colours()
    {
        QFETCH(QColor, background);
        QFETCH(QColor, text);

        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QWidget *widget = control(QString::fromLatin1(QTest::currentDataTag()));
        const QImage drawn = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Inside the frame, left of the text: the background.
        int right = drawn.width();
        if (const auto *list = qobject_cast<const QListWidget *>(widget))
            right = list->viewport()->geometry().right();
        QCOMPARE(drawn.pixelColor(right - 4, drawn.height() / 2), background);
        // The caption boxes' text is too small to keep its colour when smoothed; read it from
        // what the text is drawn with.
        QCOMPARE(widget->palette().color(QPalette::Text), text);
        QCOMPARE(widget->palette().color(QPalette::WindowText), text);
    }

    // The help list's white text stays white where it reads on the system's hot-tracking colour,
    // and turns to the one of black and white that reads where it does not.
    void readableOn_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("shown");
        QTest::addColumn<double>("contrast");
        // Windows 10 and 11's; classic Windows'; Wine's grey; High Contrast Black's yellow; a
        // light blue; the greys either side of 4.5:1.
        QTest::newRow("#0066cc") << QColor(0x00, 0x66, 0xcc) << QColor(Qt::white) << 5.57;
        QTest::newRow("#000080") << QColor(0x00, 0x00, 0x80) << QColor(Qt::white) << 16.01;
        QTest::newRow("#e0e0e0") << QColor(224, 224, 224) << QColor(Qt::black) << 1.32;
        QTest::newRow("#ffff00") << QColor(Qt::yellow) << QColor(Qt::black) << 1.07;
        QTest::newRow("#3399ff") << QColor(0x33, 0x99, 0xff) << QColor(Qt::black) << 2.94;
        QTest::newRow("#767676") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
        QTest::newRow("#777777") << QColor(0x77, 0x77, 0x77) << QColor(Qt::black) << 4.48;
    }

    void readableOn()
    {
        QFETCH(QColor, background);
        QFETCH(QColor, shown);
        QFETCH(double, contrast);
        const QColor white(Qt::white);
        // The contrast of white text on it, to two places.
        QCOMPARE(qRound(furnelle::ContrastRatio(background, white) * 100), qRound(contrast * 100));
        QCOMPARE(furnelle::ContrastRatio(white, background),
                 furnelle::ContrastRatio(background, white));
        QCOMPARE(furnelle::ReadableOn(background, white), shown);
        QVERIFY(furnelle::ContrastRatio(background, shown) >= 4.5);
    }

    // Every text of the window reads, at 4.5:1, in each of Windows' contrast themes, and those
    // are drawn in the system's own pairs; in the usual schemes the layout's colours stay, the
    // red only shaded enough to read. The themes' colours are those Settings shows for them.
    void coloursInEachScheme_data()
    {
        QTest::addColumn<furnelle::SystemColours>("system");
        QTest::addColumn<bool>("contrastTheme");
        // window, text, button face, button text, menu text, hot-tracking, high contrast on.
        const auto rgb = [](int r, int g, int b) {
            return QColor(r, g, b);
        };
        const auto theme = [&](const char *name, QColor window, QColor text, QColor face,
                               QColor buttonText, QColor hotLight, bool switchedOn,
                               bool contrastTheme) {
            QTest::newRow(name) << furnelle::SystemColours{window, text,     face,      buttonText,
                                                           text,   hotLight, switchedOn}
                                << contrastTheme;
        };
        theme("Aquatic", rgb(32, 32, 32), rgb(255, 255, 255), rgb(32, 32, 32), rgb(255, 255, 255),
              rgb(117, 233, 252), true, true);
        theme("Desert", rgb(255, 250, 239), rgb(61, 61, 61), rgb(255, 250, 239), rgb(32, 32, 32),
              rgb(28, 94, 117), true, true);
        theme("Dusk", rgb(45, 50, 54), rgb(255, 255, 255), rgb(45, 50, 54), rgb(182, 246, 240),
              rgb(112, 235, 222), true, true);
        theme("Night sky", rgb(0, 0, 0), rgb(255, 255, 255), rgb(0, 0, 0), rgb(255, 238, 50),
              rgb(128, 128, 255), true, true);
        theme("High Contrast Black", rgb(0, 0, 0), rgb(255, 255, 255), rgb(0, 0, 0),
              rgb(255, 255, 255), rgb(255, 255, 0), true, true);
        theme("High Contrast White", rgb(255, 255, 255), rgb(0, 0, 0), rgb(255, 255, 255),
              rgb(0, 0, 0), rgb(0, 0, 159), true, true);
        // Wine, which has no high-contrast switch, with a dark theme's colours set by hand.
        theme("Night sky under Wine", rgb(0, 0, 0), rgb(255, 255, 255), rgb(0, 0, 0),
              rgb(255, 238, 50), rgb(128, 128, 255), false, true);
        theme("Windows 10 and 11", rgb(255, 255, 255), rgb(0, 0, 0), rgb(240, 240, 240),
              rgb(0, 0, 0), rgb(0, 102, 204), false, false);
        theme("Wine", rgb(255, 255, 255), rgb(0, 0, 0), rgb(240, 240, 240), rgb(0, 0, 0),
              rgb(224, 224, 224), false, false);
        theme("classic Windows", rgb(255, 255, 255), rgb(0, 0, 0), rgb(212, 208, 200), rgb(0, 0, 0),
              rgb(0, 0, 128), false, false);
    }

    void coloursInEachScheme()
    {
        QFETCH(furnelle::SystemColours, system);
        QFETCH(bool, contrastTheme);
        const furnelle::WindowColours colours = furnelle::ColoursFor(system);
        QCOMPARE(colours.systemPairs, contrastTheme);
        const struct {
            const char *what;
            QColor text;
            QColor background;
        } pairs[] = {
            {"headings", colours.heading, system.buttonFace},
            {"captions", colours.captionText, colours.captionBox},
            {"help", colours.helpText, colours.helpBox},
        };
        for (const auto &[what, text, background] : pairs) {
            const double ratio = furnelle::ContrastRatio(text, background);
            QVERIFY2(ratio >= 4.5,
                     qPrintable(QStringLiteral("%1: %2 on %3, %4:1")
                                    .arg(QString::fromLatin1(what), text.name(), background.name())
                                    .arg(ratio, 0, 'f', 2)));
        }
        QCOMPARE(colours.captionBox, system.menuText);
        QCOMPARE(colours.helpBox, system.hotLight);
        // The headings stay red: pure red where it reads, else a darker or lighter red.
        QCOMPARE(colours.heading.green(), colours.heading.blue());
        QVERIFY(colours.heading.red() - colours.heading.green() >= 128);
        if (furnelle::ContrastRatio(QColor(Qt::red), system.buttonFace) >= 4.5)
            QCOMPARE(colours.heading, QColor(Qt::red));
    }

    // The window's client size on a screen: the layout's own where the whole frame fits, else
    // as much as fits with room for the scroll bars then needed. In Wine's frame (a 23 pixel
    // title bar, no borders) and Windows 10's (8 pixel borders), with 17 pixel scroll bars.
    void clientSizeOnScreen_data()
    {
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("client");
        const QMargins wine(0, 23, 0, 0);
        const QMargins windows(8, 31, 8, 8);
        QTest::newRow("fits") << wine << QSize(1366, 768) << QSize(394, 625);
        QTest::newRow("just fits") << windows << QSize(1366, 664) << QSize(394, 625);
        QTest::newRow("a pixel too low") << windows << QSize(1366, 663) << QSize(411, 624);
        QTest::newRow("800x600") << wine << QSize(800, 600) << QSize(411, 577);
        QTest::newRow("too narrow") << wine << QSize(300, 900) << QSize(300, 642);
        QTest::newRow("too narrow, then too low") << wine << QSize(300, 660) << QSize(300, 637);
        QTest::newRow("both") << windows << QSize(300, 400) << QSize(284, 361);
    }

    void clientSizeOnScreen()
    {
        QFETCH(QMargins, frame);
        QFETCH(QSize, available);
        QFETCH(QSize, client);
        QCOMPARE(furnelle::ClientSizeOnScreen(QSize(394, 625), frame, available, 17), client);
    }

    // The frame where it fits, else moved just far enough up and left, else to the top left.
    void fitOnScreen_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("place");
        const QRect window(470, 201, 402, 659);
        QTest::newRow("fits") << window << QRect(0, 0, 1024, 900) << QPoint(470, 201);
        QTest::newRow("too low") << window << QRect(0, 0, 1366, 768) << QPoint(470, 109);
        QTest::newRow("a task bar above") << window << QRect(0, 40, 1366, 728) << QPoint(470, 109);
        QTest::newRow("too low and wide") << window << QRect(0, 0, 800, 700) << QPoint(398, 41);
        QTest::newRow("larger") << window << QRect(0, 0, 400, 600) << QPoint(0, 0);
    }

    void fitOnScreen()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, available);
        QFETCH(QPoint, place);
        QCOMPARE(furnelle::FitOnScreen(frame, available), place);
    }

    // Each caption box shows its whole word, in whatever face this machine draws the caption
    // font with: the text drawn is as wide as the word, not cut where the box ends.
    void captionsShowTheirWholeWord_data()
    {
        QTest::addColumn<QString>("word");
        QTest::newRow("Edit2") << QStringLiteral("Body Fur");
        QTest::newRow("Edit3") << QStringLiteral("Headband");
        QTest::newRow("Edit4") << QStringLiteral("Blaster");
        QTest::newRow("Edit5") << QStringLiteral("Armsling");
    }

    void captionsShowTheirWholeWord()
    {
        QFETCH(QString, word);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto *caption = control<QLineEdit>(QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(caption->text(), word);
        const QImage drawn = caption->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // White on the menu text colour: the columns inside the frame that hold a light pixel.
        const int frame = 2;
        int first = -1;
        int last = -1;
        for (int x = frame; x < drawn.width() - frame; ++x) {
            for (int y = frame; y < drawn.height() - frame; ++y) {
                if (qGray(drawn.pixel(x, y)) > 40) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
            }
        }
        QVERIFY2(first >= 0, "no text drawn");
        const int advance = caption->fontMetrics().horizontalAdvance(word);
        QVERIFY2(last - first + 1 >= advance - 2,
                 qPrintable(QStringLiteral("%1 of %2 pixels shown, from %3")
                                .arg(last - first + 1)
                                .arg(advance)
                                .arg(first)));
    }

    void helpList()
    {
        const QStringList expected{
            QStringLiteral("READ THIS IF U WANT KNOW HOW TO USE..."),
            QStringLiteral("FOR NAME COLOR:"),
            QStringLiteral("Put a \"|\" sign in front of a character to change its color in the "),
            QStringLiteral("game!"),
            QStringLiteral("EXAMPLE: KEL||VOR ||ZU"),
            QString(41, u' '),
            QStringLiteral("FOR FUR COLORS:"),
            QStringLiteral("You can see colors at the bottom.It only works with levels using "),
            QStringLiteral("the NORMAL palette! Available colors are all numbers between 0 "),
            QStringLiteral("and 256. "),
            QStringLiteral("Only the first 95 colors are static, colors 95-256 are changing "),
            QStringLiteral("in the game "),
            QStringLiteral("from tileset to tileset!"),
            QStringLiteral("The Random furs include static AND changing furs at the "),
            QStringLiteral("moment!"),
        };
        auto *list = control<QListWidget>("ListBox1");
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        QCOMPARE(items, expected);

        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(list->visualItemRect(list->item(0)).height(), 13);
        QCOMPARE(list->currentRow(), -1);

        // It scrolls, and neither a double click nor F2 opens an editor on an item.
        list->scrollToBottom();
        QVERIFY(list->verticalScrollBar()->value() > 0);
        QListWidgetItem *last = list->item(list->count() - 1);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                           list->visualItemRect(last).center());
        QTest::keyClick(list, Qt::Key_F2);
        QTest::keyClicks(list, QStringLiteral("x"));
        QVERIFY(!list->isPersistentEditorOpen(last));
        QCOMPARE(last->text(), QStringLiteral("moment!"));
        QCOMPARE(list->findChildren<QLineEdit *>().size(), 0);
    }

    // A clicked item of the help list stands out from the list in the selection colour.
    void helpListSelectionShows()
    {
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        auto *list = control<QListWidget>("ListBox1");
        const QRect item = list->visualItemRect(list->item(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        QCOMPARE(list->currentRow(), 1);

        const QImage drawn =
            list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint besideTheText(item.right() - 4, item.center().y());
        const QColor selected = list->palette().color(QPalette::Highlight);
        const QColor shown = drawn.pixelColor(besideTheText);
#ifdef Q_OS_WIN
        // The Windows Vista style draws the selection in the theme's colours of Explorer's lists.
        QVERIFY2(Distance(shown, furnelle::CurrentSystemColours().hotLight) > 32,
                 qPrintable(shown.name()));
#else
        // The style shades the selection a little.
        QVERIFY2(Distance(shown, selected) <= 4, qPrintable(shown.name()));
#endif
        QCOMPARE(drawn.pixelColor(besideTheText + QPoint(0, item.height())),
                 furnelle::CurrentSystemColours().hotLight);
        QVERIFY(Distance(selected, furnelle::CurrentSystemColours().hotLight) > 32);
    }

    // Each file is what the original picture class decoded: a baseline JFIF JPEG.
    void picturesAreBaselineJfif_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("background.jpg") << QSize(500, 842);
        QTest::newRow("colour-chart.jpg") << QSize(376, 110);
        QTest::newRow("name-colours.jpg") << QSize(397, 16);
    }

    void picturesAreBaselineJfif()
    {
        QFETCH(QSize, size);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        QFile file(QStringLiteral(":/pictures/") + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xff\xd8\xff\xe0"));
        QCOMPARE(bytes.mid(6, 5), QByteArray("JFIF\0", 5));
        // Walk the markers up to the frame header: it must be SOF0, baseline DCT.
        qsizetype at = 2;
        unsigned char frame = 0;
        while (at + 4 <= bytes.size()) {
            QCOMPARE(static_cast<unsigned char>(bytes[at]), 0xff);
            const auto marker = static_cast<unsigned char>(bytes[at + 1]);
            if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
                marker != 0xcc) {
                frame = marker;
                break;
            }
            const int length = (static_cast<unsigned char>(bytes[at + 2]) << 8) |
                               static_cast<unsigned char>(bytes[at + 3]);
            at += 2 + length;
        }
        QCOMPARE(frame, static_cast<unsigned char>(0xc0));
        QCOMPARE(QImage::fromData(bytes, "JPEG").size(), size);
    }

    // The background and the chart are shown at their own size from their top-left corner.
    void picturesShownUnstretched()
    {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const QImage window = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage background = Picture(QStringLiteral("background.jpg"));
        for (const QPoint &p : {QPoint(1, 1), QPoint(393, 300), QPoint(392, 624)})
            QCOMPARE(window.pixel(p), background.pixel(p));
        const QImage chart = Picture(QStringLiteral("colour-chart.jpg"));
        for (const QPoint &p : {QPoint(5, 20), QPoint(200, 60), QPoint(375, 109)})
            QCOMPARE(window.pixel(p + QPoint(8, 472)), chart.pixel(p));
    }

    void stripsStretched_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("Image2") << 375;
        QTest::newRow("Image4") << 376;
    }

    void stripsStretched()
    {
        QFETCH(int, width);
        auto *strip = control<QLabel>(QString::fromLatin1(QTest::currentDataTag()));
        const QImage shown = strip->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), QSize(width, 16));
        const QImage expected =
            Picture(QStringLiteral("name-colours.jpg"))
                .scaled(width, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Both scaled from the same picture; allow for the scaler's rounding.
        int worst = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < width; ++x) {
                const QRgb a = shown.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        }
        QVERIFY2(worst < 48, qPrintable(QString::number(worst)));
    }

    // Pictures, labels, bevels and speed buttons lie beneath every windowed control of their
    // parent and never take the focus.
    void stacking()
    {
        QWidgetList parents = form->findChildren<QWidget *>();
        parents.append(form.get());
        for (QWidget *parent : std::as_const(parents)) {
            bool windowedSeen = false;
            for (QObject *child : parent->children()) {
                auto *widget = qobject_cast<QWidget *>(child);
                if (widget == nullptr || widget->objectName().isEmpty() ||
                    widget->objectName().startsWith(u"qt_"))
                    continue;
                if (IsGraphic(widget)) {
                    QVERIFY2(!windowedSeen, qPrintable(widget->objectName() + " lies too high"));
                    QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
                } else {
                    windowedSeen = true;
                }
            }
        }

        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Image2 is wholly hidden by the help list.
        const QRect image2 = control("Image2")->geometry();
        QWidget *list = control("ListBox1");
        for (const QPoint &p : {image2.topLeft(), image2.center(), image2.bottomRight()}) {
            QWidget *shown = form->childAt(p);
            QVERIFY(shown == list || list->isAncestorOf(shown));
        }
        // Image4 covers the top row of the chart.
        QCOMPARE(form->childAt(100, 472), control("Image4"));
        QCOMPARE(form->childAt(100, 473), control("Image1"));
    }

    void focusWhenShown()
    {
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCOMPARE(QApplication::focusWidget(), control("Panel1"));
    }

    void tabOrder()
    {
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        control("Button3")->setFocus();
        QStringList visited{QStringLiteral("Button3")};
        for (int i = 0; i < 15; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        // The fur boxes go by name, so from bo1 the next stop is bo2, the rightmost box. The
        // player buttons are one stop, the checked one, and then the chain starts again.
        QCOMPARE(visited, QStringLiteral("Button3 Edit1 Button2 bo1 bo2 bo3 bo4 Edit2 Edit3 Edit4 "
                                         "Edit5 Edit6 Button1 ListBox1 P0 Button3")
                              .split(u' '));
    }

    // A screen reader names each box a player types into after the caption or heading that
    // the window shows for it.
    void accessibleNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shownBy");
        QTest::newRow("bo1") << QStringLiteral("Body Fur") << QStringLiteral("Edit2");
        QTest::newRow("bo2") << QStringLiteral("Armsling") << QStringLiteral("Edit5");
        QTest::newRow("bo3") << QStringLiteral("Headband") << QStringLiteral("Edit3");
        QTest::newRow("bo4") << QStringLiteral("Blaster") << QStringLiteral("Edit4");
        QTest::newRow("Edit1") << QStringLiteral("Rabbits Name") << QStringLiteral("Label2");
        QTest::newRow("Edit6") << QStringLiteral("Server Name") << QStringLiteral("Label3");
    }

    void accessibleNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, shownBy);

        QWidget *box = control(QString::fromLatin1(QTest::currentDataTag()));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box);
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QCOMPARE(accessible->text(QAccessible::Name), name);

        // The name is what the player sees for that box: the caption box right under a fur box,
        // or the heading of the area.
        const QWidget *shown = control(shownBy);
        QVERIFY(TextOf(shown).contains(name));
        QCOMPARE(shown->parentWidget(), box->parentWidget());
        if (shownBy.startsWith(u"Edit")) {
            QCOMPARE(shown->x(), box->x());
            QCOMPARE(shown->y(), box->geometry().bottom() + 5);
        }
    }

    void captionBoxesAreOrdinaryEditBoxes()
    {
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        auto *caption = control<QLineEdit>("Edit2");
        caption->setFocus();
        caption->end(false);
        QTest::keyClicks(caption, QStringLiteral("!"));
        QCOMPARE(caption->text(), QStringLiteral("Body Fur!"));
        QCOMPARE(control<QLineEdit>("bo1")->text(), QStringLiteral("0"));
        QCOMPARE(control<QLineEdit>("Edit3")->text(), QStringLiteral("Headband"));
    }
};

QTEST_MAIN(FormLayoutTest)
#include "form_layout_test.moc"
