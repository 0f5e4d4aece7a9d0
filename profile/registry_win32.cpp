// The Registry on Windows: HKEY_CURRENT_USER through the Win32 registry API.
#include "registry.h"

#include "errors.h"
#include "win32/system_message.h"
#include "win32/unique_hkey.h"
#include "win32/wide_text.h"

#include <limits>

namespace profile {

using win32::SystemMessage;
using win32::UniqueHkey;
using win32::Wide;

class Registry::Key {
public:
    UniqueHkey hkey;
};

namespace {

// RegSetValueExW with the value's name, and its failure in the store's words.
void WriteValue(HKEY key, std::u16string_view name, DWORD type, const void *data, std::size_t bytes)
{
    if (bytes > std::numeric_limits<DWORD>::max())
        FailedToSet(name, "the data is too large for the registry");
    const LSTATUS status =
        RegSetValueExW(key, Wide(name).c_str(), 0, type, static_cast<const BYTE *>(data),
                       static_cast<DWORD>(bytes));
    if (status != ERROR_SUCCESS)
        FailedToSet(name, SystemMessage(static_cast<unsigned long>(status)));
}

} // namespace

// HKEY_CURRENT_USER is the one place a save goes, which a Destination stands for as it is.
Registry::Registry(const Destination &destination)
    : destination_(destination)
{
}
Registry::~Registry() = default;

bool Registry::OpenKey(std::u16string_view path, bool can_create)
{
    key_.reset();
    open_failure_.clear();
    // A leading backslash means "from the root"; the API takes paths relative to a key.
    if (path.starts_with(u'\\'))
        path.remove_prefix(1);
    const std::wstring subkey = Wide(path);

    auto key = std::make_unique<Key>();
    // RegCreateKeyExW makes every missing key along the path, so a first save on a machine
    // where the game never ran still lands.
    const LSTATUS status =
        can_create
            ? RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key->hkey.Out(),
                              nullptr)
            : RegOpenKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_ALL_ACCESS, key->hkey.Out());
    if (status != ERROR_SUCCESS) {
        open_failure_ = SystemMessage(static_cast<unsigned long>(status));
        return false;
    }
    key_ = std::move(key);
    return true;
}

void Registry::WriteString(std::u16string_view name, std::u16string_view value)
{
    if (!key_)
        FailedToSet(name, open_failure_);
    const std::wstring text = Wide(value);
    // REG_SZ carries its terminating zero, as readers that take the data as-is expect.
    WriteValue(key_->hkey.Get(), name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

void Registry::WriteBinaryData(std::u16string_view name, std::span<const std::uint8_t> data)
{
    if (!key_)
        FailedToSet(name, open_failure_);
    WriteValue(key_->hkey.Get(), name, REG_BINARY, data.data(), data.size());
}

} // namespace profile
