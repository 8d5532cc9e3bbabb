/*
 * Shows a GBK text in a task-modal error box, then ends the process; the rethrow helper builds
 * that text from the exception currently being handled.
 */
#include "platform/win32/FatalReport.h"

#include <windows.h>

#include <exception>

#include "platform/win32/Gbk.h"

namespace platform::win32 {

void ShowFatalReport(const std::string& text) noexcept {
    MessageBoxW(nullptr, WideFromGbk(text).c_str(), WideFromGbk("错误").c_str(), MB_ICONERROR | MB_TASKMODAL);
    ExitProcess(static_cast<UINT>(-1));
}

void ReportEscapedException() noexcept {
    std::string text = "运行时出错!\r\n\r\n";
    try {
        // Rethrowing lets the catches below read a std::exception's message; any other exception
        // type leaves only the heading.
        throw;
    } catch (const std::exception& e) {
        text += std::string("错误信息：") + e.what() + "\r\n";
    } catch (...) {
    }
    ShowFatalReport(text);
}

}  // namespace platform::win32
