#include "platform/win32/Gbk.h"

#include <windows.h>

#include <climits>

namespace platform::win32 {

namespace {

// Text lengths as the conversion functions count them; longer texts are not converted.
constexpr size_t LongestText = INT_MAX / 4;

std::optional<std::wstring> WideFrom(UINT codePage, DWORD flags, std::string_view text) {
    if (text.empty()) return std::wstring();
    if (text.size() > LongestText) return std::nullopt;
    const int length = static_cast<int>(text.size());
    const int wide = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
    if (wide <= 0) return std::nullopt;
    std::wstring converted(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(codePage, flags, text.data(), length, converted.data(), wide);
    return converted;
}

// GBK bytes of the text; `usedDefault` tells whether a character had no GBK form.
std::string GbkWithDefault(std::wstring_view text, BOOL& usedDefault) {
    usedDefault = FALSE;
    if (text.empty()) return {};
    if (text.size() > LongestText) {
        usedDefault = TRUE;
        return {};
    }
    const int length = static_cast<int>(text.size());
    // Without WC_NO_BEST_FIT_CHARS a character missing from GBK could turn into a look-alike,
    // which would change what a name means.
    const int bytes =
        WideCharToMultiByte(GbkCodePage, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr, 0, "?", &usedDefault);
    if (bytes <= 0) {
        usedDefault = TRUE;
        return {};
    }
    std::string gbk(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(GbkCodePage, WC_NO_BEST_FIT_CHARS, text.data(), length, gbk.data(), bytes, "?",
                        &usedDefault);
    return gbk;
}

}  // namespace

std::wstring WideFromGbk(std::string_view text) { return WideFrom(GbkCodePage, 0, text).value_or(std::wstring()); }

std::optional<std::string> GbkFromWide(std::wstring_view text) {
    BOOL usedDefault = FALSE;
    std::string gbk = GbkWithDefault(text, usedDefault);
    if (usedDefault) return std::nullopt;
    // Only a conversion that reads back as the same characters is exact: a lone surrogate, for
    // one, has no GBK form even where the conversion reports none missing.
    if (WideFrom(GbkCodePage, MB_ERR_INVALID_CHARS, gbk) != std::wstring(text)) return std::nullopt;
    return gbk;
}

std::string GbkFromWideMarked(std::wstring_view text) {
    BOOL usedDefault = FALSE;
    return GbkWithDefault(text, usedDefault);
}

std::optional<std::string> GbkFromUtf8(std::string_view text) {
    const std::optional<std::wstring> wide = WideFrom(CP_UTF8, MB_ERR_INVALID_CHARS, text);
    if (!wide) return std::nullopt;
    return GbkFromWide(*wide);
}

bool IsGbkLeadByte(uint8_t byte) { return IsDBCSLeadByteEx(GbkCodePage, byte) != FALSE; }

}  // namespace platform::win32
