#include "registry.h"

#include "errors.h"

namespace profile {

class Registry::Key {};

Registry::Registry() = default;
Registry::~Registry() = default;

bool Registry::OpenKey(std::string_view, bool)
{
    open_failure_ = "not built yet";
    return false;
}

void Registry::WriteString(std::string_view name, std::string_view)
{
    throw RegistryError("Failed to set data for '" + std::string(name) + "': " + open_failure_);
}

void Registry::WriteBinaryData(std::string_view name, std::span<const std::uint8_t>)
{
    throw RegistryError("Failed to set data for '" + std::string(name) + "': " + open_failure_);
}

} // namespace profile
