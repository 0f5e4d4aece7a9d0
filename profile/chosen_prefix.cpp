/*
 * The current choice is one shared optional; each object holds the value it displaced and restores
 * it, so nested objects must end in reverse order.
 */
#include "chosen_prefix.h"

#include <utility>

namespace profile {

namespace {

std::optional<std::filesystem::path> chosen;

} // namespace

ChosenPrefix::ChosenPrefix(std::filesystem::path prefix)
    : previous_(std::exchange(chosen, std::move(prefix)))
{
}

ChosenPrefix::~ChosenPrefix()
{
    chosen = std::move(previous_);
}

const std::filesystem::path *ChosenPrefix::Current()
{
    return chosen ? &*chosen : nullptr;
}

} // namespace profile
