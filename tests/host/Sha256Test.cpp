// SHA-256 against the standard's examples, fed whole and in pieces across block boundaries.
#include <gtest/gtest.h>

#include <string>

#include "payload/Sha256.h"

namespace {

// Writes each byte as two lowercase hex digits, high nibble first, so the result compares directly
// with the lowercase digests of the cases; byte 0xe3 gives "e3".
std::string Hex(const payload::Sha256Digest& digest) {
    static const char* const digits = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) text += {digits[b >> 4], digits[b & 15]};
    return text;
}

// The span views the string's own storage, so it is valid only while that string lives; the substr
// temporary below lives to the end of its full expression, which outlasts Update.
std::span<const uint8_t> BytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

struct DigestCase {
    std::string message;
    const char* digest;
};

class Sha256Test : public testing::TestWithParam<DigestCase> {};

TEST_P(Sha256Test, WholeAndInPiecesGiveTheSameDigest) {
    const std::string& message = GetParam().message;
    EXPECT_EQ(Hex(payload::Sha256Of(BytesOf(message))), GetParam().digest);
    // Pieces of 63, 64 and 65 bytes straddle the 64-byte block boundary, while 1 and 7 leave
    // partial blocks pending across many updates; for the empty message the loop never runs, so
    // Finish is checked with no Update at all.
    for (size_t piece : {1u, 7u, 63u, 64u, 65u}) {
        payload::Sha256 hash;
        // substr clamps the last piece, so "abc" in pieces of 7 is a single Update of 3 bytes.
        for (size_t at = 0; at < message.size(); at += piece) hash.Update(BytesOf(message.substr(at, piece)));
        EXPECT_EQ(Hex(hash.Finish()), GetParam().digest) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, Sha256Test, testing::Values(
    DigestCase{"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    DigestCase{"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    DigestCase{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    DigestCase{std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}));

}  // namespace
