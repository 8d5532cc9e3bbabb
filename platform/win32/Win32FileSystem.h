#pragma once
// The real file operations behind platform::FileSystem, over the wide-character Win32 file API:
// the logic's GBK paths reach it in UTF-16.
#include "platform/FileSystem.h"
#include "platform/win32/Handles.h"

namespace platform::win32 {

class Win32FileSystem : public FileSystem {
public:
    bool exists(const std::string& path) override;
    bool isLink(const std::string& path) override;
    Status createDirectory(const std::string& path) override;
    bool setAttributes(const std::string& path, uint32_t attributes) override;
    CreatedFile createFile(const std::string& path, uint32_t attributes) override;
    OpenedFile openForReading(const std::string& path) override;
    bool isGbkLeadByte(uint8_t byte) const override;
    std::optional<std::string> gbkFromUtf8(std::string_view text) const override;
    std::string currentDirectory() override;
};

// Reads through a file handle opened for reading.
std::unique_ptr<InputFile> InputFileOf(UniqueHandle handle);

}  // namespace platform::win32
