#pragma once
// The exception the program's own std::__throw_* helpers throw for a container's logic error
// (LibraryErrors.cpp says why they replace the library's).
#include <cstdarg>
#include <exception>

namespace program {

class LibraryError : public std::exception {
public:
    explicit LibraryError(const char* message) noexcept;
    // The library's format: %s and %zu arguments, as its index errors pass them.
    static LibraryError Formatted(const char* format, va_list arguments) noexcept;
    const char* what() const noexcept override;

private:
    LibraryError() noexcept = default;
    char text_[256] = {};  // a copy: the error must not refer to the thrower's memory
};

}  // namespace program
