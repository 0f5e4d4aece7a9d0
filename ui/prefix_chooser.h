#pragma once

#include "errors.h"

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
// candidates it found, each named with its launcher, newest first, or a prefix folder the
// player picks, which must hold a user.reg. Where it found none, it shows the search's own
// message, which says where it looked. Declared in prefix_chooser.ui.
class PrefixChooser : public QDialog {
    Q_OBJECT

public:
    PrefixChooser(const profile::PrefixChoiceError &unclear, QWidget *parent);
    ~PrefixChooser() override;

    // The prefix chosen, once the dialog was accepted.
    const std::filesystem::path &Chosen() const { return chosen_; }

private:
    void TakeTheCurrent();
    void PickFolder();

    std::unique_ptr<Ui::PrefixChooser> ui;
    std::vector<std::filesystem::path> paths_; // of the list's rows
    std::filesystem::path chosen_;
};

// Shows a PrefixChooser over parent until the player chooses or cancels; nothing on Cancel.
std::optional<std::filesystem::path> ChoosePrefix(QWidget *parent,
                                                  const profile::PrefixChoiceError &unclear);

} // namespace furnelle
