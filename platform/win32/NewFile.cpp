#include "platform/win32/NewFile.h"

#include <cstddef>
#include <cstring>
#include <vector>


namespace platform::win32 {

namespace {

// Enough names to step over leftovers of earlier runs in the same folder.
constexpr unsigned TemporaryNameTries = 100;

DWORD LastErrorCode() {
    const DWORD code = GetLastError();
    return code ? code : static_cast<DWORD>(ERROR_GEN_FAILURE);
}

NewFile Opened(HANDLE handle) {
    UniqueHandle owned = ownFile(handle);
    const DWORD error = owned ? 0 : LastErrorCode();
    return {std::move(owned), error};
}

// On Windows, FILE_FLAG_OPEN_REPARSE_POINT makes the call act on a link itself instead of on
// what it leads to; a CREATE_NEW on a name that is a link fails.
NewFile CreateNew(const std::wstring& path, DWORD access, DWORD attributes) {
    return Opened(CreateFileW(path.c_str(), access, 0, nullptr, CREATE_NEW, attributes | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr));
}

// Opened for writing without being emptied, the existing name gives the causes the caller
// tells apart: a file in use, a read-only file, a folder.
NewFile OpenExisting(const std::wstring& path) {
    return Opened(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr));
}

bool NameTaken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// Under wine a symbolic link that leads nowhere exists for CREATE_NEW but cannot be opened.
bool LeadsNowhere(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// "~<process>-<try>.tmp" in the folder of `path`.
std::wstring TemporaryName(const std::wstring& path, unsigned attempt) {
    const size_t slash = path.rfind(L'\\');
    std::wstring name;
    if (slash != std::wstring::npos) name = path.substr(0, slash + 1);
    else if (path.size() > 1 && path[1] == L':') name = path.substr(0, 2);
    wchar_t tail[32];
    wsprintfW(tail, L"~%lx-%x.tmp", GetCurrentProcessId(), attempt);
    return name + tail;
}

NewFile CreateTemporaryBeside(const std::wstring& path, DWORD attributes) {
    NewFile created;
    for (unsigned attempt = 0; attempt < TemporaryNameTries; ++attempt) {
        created = CreateNew(TemporaryName(path, attempt), GENERIC_WRITE | DELETE, attributes);
        if (created.handle || !NameTaken(created.error)) break;
    }
    return created;
}

// Gives the open file the name `path`, replacing what stands there: the name itself changes
// hands, so the file a link leads to or another name of the same file is left alone.
DWORD RenameOver(HANDLE file, const std::wstring& name) {
    if (name.empty()) return ERROR_INVALID_NAME;
    const size_t nameBytes = name.size() * sizeof(WCHAR);
    std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(WCHAR));
    FILE_RENAME_INFO info{};
    info.ReplaceIfExists = TRUE;
    info.RootDirectory = nullptr;
    info.FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(buffer.data(), &info, offsetof(FILE_RENAME_INFO, FileName));
    std::memcpy(buffer.data() + offsetof(FILE_RENAME_INFO, FileName), name.data(), nameBytes);
    if (!SetFileInformationByHandle(file, FileRenameInfo, buffer.data(), static_cast<DWORD>(buffer.size())))
        return LastErrorCode();
    return 0;
}

// The file goes when its handle closes; a read-only file would refuse to go.
void DeleteOnClose(HANDLE file) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

NewFile ReplaceWithNew(const std::wstring& path, DWORD attributes) {
    NewFile temporary = CreateTemporaryBeside(path, attributes);
    if (!temporary.handle) return temporary;
    if (const DWORD error = RenameOver(temporary.handle.get(), path)) {
        DeleteOnClose(temporary.handle.get());
        return {UniqueHandle(), error};
    }
    return temporary;
}

}  // namespace

NewFile CreateNewFile(const std::wstring& path, DWORD attributes) {
    NewFile created = CreateNew(path, GENERIC_WRITE, attributes);
    if (created.handle || !NameTaken(created.error)) return created;
    NewFile existing = OpenExisting(path);
    if (existing.handle && GetFileType(existing.handle.get()) != FILE_TYPE_DISK) return existing;
    if (!existing.handle && !LeadsNowhere(existing.error)) return existing;
    existing.handle.reset();
    return ReplaceWithNew(path, attributes);
}

}  // namespace platform::win32
