/*
 * Starts a program either through the desktop shell's ShellExecute or with CreateProcessW, and
 * tells whether this process's token is elevated. DesktopShellApplication walks a chain of COM
 * objects: the shell's window list, the desktop window's dispatch, its top-level browser service,
 * the active shell view, that view's background object, its folder view and finally the
 * Application object, queried for IShellDispatch2. Any failed step ends the walk with an empty
 * pointer. Each raw pointer is wrapped in ComPtr as soon as it is obtained.
 */
#include "platform/win32/ProgramStart.h"

#include <windows.h>
#include <exdisp.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/win32/ComPtr.h"
#include "platform/win32/Handles.h"

namespace platform::win32 {

namespace {

// The shell's list of its windows, and the service that leads from a window to its browser.
constexpr CLSID ShellWindowsClass = {0x9ba05972, 0xf6a8, 0x11cf, {0xa4, 0x42, 0x00, 0xa0, 0xc9, 0x0a, 0x8f, 0x39}};
constexpr GUID TopLevelBrowserService = {0x4c96be40, 0x915c, 0x11cf, {0x99, 0xd3, 0x00, 0xaa, 0x00, 0x4a, 0xe8, 0x37}};

// A BSTR owned for the length of one call.
class Bstr {
public:
    // SysAllocStringLen takes the length explicitly, so embedded nulls are kept. A failed
    // allocation leaves value_ null, which operator bool reports.
    explicit Bstr(const std::wstring& text) : value_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~Bstr() { SysFreeString(value_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return value_; }
    explicit operator bool() const { return value_ != nullptr; }

private:
    BSTR value_;
};

// The VARIANT borrows the Bstr's string and does not copy it. It must never go to VariantClear,
// and it is valid only while `text` lives.
VARIANT StringVariant(const Bstr& text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = text.get();
    return v;
}

// The desktop's folder view, found through the shell's window list: the desktop is one of the
// windows the shell keeps, and its view answers for the shell application behind it.
ComPtr<IShellDispatch2> DesktopShellApplication() {
    IShellWindows* rawWindows = nullptr;
    // CLSCTX_LOCAL_SERVER: the window list is served by the shell's own process, so COM must
    // already be initialized on this thread.
    if (FAILED(CoCreateInstance(ShellWindowsClass, nullptr, CLSCTX_LOCAL_SERVER, __uuidof(IShellWindows),
                                reinterpret_cast<void**>(&rawWindows))))
        return {};
    ComPtr<IShellWindows> windows(rawWindows);
    // Both location arguments are VT_EMPTY. SWC_DESKTOP alone selects the window, and
    // SWFO_NEEDDISPATCH asks for its IDispatch.
    VARIANT none;
    VariantInit(&none);
    long desktopWindow = 0;
    IDispatch* rawDesktop = nullptr;
    // This compares with S_OK rather than using FAILED, because a search that finds no window
    // returns S_FALSE, a success code, and gives no dispatch.
    if (windows.get()->FindWindowSW(&none, &none, SWC_DESKTOP, &desktopWindow, SWFO_NEEDDISPATCH, &rawDesktop) != S_OK)
        return {};
    ComPtr<IDispatch> desktop(rawDesktop);
    ComPtr<IServiceProvider> services = QueryCom<IServiceProvider>(desktop.get());
    IShellBrowser* rawBrowser = nullptr;
    if (!services || FAILED(services.get()->QueryService(TopLevelBrowserService, __uuidof(IShellBrowser),
                                                         reinterpret_cast<void**>(&rawBrowser))))
        return {};
    ComPtr<IShellBrowser> browser(rawBrowser);
    IShellView* rawView = nullptr;
    // The view pointer is checked as well as the HRESULT, so a call that succeeds with no view
    // still ends the walk.
    if (FAILED(browser.get()->QueryActiveShellView(&rawView)) || !rawView) return {};
    ComPtr<IShellView> view(rawView);
    IDispatch* rawBackground = nullptr;
    // SVGIO_BACKGROUND asks for the view's own object rather than an item selected in it.
    if (FAILED(view.get()->GetItemObject(SVGIO_BACKGROUND, __uuidof(IDispatch),
                                         reinterpret_cast<void**>(&rawBackground))))
        return {};
    ComPtr<IDispatch> background(rawBackground);
    ComPtr<IShellFolderViewDual> folderView = QueryCom<IShellFolderViewDual>(background.get());
    IDispatch* rawApplication = nullptr;
    if (!folderView || FAILED(folderView.get()->get_Application(&rawApplication))) return {};
    ComPtr<IDispatch> application(rawApplication);
    return QueryCom<IShellDispatch2>(application.get());
}

}  // namespace

bool RunsElevated() {
    HANDLE rawToken = nullptr;
    // Any failure to open or query the token counts as not elevated, and runProgram then starts
    // the program directly.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return false;
    UniqueHandle token(rawToken);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    return GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
           elevation.TokenIsElevated != 0;
}

bool StartFromDesktopShell(const std::wstring& path, const std::wstring& directory) {
    ComPtr<IShellDispatch2> shell = DesktopShellApplication();
    // All four objects are built before the check, so a missing shell and a failed allocation
    // share one return.
    const Bstr file(path), folder(directory), operation(L"open");
    if (!shell || !file || !folder || !operation) return false;
    VARIANT noArguments;
    VariantInit(&noArguments);
    VARIANT show;
    VariantInit(&show);
    show.vt = VT_I4;
    show.lVal = SW_SHOWNORMAL;
    // The result only says that the shell accepted the request. Nothing here waits for the program
    // or learns whether it started.
    return SUCCEEDED(shell.get()->ShellExecute(file.get(), noArguments, StringVariant(folder),
                                               StringVariant(operation), show));
}

bool StartDirectly(const std::wstring& path, const std::wstring& directory) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION info{};
    // The quotes make the whole path the child's first argument even when it holds spaces. The
    // buffer is a mutable std::wstring because CreateProcessW may write into its command line.
    std::wstring commandLine = L"\"" + path + L"\"";
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(),
                        &startup, &info))
        return false;
    // Both handles close on return. Closing them does not end the child.
    UniqueHandle process(info.hProcess), thread(info.hThread);
    // The wait's result is ignored, so a timeout or a program without a message loop still counts
    // as started.
    WaitForInputIdle(process.get(), 1000);
    return true;
}

}  // namespace platform::win32
