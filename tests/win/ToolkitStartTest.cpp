// What the toolkit does for start-up before any window exists.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "platform/win32/Win32Toolkit.h"
#include "tests/win/ScratchDir.h"

namespace {

using testing_support::ScratchDir;

TEST(ToolkitStart, MakesTheProgramsFolderCurrentAndOleReadyOnThisThread) {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    ASSERT_TRUE(SetCurrentDirectoryA(temp));

    platform::win32::Win32Toolkit toolkit;

    // Worked out in UTF-16, where no character's half is a backslash.
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    *std::wcsrchr(program, L'\\') = L'\0';
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    EXPECT_EQ(_wcsicmp(current, program), 0);

    // A second initialisation of the same apartment reports that it was already there.
    HRESULT again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EXPECT_EQ(again, S_FALSE);
    if (SUCCEEDED(again)) CoUninitialize();
}

// The same start-up in a copy of this program named q錦.exe: 錦 is E5 5C in GBK, so a byte-wise
// search for the last backslash would cut the name inside its last character.
TEST(ToolkitStart, ProgramNameEndingInA5CTrailByteStillGivesItsFolder) {
    ScratchDir dir("toolkit-start");
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string copy = dir / "q錦.exe";
    ASSERT_TRUE(CopyFileA(self, copy.c_str(), FALSE));
    std::string commandLine =
        "\"" + copy + "\" --gtest_filter=ToolkitStart.MakesTheProgramsFolderCurrentAndOleReadyOnThisThread";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(code, 0u) << "the copy's start-up did not make its own folder current";
}

}  // namespace
