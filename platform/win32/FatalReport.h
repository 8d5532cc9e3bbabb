#pragma once
// The fatal error report: an error box "错误", then the process ends with exit code -1 and the
// exit cleanup does not run.
#include <string>

namespace platform::win32 {

[[noreturn]] void ShowFatalReport(const std::string& text) noexcept;

// For the catch-all of a window procedure, a thread entry or any other call from the system:
// nothing may escape into the system's code, so the exception being handled ends the program
// with the fatal report. Call it only inside a catch block.
[[noreturn]] void ReportEscapedException() noexcept;

}  // namespace platform::win32
