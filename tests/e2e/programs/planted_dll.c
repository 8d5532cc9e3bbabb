/* planted_dll.dll: stands in for a DLL that someone put beside a downloaded program under the name
 * of a system DLL. Whenever a process loads it, it appends that process's program path to
 * "ran\<its own file name>.txt" beside itself, and stays loaded as a real attack would. It uses
 * kernel32 only and no C runtime, so it is the whole of what runs when it is loaded. */
#include <windows.h>

static void RecordLoad(HINSTANCE self) {
    WCHAR marker[MAX_PATH + 16];
    DWORD length = GetModuleFileNameW(self, marker, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    DWORD slash = length;
    while (slash > 0 && marker[slash - 1] != L'\\') --slash;
    WCHAR name[MAX_PATH];
    lstrcpyW(name, marker + slash);
    lstrcpyW(marker + slash, L"ran\\");
    lstrcatW(marker, name);
    lstrcatW(marker, L".txt");

    WCHAR program[MAX_PATH + 2];
    DWORD programLength = GetModuleFileNameW(NULL, program, MAX_PATH);
    program[programLength++] = L'\n';
    char line[4 * (MAX_PATH + 2)];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, program, (int)programLength, line, sizeof line, NULL, NULL);

    HANDLE file = CreateFileW(marker, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(file, line, (DWORD)bytes, &written, NULL);
    CloseHandle(file);
}

/* The DLL's entry itself: no C runtime start-up runs before it. */
BOOL WINAPI DllMainCRTStartup(HINSTANCE self, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) RecordLoad(self);
    return TRUE;
}
