// uic names the parameter of setupUi() after the form, Form1: read it before the global of that
// name is declared, so that the one does not shadow the other.
#include "ui_Unit1.h"

#include "Unit1.h"

#include "guarded.h"
#include "save_commands.h"

#include <QPoint>

TForm1 *Form1 = nullptr;

// The pictures are compiled into this static library, whose resource registration the linker
// would otherwise drop. Q_INIT_RESOURCE only works outside any namespace.
static void LoadPictures()
{
    Q_INIT_RESOURCE(pictures);
}

namespace {

// Qt Designer keeps the place of a top-level form but uic applies only its size.
constexpr QPoint kStoredPlace{470, 201};

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TForm1>())
{
    LoadPictures();
    ui->setupUi(this);
    move(kStoredPlace);
    // The control that has the focus when the window is first shown.
    ui->Panel1->setFocus();

    using furnelle::Guarded;
    connect(ui->Button3, &QPushButton::clicked, this, Guarded([this] { Button3Click(); }));
    connect(ui->Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
    connect(ui->Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(ui->V2, &QToolButton::clicked, this, Guarded([this] { V2Click(); }));
    connect(ui->V1, &QToolButton::clicked, this, Guarded([this] { V1Click(); }));
}

TForm1::~TForm1() = default;

namespace {

profile::PlayerChecks CheckedPlayers(const Ui::TForm1 &ui)
{
    return {ui.P0->isChecked(), ui.P1->isChecked(), ui.P2->isChecked(), ui.P3->isChecked()};
}

} // namespace

void TForm1::Button3Click()
{
    profile::SaveName(CheckedPlayers(*ui), ui->Edit1->text().toStdString());
}

void TForm1::Button2Click()
{
    profile::SaveFur(CheckedPlayers(*ui),
                     {ui->bo1->text().toStdString(), ui->bo2->text().toStdString(),
                      ui->bo3->text().toStdString(), ui->bo4->text().toStdString()});
}

void TForm1::Button1Click()
{
    profile::SaveServer(ui->Edit6->text().toStdString());
}

void TForm1::V2Click()
{
    ui->V1->setEnabled(true);
    if (ui->V2->isEnabled())
        ui->V2->setEnabled(false);
}

void TForm1::V1Click()
{
    ui->V2->setEnabled(true);
    if (ui->V1->isEnabled())
        ui->V1->setEnabled(false);
}
