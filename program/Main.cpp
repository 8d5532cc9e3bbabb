// Program entry of installer.exe: the real platform under the installer logic. The runtime's
// start-up calls main for a windowed program too, with the command line already split.
#include <cstdlib>

#include "app/Installer.h"
#include "payload/Payload.h"
#include "platform/win32/DllSearch.h"
#include "platform/win32/FatalReport.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32System.h"
#include "platform/win32/Win32Toolkit.h"
#include "ui/InstallerWindow.h"
#include "ui/Pictures.h"

namespace {

[[noreturn]] void RunToTheEnd() {
    // OLE for this thread, the program's folder as current directory; the window's pictures
    // start decoding at once.
    const platform::WindowDesc& window = ui::InstallerWindow();
    platform::win32::Win32Toolkit toolkit(window.controls);
    platform::win32::Win32System system;
    platform::win32::Win32FileSystem files;
    // The brand and product of this program file, given by the build (add_installer_program).
    const app::BrandChoice brand{INSTALLER_BRAND_CODE, INSTALLER_PRODUCT_INDEX};
    app::Installer installer(system, toolkit, app::ArchiveExtraction(files), brand, PayloadBytes(),
                             PayloadDigestBytes(), platform::bytesOf(CompletionPicture));
    int code = app::RunInstaller(system, toolkit, installer, window);
    // The loop ends when the window is gone (a system close such as Alt+F4), possibly in the
    // middle of an extraction. The install worker is never joined and still calls into the
    // objects above: end the process here, as every other ending does, rather than return
    // into their destructors.
    std::_Exit(code);
}

}  // namespace

int main() {
    // Before the toolkit sets up OLE and anything asks for a DLL by name; nothing the runtime
    // starts before main loads one.
    platform::win32::LoadDllsFromTheSystemFolderOnly();
    try {
        RunToTheEnd();
    } catch (...) {
        // The created event runs inside the window's load, outside any window procedure.
        platform::win32::ReportEscapedException();
    }
}
