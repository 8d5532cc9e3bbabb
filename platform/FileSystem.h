#pragma once
// The file operations the extraction needs, in plain C++ types. Failures are values that keep
// the system's error code, never exceptions.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace platform {

// A file created for writing; closed when the object goes.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    // Writes all the bytes; fails when they could not all be written (disk full, device error).
    virtual Status write(Bytes bytes) = 0;
    // True for a file on a disk, as opposed to a device or a pipe that happens to have a name.
    virtual bool isDiskFile() const = 0;
    // A time of zero ticks leaves that time as the system set it.
    virtual bool setTimes(FileTime creation, FileTime access, FileTime write) = 0;
    // The times as setTimes does, and the attributes, in one call on the open file.
    virtual bool setTimesAndAttributes(FileTime creation, FileTime access, FileTime write, uint32_t attributes) = 0;
};

// A file opened for reading at any offset; closed when the object goes.
class InputFile {
public:
    virtual ~InputFile() = default;
    virtual std::optional<uint64_t> size() = 0;
    // Fills the buffer from the offset on; fewer bytes only at the end of the file. Empty on a
    // read error.
    virtual std::optional<size_t> readAt(uint64_t offset, std::span<uint8_t> buffer) = 0;
    // The system's error code of the last read that failed; 0 when none did.
    virtual uint32_t readError() const = 0;
};

// A file opened for reading, or the system's error code of why it could not be.
struct OpenedFile {
    std::unique_ptr<InputFile> file;
    Status status;
};

// A file created for writing, or the system's error code of why it could not be.
struct CreatedFile {
    std::unique_ptr<OutputFile> file;
    Status status;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // True when a file or a directory exists under the name; an empty name exists nowhere.
    virtual bool exists(const std::string& path) = 0;
    // True when the name exists and is a link to elsewhere: a junction, a mount point, a
    // symbolic link. A trailing separator is ignored.
    virtual bool isLink(const std::string& path) = 0;
    // One directory, whose parent must exist.
    virtual Status createDirectory(const std::string& path) = 0;
    virtual bool setAttributes(const std::string& path, uint32_t attributes) = 0;
    // Creates the file with write access and no sharing; the attributes are those of a newly
    // created file. A name that exists is replaced by the new file, never written through: the
    // file of a link or the other names of a hard-linked file stay as they were.
    virtual CreatedFile createFile(const std::string& path, uint32_t attributes) = 0;
    // Opens an existing file for reading. While it is open others may read it and delete it
    // (the name goes when the last handle closes), but not write it.
    virtual OpenedFile openForReading(const std::string& path) = 0;

    // Paths are GBK bytes (code page 936), whatever code page the system uses.
    // True when the byte begins a double-byte character of GBK.
    virtual bool isGbkLeadByte(uint8_t byte) const = 0;
    // The UTF-8 text in GBK; empty when it is not valid UTF-8 or a character has no exact GBK
    // form (no look-alike stands in for it).
    virtual std::optional<std::string> gbkFromUtf8(std::string_view text) const = 0;
    virtual std::string currentDirectory() = 0;
};

}  // namespace platform
