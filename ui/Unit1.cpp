// uic names the parameter of setupUi() after the form, Form1: read it before the global of that
// name is declared, so that the one does not shadow the other.
#include "ui_Unit1.h"

#include "Unit1.h"

#include "fit_on_screen.h"
#include "guarded.h"
#include "prefix_choice.h"
#include "readable_colour.h"
#include "save_commands.h"
#include "system_colours.h"

#include <QApplication>
#include <QPoint>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>
#include <array>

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
    ui->setupUi(this);
    move(kStoredPlace);
    // The control that has the focus when the window is first shown.
    ui->Panel1->setFocus();
    KeepTheCheckedPlayerTheTabStop(this, *ui);

    // A style sheet can only name the colours of the palette, which has none for hot-tracking.
    // The help list's white text stays where it reads on that colour; on a light one, such as
    // Wine's grey, it turns black.
    const QColor hotLight = furnelle::HotLightColour();
    const QColor helpText = furnelle::ReadableOn(hotLight, Qt::white);
    QPalette help = ui->ListBox1->palette();
    help.setColor(QPalette::Base, hotLight);
    help.setColor(QPalette::Text, helpText);
    help.setColor(QPalette::WindowText, helpText);
    ui->ListBox1->setPalette(help);

    // A save that cannot tell which prefix the game reads asks the player, and saves again.
    using furnelle::AskingForThePrefix;
    using furnelle::Guarded;
    connect(ui->Button3, &QPushButton::clicked, this,
            Guarded(AskingForThePrefix(this, [this] { Button3Click(ui->Button3); })));
    connect(ui->Button2, &QPushButton::clicked, this,
            Guarded(AskingForThePrefix(this, [this] { Button2Click(ui->Button2); })));
    connect(ui->Button1, &QPushButton::clicked, this,
            Guarded(AskingForThePrefix(this, [this] { Button1Click(ui->Button1); })));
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
    const QRect frame = frameGeometry();
    const QPoint place = furnelle::FitOnScreen(frame, screen()->availableGeometry());
    if (place != frame.topLeft())
        move(place);
}

namespace {

profile::PlayerChecks CheckedPlayers(const Ui::TForm1 &ui)
{
    return {ui.P0->isChecked(), ui.P1->isChecked(), ui.P2->isChecked(), ui.P3->isChecked()};
}

} // namespace

void TForm1::Button3Click(QObject * /*sender*/)
{
    profile::SaveName(CheckedPlayers(*ui), ui->Edit1->text().toStdU16String());
}

void TForm1::Button2Click(QObject * /*sender*/)
{
    profile::SaveFur(CheckedPlayers(*ui),
                     {ui->bo1->text().toStdU16String(), ui->bo2->text().toStdU16String(),
                      ui->bo3->text().toStdU16String(), ui->bo4->text().toStdU16String()});
}

void TForm1::Button1Click(QObject * /*sender*/)
{
    profile::SaveServer(ui->Edit6->text().toStdU16String());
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
