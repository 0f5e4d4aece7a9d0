#include "errors.h"

namespace profile {

void FailedToSet(std::string_view name, const std::string &reason)
{
    throw RegistryError("Failed to set data for '" + std::string(name) + "': " + reason);
}

} // namespace profile
