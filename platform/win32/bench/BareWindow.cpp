// The yardstick of the start-up benchmark: a program that shows one frameless window of the
// installer's size and place, filled with the installer's page blue, and does nothing else.
// Built with WITH_SYSTEM_SETUP it first sets up OLE for its thread, as the installer does before
// its window (the installer loads the common controls and the shell later, when first used),
// which tells the system's share of the installer's start-up from its own. Like the installer's,
// its window is a wide-character one.
#include <windows.h>
#ifdef WITH_SYSTEM_SETUP
#include <ole2.h>
#endif

namespace {

constexpr int Width = 250, Height = 400;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
#ifdef WITH_SYSTEM_SETUP
    OleInitialize(nullptr);
#endif
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hbrBackground = CreateSolidBrush(RGB(0x16, 0x83, 0xC4));
    wc.lpszClassName = L"BareWindow";
    RegisterClassW(&wc);
    const int left = (GetSystemMetrics(SM_CXSCREEN) - Width) / 2;
    const int top = 300;  // where the installer puts its window
    HWND w = CreateWindowExW(WS_EX_APPWINDOW, L"BareWindow", L"bare", WS_POPUP, left, top, Width, Height, nullptr,
                             nullptr, instance, nullptr);
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DeleteObject(wc.hbrBackground);
    return 0;
}
