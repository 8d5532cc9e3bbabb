#include "platform/win32/FatalReport.h"

#include <windows.h>

#include <exception>

namespace platform::win32 {

void ShowFatalReport(const std::string& text) noexcept {
    MessageBoxA(nullptr, text.c_str(), "错误", MB_ICONERROR | MB_TASKMODAL);
    ExitProcess(static_cast<UINT>(-1));
}

void ReportEscapedException() noexcept {
    std::string text = "运行时出错!\r\n\r\n";
    try {
        throw;
    } catch (const std::exception& e) {
        text += std::string("错误信息：") + e.what() + "\r\n";
    } catch (...) {
    }
    ShowFatalReport(text);
}

}  // namespace platform::win32
