// The helpers the standard containers call to throw. libstdc++'s own ones build std::logic_error
// and its kin, whose message is a reference-counted string of the library's older ABI: linking
// them brings that whole string type, std::random_device and the system error categories, about
// 80 KB of the program file that nothing else uses. This program catches such an error only in
// its fatal report, which shows what() of any std::exception, so the helpers here throw a small
// exception with the library's message. std::bad_alloc and std::bad_array_new_length are thrown
// as themselves: they carry no string.
//
// Like the terminate handler, these must be objects of the program itself: the linker then takes
// them before it reads libstdc++.
#include "program/LibraryErrors.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace program {

namespace {

// Appends to a zero-terminated text of `capacity` bytes, cutting what does not fit.
class TextBuilder {
public:
    TextBuilder(char* text, size_t capacity) : text_(text), capacity_(capacity) {}
    void append(const char* piece, size_t length) {
        const size_t room = capacity_ - 1 - length_;
        const size_t n = length < room ? length : room;
        std::memcpy(text_ + length_, piece, n);
        length_ += n;
        text_[length_] = '\0';
    }
    void append(const char* piece) { append(piece, std::strlen(piece)); }
    void append(size_t number) {
        char digits[24];
        size_t at = sizeof digits;
        do {
            digits[--at] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number != 0);
        append(digits + at, sizeof digits - at);
    }

private:
    char* text_;
    size_t capacity_;
    size_t length_ = 0;
};

}  // namespace

LibraryError::LibraryError(const char* message) noexcept {
    TextBuilder(text_, sizeof text_).append(message ? message : "");
}

LibraryError LibraryError::Formatted(const char* format, va_list arguments) noexcept {
    LibraryError error;
    TextBuilder text(error.text_, sizeof error.text_);
    for (const char* p = format; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            text.append(va_arg(arguments, const char*));
            ++p;
        } else if (p[0] == '%' && p[1] == 'z' && p[2] == 'u') {
            text.append(va_arg(arguments, size_t));
            p += 2;
        } else if (p[0] == '%' && p[1] == '%') {
            text.append("%", 1);
            ++p;
        } else {
            text.append(p, 1);
        }
    }
    return error;
}

const char* LibraryError::what() const noexcept { return text_; }

}  // namespace program

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_length_error(const char* message) { throw program::LibraryError(message); }
void __throw_logic_error(const char* message) { throw program::LibraryError(message); }
void __throw_out_of_range(const char* message) { throw program::LibraryError(message); }
void __throw_invalid_argument(const char* message) { throw program::LibraryError(message); }

void __throw_out_of_range_fmt(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    program::LibraryError error = program::LibraryError::Formatted(format, arguments);
    va_end(arguments);
    throw error;
}

}  // namespace std
