#pragma once

#include <windows.h>

#include <utility>

namespace profile::win32 {

// Owns one open registry key and closes it when it goes, on every path out of a scope.
class UniqueHkey {
public:
    UniqueHkey() = default;
    explicit UniqueHkey(HKEY key)
        : key_(key)
    {
    }
    ~UniqueHkey() { Reset(); }

    UniqueHkey(UniqueHkey &&other) noexcept
        : key_(other.Release())
    {
    }
    UniqueHkey &operator=(UniqueHkey &&other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    UniqueHkey(const UniqueHkey &) = delete;
    UniqueHkey &operator=(const UniqueHkey &) = delete;

    HKEY Get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }

    // For the functions that hand back a new key through an HKEY *; closes the one held first.
    HKEY *Out()
    {
        Reset();
        return &key_;
    }

    HKEY Release() { return std::exchange(key_, nullptr); }

    void Reset(HKEY key = nullptr)
    {
        if (key_ != nullptr)
            RegCloseKey(key_);
        key_ = key;
    }

private:
    HKEY key_ = nullptr;
};

} // namespace profile::win32
