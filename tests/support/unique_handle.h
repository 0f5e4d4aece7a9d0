/*
 * Gives a Win32 handle one owner at a time: a move leaves null behind in the source, and
 * destruction and move assignment both close through reset().
 */
#pragma once

#include <windows.h>

#include <utility>

namespace furnelle::test {

// Owns a kernel handle (a process, a file) and closes it on every path.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle)
        : handle_(handle)
    {
    }
    ~UniqueHandle() { reset(); }

    UniqueHandle(UniqueHandle &&other) noexcept
        : handle_(std::exchange(other.handle_, nullptr))
    {
    }
    UniqueHandle &operator=(UniqueHandle &&other) noexcept
    {
        // Without this check, moving an object onto itself would close its handle and keep null.
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle &) = delete;
    UniqueHandle &operator=(const UniqueHandle &) = delete;

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

    void reset()
    {
        // CloseHandle is skipped for null and INVALID_HANDLE_VALUE, the two values Win32 calls
        // return on failure.
        if (valid())
            CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

} // namespace furnelle::test
