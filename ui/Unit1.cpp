// uic names the parameter of setupUi() after the form, Form1: read it before the global of that
// name is declared, so that the one does not shadow the other.
#include "ui_Unit1.h"

#include "Unit1.h"

#include "fit_on_screen.h"
#include "guarded.h"
#include "save_commands.h"
#include "save_destination.h"
#include "system_colours.h"
#include "window_colours.h"

#include <QApplication>
#include <QPoint>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

TForm1 *Form1 = nullptr;

namespace {

// Qt Designer keeps the place of a top-level form but uic applies only its size.
constexpr QPoint kStoredPlace{470, 201};

// A group of radio buttons is one tab stop, its checked button, from either direction. Qt
// instead lets every button take Tab until the group has had the focus, and from then on the
// one that had it last, which a press released beside the button leaves unchecked.
void KeepTheCheckedPlayerTheTabStop(QWidget *form, const Ui::TForm1 &ui)
{
    const std::array players{ui.P0, ui.P1, ui.P2, ui.P3};
    const auto follow = [players] {
        for (QRadioButton *player : players)
            player->setFocusPolicy(player->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    follow();
    for (QRadioButton *player : players)
        QObject::connect(player, &QAbstractButton::toggled, form, follow);
    QObject::connect(qApp, &QApplication::focusChanged, form,
                     [players, follow](QWidget *old, QWidget *) {
                         if (std::ranges::find(players, old) != players.end())
                             follow();
                     });
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TForm1>())
{
    const furnelle::WindowColours colours = furnelle::ColoursFor(furnelle::CurrentSystemColours());
#ifdef Q_OS_WIN
    // The whole program, its error box too, so before any control is made.
    if (colours.systemPairs)
        QApplication::setStyle(QStringLiteral("Windows"));
#endif
    ui->setupUi(this);
    designed_size_ = size();
    move(kStoredPlace);
    // The control that has the focus when the window is first shown.
    ui->Panel1->setFocus();
    KeepTheCheckedPlayerTheTabStop(this, *ui);

    // A style sheet can only name the colours of the palette, which has none for menu text or
    // hot-tracking, so the layout's colours beside those come from the system here.
    QString systemColours =
        QStringLiteral("#Edit2, #Edit3, #Edit4, #Edit5 { color: %1; background: %2; }\n"
                       "#ListBox1 { color: %3; background: %4; }\n")
            .arg(colours.captionText.name(), colours.captionBox.name(), colours.helpText.name(),
                 colours.helpBox.name());
    if (colours.heading != QColor(Qt::red)) {
        systemColours += QStringLiteral("#Label1, #Label2, #Label3, #Button2 { color: %1; }\n")
                             .arg(colours.heading.name());
    }
    setStyleSheet(styleSheet() + u'\n' + systemColours);

    using furnelle::Guarded;
    connect(ui->Button3, &QPushButton::clicked, this,
            Guarded([this] { Button3Click(ui->Button3); }));
    connect(ui->Button2, &QPushButton::clicked, this,
            Guarded([this] { Button2Click(ui->Button2); }));
    connect(ui->Button1, &QPushButton::clicked, this,
            Guarded([this] { Button1Click(ui->Button1); }));
    connect(ui->V2, &QToolButton::clicked, this, Guarded([this] { V2Click(ui->V2); }));
    connect(ui->V1, &QToolButton::clicked, this, Guarded([this] { V1Click(ui->V1); }));
}

TForm1::~TForm1() = default;

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown by the program, not restored by the window system. Windows has given the window its
    // frame by now; an X11 window manager frames it only later, so there the frame is left out.
    if (event->spontaneous())
        return;
    QRect available = screen()->availableGeometry();
    // At a fractional scale Qt rounds the screen to whole pixels of its own, which can be half a
    // pixel more than the screen has.
    const qreal scale = devicePixelRatioF();
    if (scale != std::floor(scale))
        available.adjust(0, 0, -1, -1);
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    // Windows has already cut a window taller than the screen to its height, so start from the
    // size the layout gives.
    const QSize fitted =
        furnelle::ClientSizeOnScreen(designed_size_, margins, available.size(),
                                     style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    if (fitted != designed_size_) {
        ScrollContents();
        resize(fitted);
    }
    const QRect whole = frameGeometry();
    const QPoint place = furnelle::FitOnScreen(whole, available);
    if (place != whole.topLeft())
        move(place);
}

void TForm1::ScrollContents()
{
    if (findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly) != nullptr)
        return;
    // Every control keeps its place in the layout, now within a surface that scrolls; moved
    // within the same window, they keep the focus chain of the layout.
    const QObjectList controls = children();
    QWidget *focus = focusWidget();
    auto *area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    // Not a stop of its own in the layout's tab order.
    area->setFocusPolicy(Qt::NoFocus);
    auto *surface = new QWidget;
    surface->setFixedSize(designed_size_);
    area->setWidget(surface);
    for (QObject *child : controls) {
        auto *control = qobject_cast<QWidget *>(child);
        if (control == nullptr || control->isWindow())
            continue;
        const bool shown = !control->isHidden();
        control->setParent(surface);
        control->setVisible(shown);
    }
    // The whole of a control that takes the focus comes into view, whether Tab or a click sent
    // it there: a scroll area by itself shows only an edit box's cursor and a list's current
    // item, which the help list has none of.
    connect(qApp, &QApplication::focusChanged, area, [area, surface](QWidget *, QWidget *now) {
        if (now == nullptr || !surface->isAncestorOf(now))
            return;
        const QRect shown(now->mapTo(surface, QPoint(0, 0)), now->size());
        area->ensureVisible(shown.center().x(), shown.center().y(), shown.width() / 2 + 1,
                            shown.height() / 2 + 1);
    });
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(area);
    area->show();
    if (focus != nullptr)
        focus->setFocus();
}

namespace {

profile::PlayerChecks CheckedPlayers(const Ui::TForm1 &ui)
{
    return {ui.P0->isChecked(), ui.P1->isChecked(), ui.P2->isChecked(), ui.P3->isChecked()};
}

} // namespace

// Each save first asks where it goes, which may ask the player; nothing is saved when they
// cancel.
void TForm1::Button3Click(QObject * /*sender*/)
{
    if (const auto destination = furnelle::WhereTheSaveGoes(this))
        profile::SaveName(*destination, CheckedPlayers(*ui), ui->Edit1->text().toStdU16String());
}

void TForm1::Button2Click(QObject * /*sender*/)
{
    if (const auto destination = furnelle::WhereTheSaveGoes(this))
        profile::SaveFur(*destination, CheckedPlayers(*ui),
                         {ui->bo1->text().toStdU16String(), ui->bo2->text().toStdU16String(),
                          ui->bo3->text().toStdU16String(), ui->bo4->text().toStdU16String()});
}

void TForm1::Button1Click(QObject * /*sender*/)
{
    if (const auto destination = furnelle::WhereTheSaveGoes(this))
        profile::SaveServer(*destination, ui->Edit6->text().toStdU16String());
}

void TForm1::V2Click(QObject * /*sender*/)
{
    ui->V1->setEnabled(true);
    if (ui->V2->isEnabled())
        ui->V2->setEnabled(false);
}

void TForm1::V1Click(QObject * /*sender*/)
{
    ui->V2->setEnabled(true);
    if (ui->V1->isEnabled())
        ui->V1->setEnabled(false);
}
