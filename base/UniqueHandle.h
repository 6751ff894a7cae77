#pragma once
// One move-only owner for whatever an operating system hands out to be freed. A kind's traits state
// its type, its invalid value and how it is freed; UniqueHandle_win.h and UniqueHandle_posix.h hold
// each platform's kinds. The invalid value is part of the kind, not of the owner: a Win32 file
// handle is invalid at INVALID_HANDLE_VALUE, a POSIX descriptor at -1, most other kinds at null.
#include <utility>

namespace tandemir {

template <typename Traits>
class UniqueHandle {
public:
    using pointer = typename Traits::type;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(pointer handle) noexcept : handle_(handle) {}
    ~UniqueHandle() { reset(); }

    // The moved-from owner is left holding nothing: freeing the handle twice would free whatever
    // the system has since handed out under the same value.
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    pointer get() const noexcept { return handle_; }
    bool valid() const noexcept { return handle_ != Traits::invalid(); }
    explicit operator bool() const noexcept { return valid(); }

    pointer release() noexcept { return std::exchange(handle_, Traits::invalid()); }
    void reset(pointer handle = Traits::invalid()) noexcept {
        pointer old = std::exchange(handle_, handle);
        if (old != Traits::invalid()) Traits::close(old);
    }
    // For out-parameters (RegCreateKeyExW, GetDisplayName): frees what is held, then lends the slot.
    pointer* put() noexcept {
        reset();
        return &handle_;
    }

private:
    pointer handle_ = Traits::invalid();
};

}  // namespace tandemir
