/*
 * Converts between the system's UTF-16 temp and desktop folders and the logic's GBK paths.
 * LogicFolder hands the logic either the folder in GBK or a prefix built around StandInMark.
 * SystemPath finds that prefix with StandInAt and puts the folder back, fetched again through
 * WideFolder, so each call sees the folder the system reports at that moment.
 */
#include "platform/win32/SystemFolders.h"

#include <windows.h>
#include <shlobj.h>

#include <optional>

#include "platform/win32/Gbk.h"
#include "platform/win32/SystemLibrary.h"
#include "platform/win32/WidePath.h"

namespace platform::win32 {

namespace {

constexpr char StandInMark = '\x01';

std::wstring TempFolder() {
    wchar_t buffer[MAX_PATH + 1] = {};
    // GetTempPathW returns the length without the null terminator. A value above MAX_PATH is the
    // buffer size it would need, so it is taken as no folder.
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    return length > 0 && length <= MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

std::wstring DesktopFolder() {
    auto folderPath = systemFunction<decltype(SHGetSpecialFolderPathW)>(L"shell32.dll", "SHGetSpecialFolderPathW");
    wchar_t buffer[MAX_PATH + 1] = {};
    if (!folderPath || !folderPath(nullptr, buffer, CSIDL_DESKTOPDIRECTORY, FALSE)) return {};
    std::wstring folder = buffer;
    // The trailing backslash lets names be joined straight onto the folder.
    if (!folder.empty() && !EndsWithBackslash(folder)) folder += L'\\';
    return folder;
}

bool StartsWithDrive(std::wstring_view path) {
    return path.size() >= 2 && path[1] == L':' && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

// The folder a stand-in at the start of `path` stands for, and the stand-in's length.
std::optional<std::pair<SystemFolder, size_t>> StandInAt(std::string_view path) {
    // A leading drive such as "C:" is skipped. For "C:", the mark byte, "T", "\" and "a.zip", the
    // mark is at 2, the folder is Temp, the prefix length is 5 and the rest is "a.zip".
    const size_t mark = path.size() > 2 && path[1] == ':' ? 2 : 0;
    if (path.size() < mark + 3 || path[mark] != StandInMark || path[mark + 2] != '\\') return std::nullopt;
    const char letter = path[mark + 1];
    if (letter != static_cast<char>(SystemFolder::Temp) && letter != static_cast<char>(SystemFolder::Desktop))
        return std::nullopt;
    return std::pair{static_cast<SystemFolder>(letter), mark + 3};
}

}  // namespace

std::wstring WideFolder(SystemFolder folder) { return folder == SystemFolder::Temp ? TempFolder() : DesktopFolder(); }

std::string LogicFolder(SystemFolder folder) {
    const std::wstring wide = WideFolder(folder);
    if (std::optional<std::string> gbk = GbkFromWide(wide)) return *gbk;
    std::string standIn;
    // For a desktop on drive D that GBK cannot hold, the result is "D:", the mark byte, "D" and a
    // backslash. Without a drive, it is only the mark, the letter and the backslash.
    if (StartsWithDrive(wide)) standIn = {static_cast<char>(wide[0]), ':'};
    return standIn + StandInMark + static_cast<char>(folder) + '\\';
}

std::wstring SystemPath(std::string_view path) {
    const auto standIn = StandInAt(path);
    std::wstring wide;
    if (!standIn) {
        wide = WideFromGbk(path);
    } else if (std::wstring folder = WideFolder(standIn->first); !folder.empty()) {
        wide = folder + WideFromGbk(path.substr(standIn->second));
    }
    return FitsFileFunctions(wide) ? wide : std::wstring();
}

}  // namespace platform::win32
