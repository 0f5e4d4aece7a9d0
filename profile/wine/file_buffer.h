#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <utility>

namespace profile::wine {

// Memory for the whole of a user.reg, which may be a hundred megabytes. Fresh pages are what
// reading a large file into memory mostly costs, one fault for each 4 KiB page: so they are asked
// for as transparent huge pages where Linux has them, and never zero-filled first, since the
// file's bytes are read straight into them.
class FileBuffer {
public:
    FileBuffer() = default;
    explicit FileBuffer(std::size_t capacity)
        : capacity_(capacity == 0 ? 1 : capacity)
    {
        void *memory =
            mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        (void)madvise(memory, capacity_, MADV_HUGEPAGE);
#endif
        data_ = static_cast<char *>(memory);
    }
    ~FileBuffer()
    {
        if (data_)
            munmap(data_, capacity_);
    }
    FileBuffer(FileBuffer &&other) noexcept
        : data_(std::exchange(other.data_, nullptr))
        , capacity_(std::exchange(other.capacity_, 0))
    {
    }
    FileBuffer &operator=(FileBuffer &&other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(capacity_, other.capacity_);
        return *this;
    }

    char *Data()
    {
        return data_;
    }
    const char *Data() const
    {
        return data_;
    }
    std::size_t Capacity() const
    {
        return capacity_;
    }

private:
    char *data_ = nullptr;
    std::size_t capacity_ = 0;
};

} // namespace profile::wine
