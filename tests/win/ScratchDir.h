#pragma once
// A folder of its own under the temporary-files directory, removed with all it holds.
#include <windows.h>

#include <string>

#include "platform/win32/Gbk.h"

namespace testing_support {

class ScratchDir {
public:
    explicit ScratchDir(const std::string& stem = "win-test") {
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        parent = temp;
        static int counter = 0;
        path = parent + stem + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
        CreateDirectoryA(path.c_str(), nullptr);
    }
    ~ScratchDir() { Remove(path); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string operator/(const std::string& name) const { return path + "\\" + name; }

    // Removes a folder (a GBK path) and everything below it, read-only files included, whatever
    // names they have.
    static void Remove(const std::string& directory) { Remove(platform::win32::WideFromGbk(directory)); }

    static void Remove(const std::wstring& directory) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName, child = directory + L"\\" + name;
                if (name == L"." || name == L"..") continue;
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) Remove(child);
                else DeleteFileW(child.c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(directory.c_str());
    }

    std::string path, parent;
};

}  // namespace testing_support
