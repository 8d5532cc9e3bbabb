#include "platform/win32/Win32System.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/win32/ComPtr.h"
#include "platform/win32/FatalReport.h"
#include "platform/win32/Gbk.h"
#include "platform/win32/Handles.h"
#include "platform/win32/NewFile.h"
#include "platform/win32/ProgramStart.h"
#include "platform/win32/ShellLinkFile.h"
#include "platform/win32/SystemFolders.h"
#include "platform/win32/SystemLibrary.h"
#include "platform/win32/Win32FileSystem.h"

namespace platform::win32 {

namespace {

static_assert(mb::Ok == MB_OK && mb::YesNo == MB_YESNO && mb::IconInformation == MB_ICONINFORMATION);

// The running-copy check asks for a snapshot of everything: heaps, processes, threads, modules.
constexpr DWORD SnapshotEverything = TH32CS_SNAPHEAPLIST | TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD | TH32CS_SNAPMODULE;
static_assert(SnapshotEverything == 15);

// File-system folders only, not below the domain, a status line, an edit box that is validated,
// and the resizable dialog.
constexpr UINT BrowseFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_STATUSTEXT | BIF_EDITBOX |
                             BIF_VALIDATE | BIF_NEWDIALOGSTYLE;
static_assert(BrowseFlags == 0x77);

MessageResult toResult(int id) {
    switch (id) {
        case IDCANCEL: return MessageResult::Cancel;
        case IDABORT: return MessageResult::Abort;
        case IDRETRY: return MessageResult::Retry;
        case IDIGNORE: return MessageResult::Ignore;
        case IDYES: return MessageResult::Yes;
        case IDNO: return MessageResult::No;
        default: return MessageResult::Ok;
    }
}

DWORD WINAPI threadEntry(LPVOID parameter) noexcept {
    std::unique_ptr<std::function<void()>> routine(static_cast<std::function<void()>*>(parameter));
    try {
        (*routine)();
    } catch (...) {
        ReportEscapedException();
    }
    return 0;
}

struct FreeItemList {
    void operator()(LPITEMIDLIST p) const { CoTaskMemFree(p); }
};
using UniqueItemList = Unique<LPITEMIDLIST, FreeItemList>;

// Names tried for a scratch file before giving up: "tool.zip", "tool-2.zip", ... "tool-99.zip".
constexpr int ScratchNames = 99;

// `name` with "-<number>" before its extension; the name itself for number 1.
std::string NumberedName(const std::string& name, int number) {
    if (number == 1) return name;
    const size_t dot = name.rfind('.');
    const size_t stem = dot == std::string::npos ? name.size() : dot;
    return name.substr(0, stem) + "-" + std::to_string(number) + name.substr(stem);
}

// The bytes written into a memory stream so far.
std::optional<std::vector<uint8_t>> StreamBytes(IStream* stream) {
    ULARGE_INTEGER size{};
    if (FAILED(stream->Seek({}, STREAM_SEEK_CUR, &size)) || size.QuadPart > MAXDWORD) return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
    ULONG got = 0;
    if (FAILED(stream->Seek({}, STREAM_SEEK_SET, nullptr)) ||
        FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got)) || got != bytes.size())
        return std::nullopt;
    return bytes;
}

bool WriteNewFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    const NewFile file = CreateNewFile(path, FILE_ATTRIBUTE_NORMAL);
    DWORD written = 0;
    return file.handle && WriteFile(file.handle.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                    nullptr) &&
           written == bytes.size();
}

// The scratch file's one handle reads, writes and may delete; others may only read. The system
// deletes the file when the handle closes, also when the process ends in any other way.
class Win32ScratchFile final : public ScratchFile {
public:
    Win32ScratchFile(UniqueHandle handle, std::string path) : handle_(std::move(handle)), path_(std::move(path)) {}

    const std::string& path() const override { return path_; }

    // A second handle to the same open file, so that its reads share the file's one opening.
    std::unique_ptr<InputFile> reader() override {
        HANDLE copy = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), handle_.get(), GetCurrentProcess(), &copy, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
            return nullptr;
        return InputFileOf(UniqueHandle(copy));
    }

private:
    UniqueHandle handle_;
    std::string path_;
};

// A name that stands for something already: a file, a folder, a link, or a file on its way out.
bool NameIsTaken(const std::wstring& path, DWORD error) {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
           (error == ERROR_ACCESS_DENIED && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES);
}

// The executable names of a process snapshot that GBK can hold: no other can be the product's.
std::vector<std::string> ExecutableNames(HANDLE snapshot) {
    std::vector<std::string> names;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        const std::wstring_view name(entry.szExeFile, wcsnlen(entry.szExeFile, MAX_PATH));
        if (std::optional<std::string> gbk = GbkFromWide(name)) names.push_back(std::move(*gbk));
    }
    return names;
}

}  // namespace

MessageResult Win32System::messageBox(const std::string& text, unsigned flags, const std::string& title) {
    if (!(flags & MB_SYSTEMMODAL)) flags |= MB_TASKMODAL;
    const std::wstring caption = WideFromGbk(title.empty() ? "信息：" : title);
    return toResult(MessageBoxW(nullptr, WideFromGbk(text).c_str(), caption.c_str(), flags));
}

void Win32System::fatalExit(const std::string& text) { ShowFatalReport(text); }

bool Win32System::diskFreeSpace(const std::string& directory, int64_t& freeToCaller, int64_t& totalBytes,
                                int64_t& totalFree) {
    ULARGE_INTEGER caller, total, free;
    caller.QuadPart = static_cast<ULONGLONG>(freeToCaller);
    total.QuadPart = static_cast<ULONGLONG>(totalBytes);
    free.QuadPart = static_cast<ULONGLONG>(totalFree);
    const std::wstring folder = SystemPath(directory);
    BOOL ok = !folder.empty() && GetDiskFreeSpaceExW(folder.c_str(), &caller, &total, &free);
    freeToCaller = static_cast<int64_t>(caller.QuadPart);
    totalBytes = static_cast<int64_t>(total.QuadPart);
    totalFree = static_cast<int64_t>(free.QuadPart);
    return ok != FALSE;
}

std::string Win32System::tempDirectory() { return LogicFolder(SystemFolder::Temp); }

// CREATE_NEW never opens what stands under the name; with FILE_FLAG_OPEN_REPARSE_POINT a link
// under the name is taken as the name being taken, not followed.
std::unique_ptr<ScratchFile> Win32System::writeScratchFile(const std::string& directory, const std::string& name,
                                                           Bytes bytes) {
    if (directory.empty() || bytes.size() > MAXDWORD) return nullptr;
    for (int number = 1; number <= ScratchNames; ++number) {
        std::string path = directory + NumberedName(name, number);
        const std::wstring systemPath = SystemPath(path);
        if (systemPath.empty()) return nullptr;
        UniqueHandle file = ownFile(CreateFileW(systemPath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                                nullptr, CREATE_NEW,
                                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE |
                                                    FILE_FLAG_OPEN_REPARSE_POINT,
                                                nullptr));
        if (!file) {
            if (NameIsTaken(systemPath, GetLastError())) continue;
            return nullptr;
        }
        DWORD written = 0;
        // A copy that could not be written whole goes with its handle.
        if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written != bytes.size())
            return nullptr;
        return std::make_unique<Win32ScratchFile>(std::move(file), std::move(path));
    }
    return nullptr;
}

bool Win32System::startThread(std::function<void()> routine) {
    auto* parameter = new std::function<void()>(std::move(routine));
    UniqueHandle thread(CreateThread(nullptr, 0, threadEntry, parameter, 0, nullptr));
    if (!thread) delete parameter;
    return static_cast<bool>(thread);
}

bool Win32System::comInitialize() { return SUCCEEDED(CoInitialize(nullptr)); }

void Win32System::comUninitialize() { CoUninitialize(); }

std::optional<std::vector<std::string>> Win32System::processNames() {
    UniqueHandle snapshot = ownFile(CreateToolhelp32Snapshot(SnapshotEverything, 0));
    if (!snapshot) return std::nullopt;
    return ExecutableNames(snapshot.get());
}

bool Win32System::runProgram(const std::string& path, const std::string& directory) {
    const std::wstring program = WideFromGbk(path), folder = WideFromGbk(directory);
    if (RunsElevated() && StartFromDesktopShell(program, folder)) return true;
    return StartDirectly(program, folder);
}

std::string Win32System::desktopDirectory() { return LogicFolder(SystemFolder::Desktop); }

bool Win32System::createShortcut(const std::string& name, const std::string& target, const std::string& directory) {
    const std::wstring linkPath = SystemPath(name + ".lnk");
    if (linkPath.empty()) return false;
    IShellLinkW* rawLink = nullptr;
    if (FAILED(CoCreateInstance(__uuidof(ShellLink), nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkW),
                                reinterpret_cast<void**>(&rawLink))))
        return false;
    ComPtr<IShellLinkW> link(rawLink);
    // A link without its target or show command is no shortcut to the product: saving it would
    // be reported as success.
    const std::wstring targetPath = WideFromGbk(target);
    if (FAILED(link.get()->SetPath(targetPath.c_str())) || FAILED(link.get()->SetShowCmd(SW_SHOW)) ||
        FAILED(link.get()->SetWorkingDirectory(WideFromGbk(directory).c_str())))
        return false;
    // Saved into memory and written as a new file that replaces the name: a link standing under
    // the name is replaced, not written through.
    IPersistStream* rawPersist = nullptr;
    if (FAILED(link.get()->QueryInterface(__uuidof(IPersistStream), reinterpret_cast<void**>(&rawPersist))))
        return false;
    ComPtr<IPersistStream> persist(rawPersist);
    IStream* rawStream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &rawStream))) return false;
    ComPtr<IStream> stream(rawStream);
    if (FAILED(persist.get()->Save(stream.get(), TRUE))) return false;
    std::optional<std::vector<uint8_t>> bytes = StreamBytes(stream.get());
    if (!bytes) return false;
    // A location block with the target's path garbled would start nothing; the item list holds it
    // whole.
    if (!AnsiCodePageHolds(targetPath)) bytes = WithoutLocationBlock(std::move(*bytes));
    return WriteNewFile(linkPath, *bytes);
}

// The browser's texts come back in UTF-16: a name GBK cannot hold is marked as such, never
// handed on as a path it would not be.
FolderBrowseResult Win32System::browseForFolder(WindowId owner, const std::string& title) {
    auto folderLocation = systemFunction<decltype(SHGetFolderLocation)>(L"shell32.dll", "SHGetFolderLocation");
    auto browse = systemFunction<decltype(SHBrowseForFolderW)>(L"shell32.dll", "SHBrowseForFolderW");
    auto pathOf = systemFunction<decltype(SHGetPathFromIDListW)>(L"shell32.dll", "SHGetPathFromIDListW");
    if (!folderLocation || !browse || !pathOf) return {};  // nothing chosen
    HWND ownerWindow = static_cast<HWND>(owner.value);
    LPITEMIDLIST rawRoot = nullptr;
    folderLocation(ownerWindow, CSIDL_DESKTOP, nullptr, 0, &rawRoot);
    UniqueItemList root(rawRoot);

    std::wstring displayName(MAX_PATH, L' ');
    const std::wstring wideTitle = WideFromGbk(title);
    BROWSEINFOW info{};
    info.hwndOwner = ownerWindow;
    info.pidlRoot = root.get();
    info.pszDisplayName = displayName.data();
    info.lpszTitle = wideTitle.c_str();
    info.ulFlags = BrowseFlags;
    UniqueItemList chosen(browse(&info));

    FolderBrowseResult result;
    result.hasItem = static_cast<bool>(chosen);
    const std::wstring_view name(displayName.c_str());
    result.displayName = GbkFromWideMarked(name);
    result.outsideGbk = !GbkFromWide(name);
    if (chosen) {
        wchar_t path[MAX_PATH + 1] = {};
        if (pathOf(chosen.get(), path)) {
            result.path = GbkFromWide(path);
            result.outsideGbk = result.outsideGbk || !result.path;
        }
    }
    return result;
}

}  // namespace platform::win32
