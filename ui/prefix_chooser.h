#pragma once

#include "destination.h"
#include "prefix/locate.h"

#include <QDialog>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class PrefixChooser;
}

namespace furnelle {

// Asks which Wine prefix one save goes into, where the search could not tell: one of the
// candidates it found, each named with its launcher, the likeliest first, or a prefix folder the
// player picks, which must be a whole prefix. The search's reason stands under the question, for
// the player to read and copy. Declared in prefix_chooser.ui.
class PrefixChooser : public QDialog {
    Q_OBJECT

public:
    PrefixChooser(const profile::prefix::Choice &choice, QWidget *parent);
    ~PrefixChooser() override;

    // Where the save goes, once the dialog was accepted.
    const profile::Destination &Chosen() const { return chosen_; }

    // A path as a row shows it: every character that shows nothing, or could pass for another,
    // as its code point, so that two paths never look alike.
    static QString Shown(const std::filesystem::path &path);

private:
    void TakeTheCurrent();
    void PickFolder();
    // Takes the prefix, or says why it cannot be one and stays open.
    bool Take(const std::filesystem::path &prefix);

    std::unique_ptr<Ui::PrefixChooser> ui;
    std::vector<std::filesystem::path> paths_; // of the list's rows
    profile::Destination chosen_;
};

// Shows a PrefixChooser over parent until the player chooses or cancels; nothing on Cancel.
std::optional<profile::Destination> ChoosePrefix(QWidget *parent,
                                                 const profile::prefix::Choice &choice);

} // namespace furnelle
