#pragma once

#include "chosen_prefix.h"
#include "errors.h"
#include "prefix_chooser.h"

#include <QWidget>

#include <optional>
#include <utility>

namespace furnelle {

// Wraps a save handler of the window for connecting, inside the guard. When the save cannot
// tell which Wine prefix the game reads (PrefixChoiceError, which it throws before it writes
// anything), the player chooses one over the window, and the same save runs again into that prefix,
// for that save only. Cancel saves nothing and shows no error. Every other error, also one of
// the save run again, escapes as the handler's own; so the handlers still catch nothing.
template <class Save> auto AskingForThePrefix(QWidget *window, Save save)
{
    return [window, save = std::move(save)]() {
        std::optional<profile::PrefixChoiceError> unclear;
        try {
            save();
            return;
        } catch (const profile::PrefixChoiceError &error) {
            unclear = error;
        }
        // Asked once the error is handled, outside the handler, since the dialog runs an event
        // loop of its own.
        const std::optional<std::filesystem::path> chosen = ChoosePrefix(window, *unclear);
        if (!chosen)
            return;
        const profile::ChosenPrefix scope(*chosen);
        save();
    };
}

} // namespace furnelle
