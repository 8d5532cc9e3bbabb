// The yardstick of the start-up benchmark: a program that shows one frameless window of the
// installer's size and place, filled with the installer's page blue, and does nothing else.
#include <windows.h>

namespace {

constexpr int Width = 250, Height = 400;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hbrBackground = CreateSolidBrush(RGB(0x16, 0x83, 0xC4));
    wc.lpszClassName = "BareWindow";
    RegisterClassA(&wc);
    const int left = (GetSystemMetrics(SM_CXSCREEN) - Width) / 2;
    const int top = 300;  // where the installer puts its window
    HWND w = CreateWindowExA(WS_EX_APPWINDOW, "BareWindow", "bare", WS_POPUP, left, top, Width, Height, nullptr,
                             nullptr, instance, nullptr);
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    DeleteObject(wc.hbrBackground);
    return 0;
}
