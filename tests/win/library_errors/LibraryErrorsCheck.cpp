// The C++ library's errors in a program linked as installer.exe is linked (link_like_installer):
// a container's logic error arrives as the library's own exception type with the library's own
// message, so `catch (const std::out_of_range&)` works in the shipped program as in every test
// binary, and an impossible allocation as std::bad_alloc or std::bad_array_new_length. A program
// of its own, not a gtest case: googletest links more of the library than the installer does.
// Exit code 0 when every check holds.
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace {

int failures = 0;

void Expect(bool holds, std::string_view what, std::string_view got) {
    if (holds) return;
    ++failures;
    std::printf("FAILED: %.*s (got: %.*s)\n", static_cast<int>(what.size()), what.data(),
                static_cast<int>(got.size()), got.data());
}

// What the call threw: what() of an `Expected` caught as itself, or the type of anything else.
struct Thrown {
    bool asExpected = false;
    std::string text = "nothing";
};

template <typename Expected, typename F>
Thrown CatchAs(F&& call) {
    try {
        call();
    } catch (const Expected& e) {
        if (typeid(e) == typeid(Expected)) return {true, e.what()};
        return {false, typeid(e).name()};
    } catch (const std::exception& e) {
        return {false, typeid(e).name()};
    }
    return {};
}

void ContainerErrorsAreTheLibrarysOwn() {
    std::vector<int> numbers(3);
    std::string text = "abc";
    const char* volatile none = nullptr;  // volatile: the compiler must not see the null coming
    struct Case {
        std::string_view what, message;
        Thrown thrown;
    } cases[] = {
        {"vector::at past the end: out_of_range", "vector::_M_range_check: __n (which is 3) >= this->size() (which is 3)",
         CatchAs<std::out_of_range>([&] { (void)numbers.at(3); })},
        {"vector::reserve beyond max_size: length_error", "vector::reserve",
         CatchAs<std::length_error>([&] { numbers.reserve(numbers.max_size() + 1); })},
        {"string::substr past the end: out_of_range",
         "basic_string::substr: __pos (which is 4) > this->size() (which is 3)",
         CatchAs<std::out_of_range>([&] { (void)text.substr(4); })},
        {"string::append beyond max_size: length_error", "basic_string::_M_replace_aux",
         CatchAs<std::length_error>([&] { text.append(text.max_size(), 'x'); })},
        {"string from a null pointer: logic_error", "basic_string: construction from null is not valid",
         CatchAs<std::logic_error>([&] { std::string made(none); })},
        {"bitset from a text with other digits: invalid_argument", "bitset::_M_copy_from_ptr",
         CatchAs<std::invalid_argument>([] { std::bitset<4> bits("012"); })},
    };
    for (const Case& c : cases)
        Expect(c.thrown.asExpected && c.thrown.text == c.message, c.what, c.thrown.text);
}

void ImpossibleAllocationsAreBadAlloc() {
    std::allocator<int64_t> allocator;
    // Beyond what the address space can hold, and beyond what the size type can count.
    const Thrown tooMuch = CatchAs<std::bad_alloc>([&] { (void)allocator.allocate(SIZE_MAX / sizeof(int64_t)); });
    Expect(tooMuch.asExpected, "allocation beyond the address space: bad_alloc", tooMuch.text);
    const Thrown uncountable = CatchAs<std::bad_array_new_length>([&] { (void)allocator.allocate(SIZE_MAX); });
    Expect(uncountable.asExpected, "allocation beyond size_t: bad_array_new_length", uncountable.text);
}

}  // namespace

int main() {
    ContainerErrorsAreTheLibrarysOwn();
    ImpossibleAllocationsAreBadAlloc();
    std::printf("%s\n", failures ? "library errors: FAILED" : "library errors: all checks passed");
    return failures ? 1 : 0;
}
