#pragma once
// An archive read through minizip's unzip interface, over a platform input file.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Handle.h"
#include "payload/EndRecord.h"
#include "payload/Sha256.h"
#include "payload/ZipEntryInfo.h"

namespace payload {

class ZipArchive {
public:
    // Empty when the file cannot be opened or its central directory cannot be located.
    static std::unique_ptr<ZipArchive> Open(std::unique_ptr<platform::InputFile> file);

    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    // Reads entries 0, 1, 2, ... up to the first that cannot be read. Empty when the central
    // directory lists entries but its first record cannot be read.
    std::optional<int32_t> CountEntries();
    // The number of entries the end of the central directory declares.
    std::optional<uint64_t> DeclaredEntries();
    // Whether the first `count` entries are the whole central directory: as many as the end
    // record declares, their records filling it exactly from its start to its declared end.
    bool IsWholeDirectory(int32_t count);
    // Whether any two of the first `count` entries share bytes (local header or data), or one
    // reaches into the central directory: the shape of a ZIP bomb.
    bool EntriesOverlap(int32_t count);
    // The digest of the whole file, read through the handle the archive keeps open.
    std::optional<Sha256Digest> Digest();
    // The system's error code of the last read of the file that failed; 0 when none did.
    uint32_t ReadError() const { return file_->readError(); }

    // The entry at `index`, its local header checked against its central record; null when it
    // cannot be read. The entry read last is kept: reading it again touches no file.
    const ZipEntryInfo* ReadEntry(int32_t index);

    // Inflates the entry's data into `sink` in chunks of ChunkSize bytes. True only when the
    // sink took every chunk, the data ended cleanly, its CRC-32 matched and its length is the
    // entry's uncompressed size; no byte beyond that size reaches the sink.
    static constexpr size_t ChunkSize = 16384;
    bool ReadData(const ZipEntryInfo& entry, const std::function<bool(platform::Bytes)>& sink);

    // The position the unzip interface reads from; its callbacks work on this. minizip reads
    // headers a byte or two at a time, so small reads are served from a window read ahead.
    struct Stream {
        static constexpr size_t WindowSize = 65536;
        platform::InputFile& file;
        uint64_t position = 0;
        bool failed = false;
        std::vector<uint8_t> window = std::vector<uint8_t>(WindowSize);
        uint64_t windowStart = 0;
        size_t windowLength = 0;
    };

private:
    // Where an entry lies: its central record's end, and its local header and data as one
    // range of the file.
    struct EntrySpan {
        uint64_t recordEnd = 0;
        uint64_t start = 0, end = 0;
    };

    struct CloseUnzip {
        void operator()(void* handle) const;
    };
    using UniqueUnzip = platform::Unique<void*, CloseUnzip>;

    explicit ZipArchive(std::unique_ptr<platform::InputFile> file);
    bool GoTo(int32_t index);
    std::optional<ZipEntryInfo> ReadCurrentEntry(int32_t index);
    bool ReadLocalExtraField(std::vector<uint8_t>& extra, uint64_t& dataStart);

    std::unique_ptr<platform::InputFile> file_;
    Stream stream_;
    UniqueUnzip unzip_;
    int32_t position_ = -1;  // the entry the unzip interface stands on; -1: unknown
    std::optional<ZipEntryInfo> cached_;
    std::optional<EndRecord> endRecord_;
    std::vector<EntrySpan> spans_;  // of the entries read so far, by index
    std::vector<char> nameBuffer_;
    std::vector<uint8_t> dataBuffer_;
};

// What extracting the archive writes: the sum of its entries' uncompressed sizes, from its
// central directory. Empty when the directory cannot be walked whole.
std::optional<uint64_t> ExtractedSizeOf(platform::Bytes archive);

}  // namespace payload
