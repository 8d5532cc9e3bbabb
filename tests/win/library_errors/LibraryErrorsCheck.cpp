// The C++ library's errors in a program linked as installer.exe is linked (link_like_installer):
// a container's logic error arrives as the library's own exception type with the library's own
// message, so `catch (const std::out_of_range&)` works in the shipped program as in every test
// binary, and an impossible allocation as std::bad_alloc or std::bad_array_new_length; an error
// that escapes reaches the library's own terminate handler, which names it on standard error. A
// program of its own, not a gtest case: googletest links more of the library than the installer
// does. Exit code 0 when every check holds.
#include <windows.h>

#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/win32/Handles.h"

namespace {

using platform::win32::UniqueHandle;

constexpr const char* kEscape = "escape";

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

// Lets a container's error escape main. abort() is told to write its notice to standard error:
// in a windowed program it would otherwise show a message box that nobody closes here.
int LetAnErrorEscape() {
    _set_error_mode(_OUT_TO_STDERR);
    std::vector<int> numbers(3);
    return numbers.at(3);
}

struct Ended {
    DWORD code = 0;
    std::string errors;  // what it wrote to standard error
};

// Runs this program again with `argument`, its standard output and error going to a temporary
// file, and waits for it to end (two minutes at most).
Ended RunThisProgramWith(const char* argument) {
    char self[MAX_PATH] = {}, folder[MAX_PATH] = {}, name[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    GetTempPathA(MAX_PATH, folder);
    GetTempFileNameA(folder, "err", 0, name);
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    UniqueHandle output = platform::win32::ownFile(CreateFileA(name, GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!output) return {~0u, "no temporary file"};
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = output.get();
    std::string commandLine = std::string("\"") + self + "\" " + argument;
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &started))
        return {~0u, "not started"};
    UniqueHandle process(started.hProcess), thread(started.hThread);
    if (WaitForSingleObject(process.get(), 120000) != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 1);
        return {~0u, "still running after two minutes"};
    }
    Ended ended;
    GetExitCodeProcess(process.get(), &ended.code);
    // The child wrote through a copy of the same handle, so the file position is at the end.
    SetFilePointer(output.get(), 0, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(output.get(), buffer, sizeof buffer, &read, nullptr) && read > 0)
        ended.errors.append(buffer, read);
    return ended;
}

void EscapedErrorReachesTheLibrarysTerminateHandler() {
    const Ended ended = RunThisProgramWith(kEscape);
    // Standard error is in text mode: each line ends in CR LF.
    const std::string report =
        "terminate called after throwing an instance of 'std::out_of_range'\r\n"
        "  what():  vector::_M_range_check: __n (which is 3) >= this->size() (which is 3)\r\n";
    Expect(ended.errors.starts_with(report), "escaped error: the library's report on standard error", ended.errors);
    Expect(ended.code == 3, "escaped error: ended by abort(), exit code 3", std::to_string(ended.code));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == kEscape) return LetAnErrorEscape();
    ContainerErrorsAreTheLibrarysOwn();
    ImpossibleAllocationsAreBadAlloc();
    EscapedErrorReachesTheLibrarysTerminateHandler();
    std::printf("%s\n", failures ? "library errors: FAILED" : "library errors: all checks passed");
    return failures ? 1 : 0;
}
