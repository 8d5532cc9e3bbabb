#pragma once
// The logic's texts and names are GBK bytes (code page 936) whatever the system's ANSI code page
// is. They reach the system here, converted to UTF-16 with code page 936, and come back from it
// the same way; nothing in the platform goes through the ANSI code page.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::win32 {

inline constexpr unsigned GbkCodePage = 936;

// The GBK text in UTF-16. Bytes that form no GBK character become what code page 936 makes of
// them, as the system's ANSI functions do on a Chinese Windows.
std::wstring WideFromGbk(std::string_view text);

// The UTF-16 text in GBK; empty when a character has no exact GBK form (no look-alike stands in
// for it) or the text is not valid UTF-16.
std::optional<std::string> GbkFromWide(std::wstring_view text);

// The UTF-16 text in GBK with "?" for each character that has no GBK form, as the system's ANSI
// functions give it on a Chinese Windows. For display only, never for a name.
std::string GbkFromWideMarked(std::wstring_view text);

// The UTF-8 text in GBK; empty when it is not valid UTF-8 or a character has no exact GBK form.
std::optional<std::string> GbkFromUtf8(std::string_view text);

// True when the byte begins a double-byte character of GBK.
bool IsGbkLeadByte(uint8_t byte);

}  // namespace platform::win32
