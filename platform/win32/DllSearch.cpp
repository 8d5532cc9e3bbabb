#include "platform/win32/DllSearch.h"

#include <windows.h>

#include <string>

namespace platform::win32 {

namespace {

// System DLLs that are not KnownDLLs on Windows 7 and that the system's own DLLs load by name
// while the installer runs, in an order that loads a DLL's own such imports before it.
constexpr const wchar_t* systemDllsLoadedFirst[] = {
    L"dwmapi.dll",     // the window frame's composition; uxtheme imports it
    L"uxtheme.dll",    // themed windows and controls: user32 and comctl32
    L"version.dll",    // file version records: comctl32, the shell, the compatibility engine
    L"cryptbase.dll",  // advapi32's cryptographic base (random numbers), used by COM and RPC
    L"profapi.dll",    // user profile folders: userenv imports it
    L"userenv.dll",    // the shell's known folders: the desktop for the shortcut
    L"propsys.dll",    // the shell's property system: folder browser and shell link
    L"linkinfo.dll",   // the volume information a shell link keeps of its target
    L"apphelp.dll",    // the compatibility engine, when the installed product is started
};

// A function of kernel32 that older Windows may lack; nullptr there.
template <typename Function>
Function* kernel32Function(const char* name) {
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(kernel32, name)));
}

std::wstring systemFolder() {
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::wstring() : std::wstring(path, length);
}

}  // namespace

// binutils' linker leaves the load configuration directory empty (it does not take
// _load_config_used), so the program file carries no dependent-load flags; they would govern
// only its static imports, which are all KnownDLLs (inspect_pe.py checks it).
void LoadDllsFromTheSystemFolderOnly() {
    using SetDefaultDllDirectoriesFunction = BOOL WINAPI(DWORD);
    auto setDefault = kernel32Function<SetDefaultDllDirectoriesFunction>("SetDefaultDllDirectories");
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
    LoadSystemDllsFirst();
}

void LoadSystemDllsFirst() {
    SetDllDirectoryW(L"");
    using SetSearchPathModeFunction = BOOL WINAPI(DWORD);
    if (auto safeMode = kernel32Function<SetSearchPathModeFunction>("SetSearchPathMode")) {
        safeMode(BASE_SEARCH_PATH_ENABLE_SAFE_SEARCHMODE | BASE_SEARCH_PATH_PERMANENT);
    }
    const std::wstring folder = systemFolder();
    if (folder.empty()) return;
    for (const wchar_t* name : systemDllsLoadedFirst) {
        // The altered search path looks for the DLL's own imports beside it, in the system folder.
        LoadLibraryExW((folder + L'\\' + name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
}

std::span<const wchar_t* const> SystemDllsLoadedFirst() { return systemDllsLoadedFirst; }

}  // namespace platform::win32
