/*
 * Puts the value's name, turned into UTF-8, before the reason and throws.
 */
#include "errors.h"

#include "utf16.h"

namespace profile {

void FailedToSet(std::u16string_view name, const std::string &reason)
{
    throw RegistryError("Failed to set data for '" + Utf16ToUtf8(name) + "': " + reason);
}

} // namespace profile
