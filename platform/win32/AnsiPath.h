#pragma once
// Paths in the system's ANSI code page, walked character by character: the second byte of a
// double-byte character can be 0x5C (GBK 錦 is E5 5C) and is then no backslash.
#include <windows.h>

#include <string>
#include <string_view>

namespace platform::win32 {

// Where the last backslash that is a character of its own stands; npos when there is none.
inline size_t LastBackslash(std::string_view path) {
    size_t found = std::string_view::npos;
    for (size_t at = 0; at < path.size();) {
        if (path[at] == '\\') found = at;
        at += IsDBCSLeadByte(static_cast<BYTE>(path[at])) && at + 1 < path.size() ? 2 : 1;
    }
    return found;
}

inline bool EndsWithBackslash(std::string_view path) {
    return !path.empty() && LastBackslash(path) == path.size() - 1;
}

// The folder that holds `path`: everything before its last backslash, keeping the backslash
// of a drive's root ("C:\"); empty when the path names no folder.
inline std::string_view FolderOf(std::string_view path) {
    const size_t slash = LastBackslash(path);
    if (slash == std::string_view::npos) return {};
    const bool driveRoot = slash == 2 && path[1] == ':';
    return path.substr(0, driveRoot ? slash + 1 : slash);
}

// The text in UTF-16, from the system's ANSI code page.
inline std::wstring WideFromAnsi(const std::string& text) {
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(n > 0 ? static_cast<size_t>(n) : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

}  // namespace platform::win32
