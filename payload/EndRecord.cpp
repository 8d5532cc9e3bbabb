/*
 * Finds an archive's end record the way minizip does: it reads the file's last bytes, takes a
 * ZIP64 end record through its locator when one is there, otherwise the classic record, and
 * refuses records whose directory cannot fit in front of them. MemoryFile lets the same search run
 * over bytes held in memory.
 */
#include "payload/EndRecord.h"

#include <algorithm>

#include "platform/LittleEndian.h"

namespace payload {

namespace {

constexpr uint32_t EndSignature = 0x06054B50, Zip64EndSignature = 0x06064B50, Zip64LocatorSignature = 0x07064B50;
constexpr size_t EndSize = 22, Zip64LocatorSize = 20, Zip64EndSize = 56;
constexpr uint64_t SearchedTail = 0xFFFF;  // minizip looks no further back from the end
constexpr size_t NotFound = static_cast<size_t>(-1);

using platform::readLittle;

// The last place in `tail` where `signature` begins with `length` bytes after it, or npos.
size_t LastSignature(std::span<const uint8_t> tail, uint32_t signature, size_t length) {
    // Counts down from the last place that still has `length` bytes after it: a 30-byte tail and a
    // 22-byte record check places 8 to 0; a tail shorter than `length` checks none.
    for (size_t at = tail.size() < length ? 0 : tail.size() - length + 1; at-- > 0;)
        if (readLittle(tail, at, 4) == signature) return at;
    return NotFound;
}

std::optional<std::vector<uint8_t>> ReadExactly(platform::InputFile& file, uint64_t offset, size_t length) {
    std::vector<uint8_t> bytes(length);
    const auto got = file.readAt(offset, bytes);
    // A short read is a failure, so readers that return 0 past the end are covered.
    if (!got || *got != length) return std::nullopt;
    return bytes;
}

// The ZIP64 end record a locator in the tail points at, as minizip takes it.
std::optional<EndRecord> FindZip64(platform::InputFile& file, std::span<const uint8_t> tail) {
    const size_t locator = LastSignature(tail, Zip64LocatorSignature, Zip64LocatorSize);
    if (locator == NotFound) return std::nullopt;
    // Only a single-disk archive is taken: the disk holding the ZIP64 record must be 0 and the
    // disk count 1.
    if (readLittle(tail, locator + 4, 4) != 0 || readLittle(tail, locator + 16, 4) != 1) return std::nullopt;
    const uint64_t position = readLittle(tail, locator + 8, 8);
    const auto record = ReadExactly(file, position, Zip64EndSize);
    if (!record || readLittle(*record, 0, 4) != Zip64EndSignature) return std::nullopt;
    // The ZIP64 record keeps its entry count at 32, the directory size at 40 and the directory
    // offset at 48.
    return EndRecord{position, readLittle(*record, 32, 8), readLittle(*record, 48, 8), readLittle(*record, 40, 8)};
}

}  // namespace

std::optional<EndRecord> FindEndRecord(platform::InputFile& file) {
    const auto size = file.size();
    if (!size) return std::nullopt;
    // The tail holds the longest archive comment plus the classic record, or the whole file when
    // it is smaller.
    const uint64_t tailLength = std::min<uint64_t>(*size, SearchedTail + EndSize);
    const auto tail = ReadExactly(file, *size - tailLength, static_cast<size_t>(tailLength));
    if (!tail) return std::nullopt;
    // A ZIP64 record, when its locator is found and checks out, is taken in place of the classic
    // record.
    std::optional<EndRecord> record = FindZip64(file, *tail);
    if (!record) {
        const size_t end = LastSignature(*tail, EndSignature, EndSize);
        if (end == NotFound) return std::nullopt;
        // The classic record holds its entry count at 10 (two bytes), the directory size at 12 and
        // its offset at 16.
        record = EndRecord{*size - tailLength + end, readLittle(*tail, end + 10, 2), readLittle(*tail, end + 16, 4),
                           readLittle(*tail, end + 12, 4)};
    }
    // The size is compared first so the subtraction cannot wrap: with position 1000 and size 300,
    // the offset may be at most 700.
    if (record->directorySize > record->position ||
        record->directoryOffset > record->position - record->directorySize)
        return std::nullopt;
    return record;
}

std::optional<size_t> MemoryFile::readAt(uint64_t offset, std::span<uint8_t> buffer) {
    // Reading at or past the end gives 0 bytes rather than failing.
    if (offset >= bytes_.size()) return 0;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), bytes_.size() - offset));
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, buffer.begin());
    return n;
}

}  // namespace payload
