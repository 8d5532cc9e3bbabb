#pragma once
// A file written under a name as a new file: whatever stood under the name before (a file, one
// name of a hard-linked file, a symbolic link) is replaced by it, never written through.
#include <windows.h>

#include <string>

#include "platform/win32/Handles.h"

namespace platform::win32 {

struct NewFile {
    UniqueHandle handle;  // open for writing, shared with nobody
    DWORD error = 0;      // why there is no handle
};

// Creates `path` as a new file with the attributes. A name that exists keeps the reasons it
// could not be written: a file in use fails with ERROR_SHARING_VIOLATION, a read-only file or a
// folder with ERROR_ACCESS_DENIED. Otherwise the new file is made under a free name in the same
// folder and renamed over the old name through its handle. A device name opens the device.
NewFile CreateNewFile(const std::wstring& path, DWORD attributes);

}  // namespace platform::win32
