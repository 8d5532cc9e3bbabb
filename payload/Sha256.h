#pragma once
// SHA-256, to tell the archive the installer carries from any other bytes.
#include <array>
#include <cstdint>
#include <span>

namespace payload {

using Sha256Digest = std::array<uint8_t, 32>;

// Fed in pieces of any size; Finish gives the digest of everything fed.
class Sha256 {
public:
    Sha256();
    void Update(std::span<const uint8_t> bytes);
    Sha256Digest Finish();

private:
    void Compress(const uint8_t* block);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> block_{};
    size_t blockLength_ = 0;
    uint64_t totalLength_ = 0;
};

Sha256Digest Sha256Of(std::span<const uint8_t> bytes);

}  // namespace payload
