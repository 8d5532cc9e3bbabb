/*
 * Each class saves the current setting in its constructor, points it at the given folder, and puts
 * the saved setting back in its destructor. A setting that was absent beforehand is removed again
 * instead of restored. Copying is deleted, so the restore runs once per object. Objects nested in
 * one scope restore in reverse order of construction.
 */
#pragma once
// The user's desktop and temporary-files folders pointed elsewhere for the life of an object,
// then back: the desktop through the user's shell folders in the registry, the temporary-files
// folder through the process's TMP and TEMP.
#include <windows.h>

#include <optional>
#include <string>

namespace testing_support {

class DesktopFolderAt {
public:
    // Opens the key, creating it if absent, and keeps it open until the destructor. It saves the
    // old value with its type, then writes the folder as REG_SZ.
    explicit DesktopFolderAt(const std::wstring& folder) {
        RegCreateKeyExW(HKEY_CURRENT_USER, Key, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
        DWORD size = sizeof saved_;
        // size goes in as the buffer's byte count and comes back as the bytes read. It is kept so
        // the restore writes back exactly that many bytes.
        hadValue_ = RegQueryValueExW(key_, L"Desktop", nullptr, &savedType_, reinterpret_cast<BYTE*>(saved_),
                                     &size) == ERROR_SUCCESS;
        savedSize_ = size;
        // The byte count includes the terminating null: a four-character folder is written as (4 +
        // 1) * 2 = 10 bytes.
        RegSetValueExW(key_, L"Desktop", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    }
    ~DesktopFolderAt() {
        // The value is restored with its saved type, so a REG_EXPAND_SZ value stays expandable.
        if (hadValue_) RegSetValueExW(key_, L"Desktop", 0, savedType_, reinterpret_cast<BYTE*>(saved_), savedSize_);
        else RegDeleteValueW(key_, L"Desktop");
        RegCloseKey(key_);
    }
    DesktopFolderAt(const DesktopFolderAt&) = delete;
    DesktopFolderAt& operator=(const DesktopFolderAt&) = delete;

private:
    static constexpr const wchar_t* Key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    HKEY key_ = nullptr;
    wchar_t saved_[MAX_PATH * 2] = {};
    DWORD savedType_ = REG_SZ, savedSize_ = 0;
    bool hadValue_ = false;
};

class TempFolderAt {
public:
    // tmp_ and temp_ are initialised before the body runs, so they hold the values from before the
    // change.
    explicit TempFolderAt(const std::wstring& folder) : tmp_(Get(L"TMP")), temp_(Get(L"TEMP")) {
        SetEnvironmentVariableW(L"TMP", folder.c_str());
        SetEnvironmentVariableW(L"TEMP", folder.c_str());
    }
    ~TempFolderAt() {
        // A null value deletes the variable, so a variable that Get reported as unset ends up
        // unset again.
        SetEnvironmentVariableW(L"TMP", tmp_ ? tmp_->c_str() : nullptr);
        SetEnvironmentVariableW(L"TEMP", temp_ ? temp_->c_str() : nullptr);
    }
    TempFolderAt(const TempFolderAt&) = delete;
    TempFolderAt& operator=(const TempFolderAt&) = delete;

private:
    static std::optional<std::wstring> Get(const wchar_t* name) {
        wchar_t value[MAX_PATH * 2] = {};
        const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH * 2);
        // GetEnvironmentVariableW returns 0 when the variable is absent, and returns the size it
        // needs when the buffer is too small. Both cases are treated here as no value.
        if (length == 0 || length >= MAX_PATH * 2) return std::nullopt;
        return std::wstring(value, length);
    }
    std::optional<std::wstring> tmp_, temp_;
};

}  // namespace testing_support
