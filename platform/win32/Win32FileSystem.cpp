#include "platform/win32/Win32FileSystem.h"

#include <windows.h>

#include <cstdint>

#include "platform/win32/Gbk.h"
#include "platform/win32/Handles.h"
#include "platform/win32/NewFile.h"
#include "platform/win32/WidePath.h"

namespace platform::win32 {

namespace {

static_assert(attr::ReadOnly == FILE_ATTRIBUTE_READONLY && attr::Hidden == FILE_ATTRIBUTE_HIDDEN &&
              attr::System == FILE_ATTRIBUTE_SYSTEM && attr::Directory == FILE_ATTRIBUTE_DIRECTORY &&
              attr::Archive == FILE_ATTRIBUTE_ARCHIVE && attr::Normal == FILE_ATTRIBUTE_NORMAL);
static_assert(error::AlreadyExists == ERROR_ALREADY_EXISTS);

// The calling thread's last error as a failed status; a failure the system gave no code for
// still fails.
Status lastError() {
    const DWORD code = GetLastError();
    return {code ? static_cast<uint32_t>(code) : static_cast<uint32_t>(ERROR_GEN_FAILURE)};
}

FILETIME toFiletime(FileTime time) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(time.ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(time.ticks >> 32);
    return ft;
}

// Under wine a name with a trailing backslash leads through a link to its folder.
std::wstring WithoutTrailingBackslash(const std::wstring& path) {
    if (!EndsWithBackslash(path)) return path;
    std::wstring name = path.substr(0, path.size() - 1);
    const bool root = name.empty() || name.back() == L':';
    return root ? path : name;
}

class Win32OutputFile : public OutputFile {
public:
    explicit Win32OutputFile(UniqueHandle handle) : handle_(std::move(handle)) {}

    Status write(Bytes bytes) override {
        while (!bytes.empty()) {
            DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
            DWORD written = 0;
            if (!WriteFile(handle_.get(), bytes.data(), chunk, &written, nullptr)) return lastError();
            // A write that takes nothing without an error: the device has no room left.
            if (written == 0) return {ERROR_DISK_FULL};
            bytes = bytes.subspan(written);
        }
        return {};
    }

    bool isDiskFile() const override { return GetFileType(handle_.get()) == FILE_TYPE_DISK; }

    bool setTimes(FileTime creation, FileTime access, FileTime write) override {
        FILETIME c = toFiletime(creation), a = toFiletime(access), w = toFiletime(write);
        return SetFileTime(handle_.get(), creation.ticks ? &c : nullptr, access.ticks ? &a : nullptr,
                           write.ticks ? &w : nullptr) != FALSE;
    }

    // Zero times and zero attributes leave those values as they are. Windows 7 has this call.
    bool setTimesAndAttributes(FileTime creation, FileTime access, FileTime write, uint32_t attributes) override {
        FILE_BASIC_INFO info{};
        info.CreationTime.QuadPart = static_cast<LONGLONG>(creation.ticks);
        info.LastAccessTime.QuadPart = static_cast<LONGLONG>(access.ticks);
        info.LastWriteTime.QuadPart = static_cast<LONGLONG>(write.ticks);
        info.FileAttributes = attributes;
        return SetFileInformationByHandle(handle_.get(), FileBasicInfo, &info, sizeof info) != FALSE;
    }

private:
    UniqueHandle handle_;
};

class Win32InputFile : public InputFile {
public:
    explicit Win32InputFile(UniqueHandle handle) : handle_(std::move(handle)) {}

    std::optional<uint64_t> size() override {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(handle_.get(), &size)) return std::nullopt;
        return static_cast<uint64_t>(size.QuadPart);
    }

    std::optional<size_t> readAt(uint64_t offset, std::span<uint8_t> buffer) override {
        LARGE_INTEGER position;
        position.QuadPart = static_cast<LONGLONG>(offset);
        if (offset > static_cast<uint64_t>(INT64_MAX) ||
            !SetFilePointerEx(handle_.get(), position, nullptr, FILE_BEGIN)) {
            readError_ = offset > static_cast<uint64_t>(INT64_MAX) ? ERROR_NEGATIVE_SEEK : lastError().error;
            return std::nullopt;
        }
        size_t done = 0;
        while (done < buffer.size()) {
            size_t left = buffer.size() - done;
            DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
            DWORD got = 0;
            if (!ReadFile(handle_.get(), buffer.data() + done, chunk, &got, nullptr)) {
                readError_ = lastError().error;
                return std::nullopt;
            }
            if (got == 0) break;  // end of the file
            done += got;
        }
        return done;
    }

    uint32_t readError() const override { return readError_; }

private:
    UniqueHandle handle_;
    uint32_t readError_ = 0;
};

}  // namespace

bool Win32FileSystem::exists(const std::string& path) {
    const std::optional<std::wstring> name = FilePath(path);
    return !path.empty() && name && GetFileAttributesW(name->c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A reparse point is a link when its tag says it stands for another name (junction, mount point,
// symbolic link), not when it is, say, a cloud-files placeholder. Wine shows its links as
// reparse points without a tag, and a tag that cannot be read counts as a link too.
bool Win32FileSystem::isLink(const std::string& path) {
    const std::optional<std::wstring> wide = FilePath(path);
    if (!wide) return false;
    const std::wstring name = WithoutTrailingBackslash(*wide);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    WIN32_FIND_DATAW found{};
    const UniqueFind search = ownFind(FindFirstFileW(name.c_str(), &found));
    const DWORD tag = search ? found.dwReserved0 : 0;
    return tag == 0 || IsReparseTagNameSurrogate(tag);
}

Status Win32FileSystem::createDirectory(const std::string& path) {
    const std::optional<std::wstring> name = FilePath(path);
    if (!name) return {ERROR_FILENAME_EXCED_RANGE};
    if (!CreateDirectoryW(name->c_str(), nullptr)) return lastError();
    return {};
}

bool Win32FileSystem::setAttributes(const std::string& path, uint32_t attributes) {
    const std::optional<std::wstring> name = FilePath(path);
    return name && SetFileAttributesW(name->c_str(), attributes) != FALSE;
}

CreatedFile Win32FileSystem::createFile(const std::string& path, uint32_t attributes) {
    const std::optional<std::wstring> name = FilePath(path);
    if (!name) return {nullptr, {ERROR_FILENAME_EXCED_RANGE}};
    NewFile created = CreateNewFile(*name, attributes);
    if (!created.handle) return {nullptr, {static_cast<uint32_t>(created.error)}};
    return {std::make_unique<Win32OutputFile>(std::move(created.handle)), {}};
}

OpenedFile Win32FileSystem::openForReading(const std::string& path) {
    const std::optional<std::wstring> name = FilePath(path);
    if (!name) return {nullptr, {ERROR_FILENAME_EXCED_RANGE}};
    // Delete sharing lets the installer remove its archive copy while the extraction still
    // holds it: the name goes when the last handle closes.
    UniqueHandle handle = ownFile(CreateFileW(name->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return {nullptr, lastError()};
    return {InputFileOf(std::move(handle)), {}};
}

std::unique_ptr<InputFile> InputFileOf(UniqueHandle handle) {
    return std::make_unique<Win32InputFile>(std::move(handle));
}

bool Win32FileSystem::isGbkLeadByte(uint8_t byte) const { return IsGbkLeadByte(byte); }

std::optional<std::string> Win32FileSystem::gbkFromUtf8(std::string_view text) const { return GbkFromUtf8(text); }

// A current folder that GBK cannot hold is no folder the logic could name: none.
std::string Win32FileSystem::currentDirectory() {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return {};
    std::wstring directory(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, directory.data());
    directory.resize(length < needed ? length : 0);
    return GbkFromWide(directory).value_or(std::string());
}

}  // namespace platform::win32
