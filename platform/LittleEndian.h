#pragma once
// Numbers stored least significant byte first, as ZIP records and icon files hold them.
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

// The unsigned number of `width` bytes (at most 8) at offset `at`; the caller has checked that
// they lie inside `bytes`.
inline uint64_t readLittle(std::span<const uint8_t> bytes, size_t at, size_t width) {
    uint64_t value = 0;
    for (size_t i = width; i-- > 0;) value = value << 8 | bytes[at + i];
    return value;
}

inline uint16_t readLittle16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(readLittle(bytes, at, 2));
}

inline uint32_t readLittle32(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint32_t>(readLittle(bytes, at, 4));
}

}  // namespace platform
