// box_text TITLE: prints the text of the message box titled TITLE (GBK bytes, as it shows them)
// and exits with 0; 1 when there is no such box.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

namespace {

// The box's text is its longest static control: the other one holds the icon.
BOOL CALLBACK longestStatic(HWND child, LPARAM found) {
    char cls[32] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (lstrcmpiA(cls, "Static") != 0) return TRUE;
    char text[4096] = {};
    GetWindowTextA(child, text, sizeof text);
    auto& longest = *reinterpret_cast<std::string*>(found);
    if (std::string(text).size() > longest.size()) longest = text;
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    HWND box = FindWindowA("#32770", argv[1]);
    if (!box) return 1;
    std::string text;
    EnumChildWindows(box, longestStatic, reinterpret_cast<LPARAM>(&text));
    _setmode(_fileno(stdout), _O_BINARY);  // the text's own line ends, unchanged
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
