#pragma once
// Where the installer's process takes DLLs from. The installer runs elevated and is usually
// started from the download folder, where Windows would look first for any DLL that is not a
// KnownDLL: a file planted there under a system DLL's name would run inside the elevated process.
#include <span>

namespace platform::win32 {

// Restricts every later load of a DLL by name to the system folder. Call it first thing in main,
// before anything loads a DLL by name.
void LoadDllsFromTheSystemFolderOnly();

// What LoadDllsFromTheSystemFolderOnly does on a system without SetDefaultDllDirectories
// (Windows 7 without its update): the current folder out of the DLL search and the program
// search, and the system DLLs in SystemDllsLoadedFirst() loaded by full path, so that a later
// load by name gets the module already loaded instead of a file beside the program.
void LoadSystemDllsFirst();

// The names of the DLLs LoadSystemDllsFirst loads from the system folder.
std::span<const wchar_t* const> SystemDllsLoadedFirst();

}  // namespace platform::win32
