/* The main program of another brand's product, for the installer built for that brand: it
   shows one message box, whose window the end-to-end test finds by the program's file name. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command, int show) {
    (void)instance, (void)previous, (void)command, (void)show;
    return MessageBoxA(NULL, "installed and started", "product", MB_OK) ? 0 : 1;
}
