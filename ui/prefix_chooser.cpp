/*
 * Runs a modal dialog that turns a failed prefix search into one path or none. The constructor
 * fills the list from the error's candidates and arranges the controls in one of two ways,
 * depending on whether there are any. After that, either the list or the folder picker sets
 * chosen_ and only then accepts, and ChoosePrefix reads it back once exec() reports acceptance.
 */
#include "prefix_chooser.h"

#include "ui_prefix_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace furnelle {

namespace {

} // namespace

PrefixChooser::PrefixChooser(const profile::PrefixChoiceError &unclear, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::PrefixChooser>())
{
    ui->setupUi(this);
    const std::vector<profile::PrefixCandidate> &candidates = unclear.Candidates();
    // Each candidate adds one row and one entry of paths_, in the same order. TakeTheCurrent uses
    // the row number as the index, so sorting or removing rows alone would save into the wrong
    // prefix.
    for (const profile::PrefixCandidate &candidate : candidates) {
        const QString path = QFileInfo(candidate.path).filePath();
        auto *item = new QListWidgetItem(
            tr("%1 \u2014 %2").arg(QString::fromStdString(candidate.launcher), path), ui->Prefixes);
        item->setToolTip(path);
        // Kept as found, byte for byte, whatever the text shows of a name.
        paths_.push_back(candidate.path);
    }
    QPushButton *save = ui->Buttons->button(QDialogButtonBox::Save);
    if (candidates.empty()) {
        ui->Question->setText(tr("No Wine prefix that holds the game was found. Choose the "
                                 "folder of the prefix the game runs in, the one that holds its "
                                 "user.reg, to save into it this time."));
        ui->Details->setText(QString::fromUtf8(unclear.what()));
        ui->Prefixes->hide();
        // With no rows there is nothing for Save to take, so the folder button becomes the default
        // that Enter presses.
        save->hide();
        ui->OtherFolder->setText(tr("Choose the prefix &folder…"));
        ui->OtherFolder->setDefault(true);
        ui->OtherFolder->setFocus();
        // Only as tall as the question and the buttons, without the list.
        resize(width(), heightForWidth(width()));
    } else {
        ui->Question->setText(tr("The game is in more than one Wine prefix. Which one should "
                                 "this save go into? The newest comes first."));
        ui->Details->hide();
        // The first candidate starts out current, so Save works without a click in the list.
        ui->Prefixes->setCurrentRow(0);
        ui->Prefixes->setFocus();
        save->setDefault(true);
    }

    connect(ui->Buttons, &QDialogButtonBox::accepted, this, &PrefixChooser::TakeTheCurrent);
    connect(ui->Prefixes, &QListWidget::itemActivated, this, &PrefixChooser::TakeTheCurrent);
    connect(ui->OtherFolder, &QPushButton::clicked, this, &PrefixChooser::PickFolder);
}

PrefixChooser::~PrefixChooser() = default;

void PrefixChooser::TakeTheCurrent()
{
    const int row = ui->Prefixes->currentRow();
    // currentRow() is -1 while no row is current; the dialog then stays open with nothing chosen.
    if (row < 0 || static_cast<std::size_t>(row) >= paths_.size())
        return;
    chosen_ = paths_[static_cast<std::size_t>(row)];
    accept();
}

void PrefixChooser::PickFolder()
{
    QFileDialog picker(this, tr("The Wine prefix folder"), QDir::homePath());
    picker.setFileMode(QFileDialog::Directory);
    picker.setOption(QFileDialog::ShowDirsOnly);
    // Most prefixes are in hidden folders: ~/.wine, ~/.local/share/...
    picker.setFilter(picker.filter() | QDir::Hidden);
    // Ends with a folder that holds user.reg, or when the picker is cancelled, which leads back to
    // the chooser, still open and with chosen_ as it was. A refused folder brings the picker up
    // again.
    while (picker.exec() == QDialog::Accepted && !picker.selectedFiles().isEmpty()) {
        const QString folder = picker.selectedFiles().constFirst();
        if (QFileInfo(QDir(folder).filePath(QStringLiteral("user.reg"))).isFile()) {
            // Made absolute, so the path does not depend on the working directory at the time of
            // the save.
            chosen_ = QFileInfo(folder).filesystemAbsoluteFilePath();
            accept();
            return;
        }
        QMessageBox refusal(QMessageBox::Warning, windowTitle(),
                            tr("%1 is not a Wine prefix: it holds no user.reg. Choose the "
                               "prefix's own folder, the one that holds user.reg and drive_c.")
                                .arg(QDir::toNativeSeparators(folder)),
                            QMessageBox::Ok, this);
        refusal.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        refusal.exec();
    }
}

std::optional<std::filesystem::path> ChoosePrefix(QWidget *parent,
                                                  const profile::PrefixChoiceError &unclear)
{
    PrefixChooser chooser(unclear, parent);
    if (chooser.exec() != QDialog::Accepted)
        return std::nullopt;
    // Chosen() refers into the local dialog, so the returned optional takes its own copy before
    // the dialog is destroyed.
    return chooser.Chosen();
}

} // namespace furnelle
