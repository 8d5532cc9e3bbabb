#pragma once
// Paths in UTF-16, as the platform hands them to the system: a backslash is always a character
// of its own there.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/Gbk.h"

namespace platform::win32 {

inline bool EndsWithBackslash(std::wstring_view path) { return !path.empty() && path.back() == L'\\'; }

// The folder that holds `path`: everything before its last backslash, keeping the backslash
// of a drive's root ("C:\"); empty when the path names no folder.
inline std::wstring_view FolderOf(std::wstring_view path) {
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring_view::npos) return {};
    const bool driveRoot = slash == 2 && path[1] == L':';
    return path.substr(0, driveRoot ? slash + 1 : slash);
}

// Whether the system's file functions take the path on every system: the ANSI ones refuse one
// longer than MAX_PATH characters with ERROR_FILENAME_EXCED_RANGE, and the wide ones take it on
// some systems and not on others. The installer keeps to the ANSI functions' limit.
inline bool FitsFileFunctions(std::wstring_view path) { return path.size() <= MAX_PATH; }

// The logic's GBK path for the system's file functions; empty when it does not fit them.
inline std::optional<std::wstring> FilePath(std::string_view path) {
    std::wstring wide = WideFromGbk(path);
    if (!FitsFileFunctions(wide)) return std::nullopt;
    return wide;
}

}  // namespace platform::win32
