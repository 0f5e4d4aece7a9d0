#pragma once

#include <QDialog>

#include <filesystem>

class QFileSystemModel;
class QLineEdit;
class QTreeView;

namespace furnelle {

// Asks for a folder: its path typed (relative to the folder it starts in, or from ~), or picked
// in the tree of folders, hidden ones too. QFileDialog would do, but it writes its history and
// its last folder to QtProject.conf whenever it closes, Cancel too; this only reads.
class FolderPicker : public QDialog {
    Q_OBJECT

public:
    FolderPicker(const QString &title, const QString &start, QWidget *parent);

    // The folder typed or picked, as an absolute path.
    std::filesystem::path Folder() const;

private:
    QString start_;
    QFileSystemModel *folders_;
    QLineEdit *path_;
    QTreeView *tree_;
};

} // namespace furnelle
