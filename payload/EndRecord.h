#pragma once
// The end of an archive's central directory, found the way minizip finds it, so that the walk
// of the directory can be checked against what the end declares.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/FileSystem.h"

namespace payload {

struct EndRecord {
    uint64_t position = 0;         // where the end record (the ZIP64 one when there is one) begins
    uint64_t entries = 0;          // entries the record declares
    uint64_t directoryOffset = 0;  // as stored: not moved by bytes in front of the archive
    uint64_t directorySize = 0;
    // Where the central directory begins in the file: it ends where the end record begins.
    uint64_t DirectoryStart() const { return position - directorySize; }
};

// The last end record in the file's last 64 KB, or the ZIP64 record its locator points at.
// Empty when there is none or it does not fit in front of its own position.
std::optional<EndRecord> FindEndRecord(platform::InputFile& file);

// Bytes held in memory, read as a file; the bytes must outlive it.
class MemoryFile : public platform::InputFile {
public:
    explicit MemoryFile(platform::Bytes bytes) : bytes_(bytes) {}
    std::optional<uint64_t> size() override { return bytes_.size(); }
    std::optional<size_t> readAt(uint64_t offset, std::span<uint8_t> buffer) override;
    uint32_t readError() const override { return 0; }

private:
    platform::Bytes bytes_;
};

}  // namespace payload
