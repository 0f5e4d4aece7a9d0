/*
 * Puts the name of the value being set in front of the reason and throws, so neither FailedToSet
 * returns normally.
 */
#include "errors.h"

#include "utf16.h"

#include <utility>

namespace profile {

namespace {

std::string FailedToSetMessage(std::u16string_view name, const std::string &reason)
{
    return "Failed to set data for '" + Utf16ToUtf8(name) + "': " + reason;
}

} // namespace

PrefixChoiceError::PrefixChoiceError(const std::string &message,
                                     std::vector<PrefixCandidate> candidates)
    : RegistryError(message)
    , candidates_(std::move(candidates))
{
}

void FailedToSet(std::u16string_view name, const std::string &reason)
{
    throw RegistryError(FailedToSetMessage(name, reason));
}

// Throws the same derived type again with its candidates, so a caller can still offer the choice.
// A handler for RegistryError placed before one for PrefixChoiceError would catch this too.
void FailedToSet(std::u16string_view name, const PrefixChoiceError &unclear)
{
    throw PrefixChoiceError(FailedToSetMessage(name, unclear.what()), unclear.Candidates());
}

} // namespace profile
