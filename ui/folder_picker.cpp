/*
 * Lets the player name a folder through a text box and a tree that feeds it. Moving the tree's
 * current row overwrites the text, while typing leaves the tree where it is. Folder() reads the
 * text box alone, so whichever was changed last counts.
 */
#include "folder_picker.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>

namespace furnelle {

FolderPicker::FolderPicker(const QString &title, const QString &start, QWidget *parent)
    : QDialog(parent)
    , start_(start)
    , folders_(new QFileSystemModel(this))
    , path_(new QLineEdit(this))
    , tree_(new QTreeView(this))
{
    setWindowTitle(title);
    resize(560, 420);
    // Most prefixes are in hidden folders: ~/.wine, ~/.local/share/...
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    folders_->setReadOnly(true);
    folders_->setRootPath(QDir::rootPath());
    tree_->setModel(folders_);
    // Column 0 holds the folder's name; the model's other columns are hidden.
    for (int column = 1; column < folders_->columnCount(); ++column)
        tree_->hideColumn(column);
    tree_->header()->hide();
    const QModelIndex here = folders_->index(start);
    tree_->setCurrentIndex(here);
    tree_->expand(here);
    tree_->scrollTo(here);

    path_->setObjectName(QStringLiteral("Folder"));
    path_->setText(start);
    // Connected after the start folder is made current, so the box opens with start exactly as
    // passed in.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // With no current row the last path stays in the box.
                if (current.isValid())
                    path_->setText(folders_->filePath(current));
            });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *label = new QLabel(tr("&Folder:"), this);
    label->setBuddy(path_);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tree_);
    layout->addWidget(label);
    layout->addWidget(path_);
    layout->addWidget(buttons);
    // Selected in full, so the first key typed replaces the start path.
    path_->setFocus();
    path_->selectAll();
}

std::filesystem::path FolderPicker::Folder() const
{
    QString typed = path_->text();
    // "~/games" becomes the home path plus "/games"; "~games" is left as a name relative to
    // start_.
    if (typed == u'~' || typed.startsWith(QStringLiteral("~/")))
        typed = QDir::homePath() + typed.mid(1);
    return QFileInfo(QDir(start_).absoluteFilePath(typed)).filesystemAbsoluteFilePath();
}

} // namespace furnelle
