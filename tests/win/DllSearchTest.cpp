// The DLL search of a system without SetDefaultDllDirectories (Windows 7 without its update): after
// LoadSystemDllsFirst, a DLL of its table asked for by name comes from the system folder even when
// a file of that name lies beside the program.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Handle.h"
#include "platform/win32/DllSearch.h"

namespace {

struct CloseRegistryKey {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using UniqueRegistryKey = platform::Unique<HKEY, CloseRegistryKey>;

std::wstring moduleFile(HMODULE module) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path, length < MAX_PATH ? length : 0);
}

std::wstring folderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

std::wstring systemFolder() {
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    return std::wstring(path, length < MAX_PATH ? length : 0);
}

bool sameFolder(const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

// Copies of the test DLL planted_dll.dll beside this program under the given names, each with a
// native-first override: wine then takes a DLL asked for by name from beside the program, as
// Windows does for any DLL that is not a KnownDLL. Both are undone at the end.
class PlantedBesideTheProgram {
public:
    explicit PlantedBesideTheProgram(const std::vector<std::wstring>& names) {
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr);
        overrides_.reset(key);
        const std::wstring folder = folderOf(moduleFile(nullptr));
        for (const std::wstring& name : names) {
            const std::wstring copy = folder + L"\\" + name;
            if (!CopyFileW((folder + L"\\planted_dll.dll").c_str(), copy.c_str(), FALSE)) return;
            copies_.push_back(copy);
            const std::wstring module = name.substr(0, name.size() - 4);  // without ".dll"
            static constexpr wchar_t nativeFirst[] = L"native,builtin";
            if (RegSetValueExW(overrides_.get(), module.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(nativeFirst),
                               sizeof nativeFirst) != ERROR_SUCCESS) {
                return;
            }
            modules_.push_back(module);
        }
    }
    ~PlantedBesideTheProgram() {
        for (const std::wstring& module : modules_) RegDeleteValueW(overrides_.get(), module.c_str());
        for (const std::wstring& copy : copies_) DeleteFileW(copy.c_str());
    }
    PlantedBesideTheProgram(const PlantedBesideTheProgram&) = delete;
    PlantedBesideTheProgram& operator=(const PlantedBesideTheProgram&) = delete;

    size_t count() const { return modules_.size(); }

private:
    UniqueRegistryKey overrides_;
    std::vector<std::wstring> copies_, modules_;
};

TEST(DllSearch, WithoutDefaultDirectoriesTheTablesDllsComeFromTheSystemFolder) {
    const std::wstring system = systemFolder();
    std::vector<std::wstring> names;
    for (const wchar_t* name : platform::win32::SystemDllsLoadedFirst()) {
        if (GetFileAttributesW((system + L"\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES) names.push_back(name);
    }
    ASSERT_FALSE(names.empty()) << "no DLL of the table in the system folder";
    // A system DLL the table does not hold: it shows that a planted file is taken here.
    const std::wstring outside = L"msimg32.dll";
    names.push_back(outside);
    PlantedBesideTheProgram planted(names);
    ASSERT_EQ(planted.count(), names.size());

    platform::win32::LoadSystemDllsFirst();

    for (const std::wstring& name : names) {
        HMODULE module = LoadLibraryW(name.c_str());
        ASSERT_NE(module, nullptr) << name;
        const std::wstring file = moduleFile(module);
        FreeLibrary(module);
        if (name == outside) {
            EXPECT_TRUE(sameFolder(folderOf(file), folderOf(moduleFile(nullptr)))) << file;
        } else {
            EXPECT_TRUE(sameFolder(folderOf(file), system)) << file;
        }
    }
}

}  // namespace
