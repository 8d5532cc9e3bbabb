// report_start: writes how it was started into "<its own path>.started", in UTF-8: its command
// line on the first line, its current folder on the second. Tests put it where a program is
// expected to start (the product, or a decoy that must not) and read the file back.
#include <windows.h>

#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(n > 0 ? static_cast<size_t>(n) - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

}  // namespace

int main() {
    wchar_t self[MAX_PATH] = {}, folder[MAX_PATH] = {};
    if (!GetModuleFileNameW(nullptr, self, MAX_PATH) || !GetCurrentDirectoryW(MAX_PATH, folder)) return 1;
    const std::string report = Utf8(GetCommandLineW()) + "\n" + Utf8(folder) + "\n";
    // Written under a name of its own first, so that a reader never sees half a report.
    const std::wstring done = std::wstring(self) + L".started", partial = done + L".part";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
    CloseHandle(file);
    return ok && MoveFileExW(partial.c_str(), done.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
