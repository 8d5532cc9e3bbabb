// The program's replacements for the library's throw helpers, linked as the installer links them:
// a container's logic error still arrives as a std::exception with the library's message, and an
// impossible allocation as std::bad_alloc or std::bad_array_new_length, so the fatal report says
// what went wrong. A program of its own, not a gtest case: googletest links the library's helpers,
// and the two sets cannot be linked together. Exit code 0 when every check holds.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "program/LibraryErrors.h"

namespace {

int failures = 0;

void Expect(bool holds, std::string_view what, std::string_view got) {
    if (holds) return;
    ++failures;
    std::printf("FAILED: %.*s (got: %.*s)\n", static_cast<int>(what.size()), what.data(),
                static_cast<int>(got.size()), got.data());
}

// What the call threw, as the fatal report would see it: the message of a LibraryError caught
// as a std::exception, or the type name of anything else.
template <typename F>
std::string Thrown(F&& call) {
    try {
        call();
    } catch (const program::LibraryError& e) {
        const std::exception& general = e;
        return std::string("LibraryError: ") + general.what();
    } catch (const std::exception& e) {
        return typeid(e).name();
    }
    return "nothing";
}

void ContainerLogicErrorsCarryTheLibrarysMessage() {
    std::vector<int> numbers(3);
    std::string text = "abc";
    struct Case {
        std::string_view what, message;
        std::string thrown;
    } cases[] = {
        {"vector::at past the end", "vector::_M_range_check: __n (which is 3) >= this->size() (which is 3)",
         Thrown([&] { (void)numbers.at(3); })},
        {"vector::reserve beyond max_size", "vector::reserve",
         Thrown([&] { numbers.reserve(numbers.max_size() + 1); })},
        // The library's format filled in: the function's name and both numbers.
        {"string::substr past the end", "basic_string::substr: __pos (which is 4) > this->size() (which is 3)",
         Thrown([&] { (void)text.substr(4); })},
        {"string::append beyond max_size", "basic_string::_M_replace_aux",
         Thrown([&] { text.append(text.max_size(), 'x'); })},
    };
    for (const Case& c : cases)
        Expect(c.thrown.starts_with("LibraryError: ") && c.thrown.find(c.message) != std::string::npos, c.what,
               c.thrown);
}

void ImpossibleAllocationsStayBadAlloc() {
    std::allocator<int64_t> allocator;
    // Beyond what the address space can hold, and beyond what the size type can count.
    const std::string tooMuch = Thrown([&] { (void)allocator.allocate(SIZE_MAX / sizeof(int64_t)); });
    Expect(tooMuch == typeid(std::bad_alloc).name(), "allocation beyond the address space", tooMuch);
    const std::string uncountable = Thrown([&] { (void)allocator.allocate(SIZE_MAX); });
    Expect(uncountable == typeid(std::bad_array_new_length).name(), "allocation beyond size_t", uncountable);
}

}  // namespace

int main() {
    ContainerLogicErrorsCarryTheLibrarysMessage();
    ImpossibleAllocationsStayBadAlloc();
    std::printf("%s\n", failures ? "library errors: FAILED" : "library errors: all checks passed");
    return failures ? 1 : 0;
}
