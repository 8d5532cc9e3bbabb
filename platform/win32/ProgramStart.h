#pragma once
// The two ways of starting the product: through the desktop's shell, which runs with the rights
// the user has, and directly, with this process's own.
#include <string>

namespace platform::win32 {

// True when this process runs with an administrator's elevated rights.
bool RunsElevated();

// Asks the shell of the user's desktop to start the program at `path` in `directory`. An elevated
// installer that started the product itself would hand its rights on to it. False when there is
// no such shell to ask (no desktop, or one that does not offer this) or it refused.
bool StartFromDesktopShell(const std::wstring& path, const std::wstring& directory);

// Starts the program itself, never a shorter path ending at a space: the path is the application
// and, in quotes, the whole command line. Waits until it is ready for input, 1000 ms at most.
bool StartDirectly(const std::wstring& path, const std::wstring& directory);

}  // namespace platform::win32
