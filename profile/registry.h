#pragma once

#include "destination.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace profile {

// One open key under HKEY_CURRENT_USER of one destination, written once and released.
//
// The calls mirror the registry class the game's other tools use: OpenKey() reports failure
// only through its result, which callers may ignore, because the write that follows then fails
// with a RegistryError that names the value and says why. Each platform has its own backend
// (registry_win32.cpp, registry_wine.cpp).
//
// Texts are UTF-16, as the window's QString holds them and as both stores keep them: the Windows
// registry's wide API takes them as they are, and so do Wine's registry and the escapes of its
// user.reg, which name UTF-16 units. So a text is never converted on its way from a box to the
// store, and none can be refused or changed for its encoding; only a value's name is turned into
// UTF-8, for the message of a RegistryError.
class Registry {
public:
    // Writes into `destination` only: on Linux, the user.reg of its prefix, as its owner's.
    explicit Registry(const Destination &destination);
    ~Registry();

    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;

    // path is absolute from HKEY_CURRENT_USER and may start with a backslash.
    bool OpenKey(std::u16string_view path, bool can_create);

    void WriteString(std::u16string_view name, std::u16string_view value);
    void WriteBinaryData(std::u16string_view name, std::span<const std::uint8_t> data);

private:
    Destination destination_;
    class Key; // the backend's open key
    std::unique_ptr<Key> key_;
    std::string open_failure_; // why OpenKey() failed, for the write to report
};

} // namespace profile
