#pragma once
// The operating-system services that the installer logic calls, in plain C++ types.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Types.h"

namespace platform {

// What the system's folder browser gave back, before any of the logic's rules apply.
// Texts are GBK; a character GBK cannot hold shows as "?" in the display name.
struct FolderBrowseResult {
    bool hasItem = false;                // the browser returned an item list
    std::string displayName;             // the display-name buffer up to its first zero character
    std::optional<std::string> path;     // the item's file-system path; empty when it has none or
                                         // GBK cannot hold it
    bool outsideGbk = false;             // the display name or the path holds a character GBK
                                         // cannot hold
};

// A file of the program's own: made new, never through a name that was there before, and removed
// when the object goes or the process ends, whichever way it ends.
class ScratchFile {
public:
    virtual ~ScratchFile() = default;
    virtual const std::string& path() const = 0;
    // Reads the file through the handle that made it: while the object lives nobody else may
    // write, rename or delete the file. Empty when no reader can be had.
    virtual std::unique_ptr<InputFile> reader() = 0;
};

class System {
public:
    virtual ~System() = default;

    // Shown without an owner; the title, flags and result follow the installer's conventions
    // (empty title: "信息："; task-modal unless system-modal is asked for).
    virtual MessageResult messageBox(const std::string& text, unsigned flags,
                                     const std::string& title) = 0;
    // Error box "错误" with the given text, then exit code -1 without the exit cleanup.
    virtual void fatalExit(const std::string& text) = 0;

    // GetDiskFreeSpaceEx: bytes free to the caller, total bytes, total free bytes.
    virtual bool diskFreeSpace(const std::string& directory, int64_t& freeToCaller,
                               int64_t& totalBytes, int64_t& totalFree) = 0;

    // As GetTempPath reports it, with a trailing backslash. A folder GBK cannot hold comes as a
    // stand-in that the other calls here take as that folder, with names joined to it.
    virtual std::string tempDirectory() = 0;
    // Writes the bytes in one write to a new file in `directory` (which ends in a backslash)
    // named `name`, or, where that name is taken, `name` with "-2", "-3", ... before its
    // extension. Never opens or removes a file that was there. Empty when no file could be made
    // and written whole; a partial file is gone again.
    virtual std::unique_ptr<ScratchFile> writeScratchFile(const std::string& directory, const std::string& name,
                                                          Bytes bytes) = 0;

    // Starts a thread; its handle is closed at once and it is never joined.
    virtual bool startThread(std::function<void()> routine) = 0;
    // A single-threaded apartment for the calling thread; true when it was had (also when the
    // thread had one already), and then it must be released once.
    virtual bool comInitialize() = 0;
    virtual void comUninitialize() = 0;

    // Executable file names of the running processes; empty when no snapshot can be had.
    virtual std::optional<std::vector<std::string>> processNames() = 0;
    // Starts the program at `path` in a normal window, as itself (the path is the application,
    // never a shorter path that ends at a space) and with `directory` as its current folder;
    // as the user who started the installer where the system offers a way, otherwise directly.
    virtual bool runProgram(const std::string& path, const std::string& directory) = 0;

    // The desktop directory with a trailing backslash, or empty; one GBK cannot hold comes as a
    // stand-in, as the temporary-files folder does.
    virtual std::string desktopDirectory() = 0;
    // A shell link `name` + ".lnk" to `target`, show command SW_SHOW, starting in `directory`.
    virtual bool createShortcut(const std::string& name, const std::string& target, const std::string& directory) = 0;

    // The folder browser, modal to `owner`, rooted at the desktop, flags 0x77.
    virtual FolderBrowseResult browseForFolder(WindowId owner, const std::string& title) = 0;
};

}  // namespace platform
