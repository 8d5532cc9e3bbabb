/*
 * Win32System is the Windows side of the platform::System interface. It overrides that interface's
 * operations: message boxes, fatal exit, disk space and temporary-folder queries, scratch files,
 * threads, COM set-up, process names, launching programs, desktop shortcuts and folder browsing.
 */
#pragma once
// The real operating-system services behind platform::System.
#include "platform/System.h"

namespace platform::win32 {

class Win32System : public System {
public:
    MessageResult messageBox(const std::string& text, unsigned flags, const std::string& title) override;
    void fatalExit(const std::string& text) override;
    bool diskFreeSpace(const std::string& directory, int64_t& freeToCaller, int64_t& totalBytes,
                       int64_t& totalFree) override;
    std::string tempDirectory() override;
    // The caller owns the returned ScratchFile through the unique_ptr.
    std::unique_ptr<ScratchFile> writeScratchFile(const std::string& directory, const std::string& name,
                                                  Bytes bytes) override;
    bool startThread(std::function<void()> routine) override;
    bool comInitialize() override;
    void comUninitialize() override;
    // An empty optional means no list was obtained, which differs from an empty list.
    std::optional<std::vector<std::string>> processNames() override;
    bool runProgram(const std::string& path, const std::string& directory) override;
    std::string desktopDirectory() override;
    bool createShortcut(const std::string& name, const std::string& target, const std::string& directory) override;
    FolderBrowseResult browseForFolder(WindowId owner, const std::string& title) override;
};

}  // namespace platform::win32
