#pragma once
// The temporary-files and desktop folders as the logic holds them. A folder that GBK cannot hold
// (a user folder named in Korean, say) reaches the logic as a stand-in that it can hold: the
// folder's drive ("C:") if it has one, a 0x01 byte, which no path holds, the folder's letter and
// a backslash. The logic joins names to the stand-in as to any folder and passes the result back
// to the platform, which puts the folder in again, in UTF-16, before the path reaches the system:
// nothing of the folder's name is lost on the way.
#include <string>
#include <string_view>

namespace platform::win32 {

enum class SystemFolder : char { Temp = 'T', Desktop = 'D' };

// The folder in UTF-16 with a trailing backslash, as the system reports it now; empty when the
// system reports none.
std::wstring WideFolder(SystemFolder folder);

// The folder as the logic holds it: its path in GBK, or its stand-in; empty when the system
// reports none.
std::string LogicFolder(SystemFolder folder);

// The logic's path in UTF-16, a stand-in at its start replaced by the folder it stands for;
// empty when that folder is no longer to be had or the path does not fit the system's file
// functions (FitsFileFunctions).
std::wstring SystemPath(std::string_view path);

}  // namespace platform::win32
