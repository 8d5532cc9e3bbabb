#include "payload/ZipEntryInfo.h"

#include "payload/DosTime.h"
#include "platform/LittleEndian.h"

namespace payload {

namespace {

namespace attr = platform::attr;

constexpr uint32_t UnixDirectory = 0x40000000;
constexpr uint32_t UnixOwnerWrite = 0x00800000;
constexpr uint32_t DosReadOnly = 0x01, DosHidden = 0x02, DosSystem = 0x04, DosDirectory = 0x10,
                   DosArchive = 0x20;

// The data of the first "UT" record, or empty when there is none that fits in the field.
platform::Bytes findExtendedTimestamp(platform::Bytes field) {
    size_t offset = 0;
    // A record's four header bytes are two identifier bytes and a little-endian data length; a
    // header is read only while at least one byte follows it.
    while (offset + 4 < field.size()) {
        const size_t dataSize = platform::readLittle16(field, offset + 2);
        // A length running past the field ends the search with nothing, rather than reading beyond
        // it.
        if (dataSize > field.size() - offset - 4) return {};
        if (field[offset] == 'U' && field[offset + 1] == 'T') return field.subspan(offset + 4, dataSize);
        offset += 4 + dataSize;
    }
    return {};
}

}  // namespace

uint32_t AttributesFromExternal(uint32_t external) {
    uint32_t attributes = attr::Normal;
    // Either the Unix directory mode bit or the DOS directory bit makes a folder.
    if (external & (UnixDirectory | DosDirectory)) attributes |= attr::Directory;
    if (external & DosArchive) attributes |= attr::Archive;
    if (external & DosHidden) attributes |= attr::Hidden;
    if (!(external & UnixOwnerWrite) || (external & DosReadOnly)) attributes |= attr::ReadOnly;
    if (external & DosSystem) attributes |= attr::System;
    return attributes;
}

void SetDosTimes(uint32_t dosDateTime, ZipEntryInfo& info) {
    const auto time = FileTimeFromDos(static_cast<uint16_t>(dosDateTime >> 16),
                                      static_cast<uint16_t>(dosDateTime & 0xFFFF));
    // An invalid date gives zero ticks, so the file keeps the time it was written at.
    info.accessTime = info.creationTime = info.writeTime = time.value_or(platform::FileTime{});
}

void ApplyExtendedTimestamp(platform::Bytes extraField, ZipEntryInfo& info) {
    const platform::Bytes record = findExtendedTimestamp(extraField);
    if (record.empty()) return;
    // Flag bits 0, 1 and 2 pick write, access and creation time; a value follows only for each set
    // bit, in that order. With flags 0x05, the write time is read at byte 1 and the creation time
    // at byte 5.
    const uint8_t flags = record[0];
    size_t at = 1;
    platform::FileTime* targets[] = {&info.writeTime, &info.accessTime, &info.creationTime};
    for (int bit = 0; bit < 3; ++bit) {
        if (!(flags & (1u << bit))) continue;
        // Times already read are kept; the first value that does not fit ends the loop.
        if (at + 4 > record.size()) return;
        *targets[bit] = FileTimeFromUnixSeconds(static_cast<int32_t>(platform::readLittle32(record, at)));
        at += 4;
    }
}

}  // namespace payload
