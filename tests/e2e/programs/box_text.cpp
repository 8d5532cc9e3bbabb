// box_text TITLE: prints the text of the message box titled TITLE in UTF-8, as the box holds it
// in UTF-16, and exits with 0; 1 when there is no such box. The title comes in UTF-16 too, so
// that neither depends on the system's ANSI code page.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

namespace {

// The box's text is its longest static control: the other one holds the icon.
BOOL CALLBACK longestStatic(HWND child, LPARAM found) {
    wchar_t cls[32] = {};
    GetClassNameW(child, cls, 32);
    if (lstrcmpiW(cls, L"Static") != 0) return TRUE;
    wchar_t text[4096] = {};
    GetWindowTextW(child, text, 4096);
    auto& longest = *reinterpret_cast<std::wstring*>(found);
    if (std::wstring(text).size() > longest.size()) longest = text;
    return TRUE;
}

std::string Utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string utf8(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    HWND box = FindWindowW(L"#32770", argv[1]);
    if (!box) return 1;
    std::wstring text;
    EnumChildWindows(box, longestStatic, reinterpret_cast<LPARAM>(&text));
    _setmode(_fileno(stdout), _O_BINARY);  // the text's own line ends, unchanged
    const std::string utf8 = Utf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    return 0;
}
