#pragma once
// Functions of system DLLs that the first frame does not need (comctl32, shell32), found when
// first called instead of imported: under wine, loading such a DLL with the program costs the
// start-up tens of milliseconds before the window can appear.
#include <windows.h>

#include <string>

namespace platform::win32 {

// The function `name` of the DLL `dll` in the system folder; nullptr when either is missing.
// The DLL is loaded by its full path, never from the program's own folder, where a file of the
// same name could lie beside a downloaded installer. It stays loaded for the rest of the process.
template <typename Function>
Function* systemFunction(const wchar_t* dll, const char* name) {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const std::wstring path = std::wstring(folder, length) + L'\\' + dll;
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) return nullptr;
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace platform::win32
