#include "prefix_chooser.h"

#include "errors.h"
#include "folder_picker.h"
#include "ui_prefix_chooser.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace furnelle {

namespace {

// Whether a character of a path shows as itself and as nothing else: not a control, a format
// character (zero-width space, the marks of direction), a space other than the plain one, a
// character that combines with the one before, nor one never assigned.
bool ShowsAsItself(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
        return false;
    case QChar::Separator_Space:
        return c == U' ';
    default:
        return true;
    }
}

} // namespace

QString PrefixChooser::Shown(const std::filesystem::path &path)
{
    const QString text = QFileInfo(path).filePath();
    const QList<uint> characters = text.toUcs4();
    // A space at the end shows nothing either.
    qsizetype plain_end = characters.size();
    while (plain_end > 0 && characters[plain_end - 1] == U' ')
        --plain_end;
    QString shown;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const auto c = static_cast<char32_t>(characters[i]);
        if (i < plain_end && ShowsAsItself(c))
            shown += QString::fromUcs4(&c, 1);
        else
            shown +=
                QStringLiteral("<U+%1>").arg(static_cast<uint>(c), 4, 16, QChar(u'0')).toUpper();
    }
    // Left to right whatever letters it holds, so that a right-to-left name does not turn the
    // path's order around.
    return QChar(0x2066) + shown + QChar(0x2069);
}

PrefixChooser::PrefixChooser(const profile::prefix::Choice &choice, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::PrefixChooser>())
{
    ui->setupUi(this);
    for (const profile::prefix::Candidate &candidate : choice.candidates) {
        const QString path = Shown(candidate.path);
        auto *item = new QListWidgetItem(
            tr("%1 \u2014 %2").arg(QString::fromStdString(candidate.launcher), path), ui->Prefixes);
        item->setToolTip(path);
        // Kept as found, byte for byte, whatever the text shows of a name.
        paths_.push_back(candidate.path);
    }
    ui->Details->setText(QString::fromUtf8(choice.reason));
    QPushButton *save = ui->Buttons->button(QDialogButtonBox::Save);
    if (choice.candidates.empty()) {
        ui->Question->setText(tr("No Wine prefix that holds the game was found. Choose the "
                                 "folder of the prefix the game runs in, the one that holds its "
                                 "user.reg, system.reg and drive_c, to save into it this time."));
        ui->Prefixes->hide();
        save->hide();
        ui->OtherFolder->setText(tr("Choose the prefix &folder…"));
        ui->OtherFolder->setDefault(true);
        ui->OtherFolder->setFocus();
        // Only as tall as the question and the buttons, without the list.
        resize(width(), heightForWidth(width()));
    } else {
        ui->Question->setText(tr("Furnelle cannot tell which Wine prefix the game runs in. Which "
                                 "one should this save go into?"));
        ui->Prefixes->setCurrentRow(0);
        ui->Prefixes->setFocus();
        save->setDefault(true);
    }

    connect(ui->Buttons, &QDialogButtonBox::accepted, this, &PrefixChooser::TakeTheCurrent);
    connect(ui->Prefixes, &QListWidget::itemActivated, this, &PrefixChooser::TakeTheCurrent);
    connect(ui->OtherFolder, &QPushButton::clicked, this, &PrefixChooser::PickFolder);
}

PrefixChooser::~PrefixChooser() = default;

bool PrefixChooser::Take(const std::filesystem::path &prefix)
{
    try {
        chosen_ = profile::prefix::Chosen(prefix);
    } catch (const profile::RegistryError &refused) {
        QMessageBox refusal(QMessageBox::Warning, windowTitle(), QString::fromUtf8(refused.what()),
                            QMessageBox::Ok, this);
        refusal.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        refusal.exec();
        return false;
    }
    accept();
    return true;
}

void PrefixChooser::TakeTheCurrent()
{
    const int row = ui->Prefixes->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= paths_.size())
        return;
    Take(paths_[static_cast<std::size_t>(row)]);
}

void PrefixChooser::PickFolder()
{
    FolderPicker picker(tr("The Wine prefix folder"), QDir::homePath(), this);
    while (picker.exec() == QDialog::Accepted) {
        if (Take(picker.Folder()))
            return;
    }
}

std::optional<profile::Destination> ChoosePrefix(QWidget *parent,
                                                 const profile::prefix::Choice &choice)
{
    PrefixChooser chooser(choice, parent);
    if (chooser.exec() != QDialog::Accepted)
        return std::nullopt;
    return chooser.Chosen();
}

} // namespace furnelle
