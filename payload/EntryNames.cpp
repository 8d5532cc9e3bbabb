#include "payload/EntryNames.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace payload {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string upperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// CON, PRN, AUX, NUL, COM0-9, LPT0-9 (and the console's CONIN$, CONOUT$) open devices whatever
// extension follows them, and whatever spaces stand before the extension.
bool isDeviceName(std::string_view component) {
    std::string_view base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    const std::string upper = upperAscii(base);
    static constexpr std::array<std::string_view, 6> plain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::find(plain.begin(), plain.end(), upper) != plain.end()) return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
           upper[3] >= '0' && upper[3] <= '9';
}

bool isSafeComponent(std::string_view component) {
    if (component.empty() || component == "." || component == "..") return false;
    if (component.back() == '.' || component.back() == ' ') return false;
    return !isDeviceName(component);
}

// Control characters and the characters Windows refuses in names.
bool isRefusedByte(uint8_t byte) {
    return byte < 0x20 || std::string_view("<>:\"|?*").find(static_cast<char>(byte)) != std::string_view::npos;
}

// Splits at single-byte separators; empty when a byte rules the whole name out (one Windows
// refuses in names, or a lead byte without a proper second byte: every code page that has
// double-byte characters puts their second byte at 0x40 or above).
std::optional<std::vector<std::string_view>> components(std::string_view name, const LeadByteTest& isLead) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t at = 0; at < name.size();) {
        const auto byte = static_cast<uint8_t>(name[at]);
        if (isRefusedByte(byte)) return std::nullopt;
        if (isLead(byte)) {
            if (at + 1 >= name.size() || static_cast<uint8_t>(name[at + 1]) < 0x40) return std::nullopt;
            at += 2;
            continue;
        }
        if (isSeparator(name[at])) {
            parts.push_back(name.substr(start, at - start));
            start = at + 1;
        }
        ++at;
    }
    if (start < name.size()) parts.push_back(name.substr(start));
    return parts;
}

// The capital of the GBK double-byte letter `lead` `trail`, which Windows also takes for one
// name with its small letter: full-width Latin (row A3), Greek (A6) and Cyrillic (A7). GBK has
// no other letters in two cases.
uint8_t CapitalTrail(uint8_t lead, uint8_t trail) {
    if (lead == 0xA3 && trail >= 0xE1 && trail <= 0xFA) return static_cast<uint8_t>(trail - 0x20);
    if (lead == 0xA6 && trail >= 0xC1 && trail <= 0xD8) return static_cast<uint8_t>(trail - 0x20);
    if (lead == 0xA7 && trail >= 0xD1 && trail <= 0xF1) return static_cast<uint8_t>(trail - 0x30);
    return trail;
}

// The name as Windows compares it, and where its last separator stands (npos: none).
std::pair<std::string, size_t> comparedName(std::string_view name, const LeadByteTest& isLead) {
    std::string key(name);
    size_t last = std::string::npos, beforeLast = std::string::npos;
    for (size_t at = 0; at < key.size(); at += CharacterLength(key, at, isLead)) {
        char& c = key[at];
        if (CharacterLength(key, at, isLead) == 2) {
            key[at + 1] = static_cast<char>(CapitalTrail(static_cast<uint8_t>(c), static_cast<uint8_t>(key[at + 1])));
            continue;
        }
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!isSeparator(c)) continue;
        c = '\\';
        beforeLast = std::exchange(last, at);
    }
    if (last != std::string::npos && last + 1 == key.size()) {  // a directory entry's final separator
        key.pop_back();
        last = beforeLast;
    }
    return {std::move(key), last};
}

}  // namespace

bool WrittenNames::Add(std::string_view safeName, bool folder) {
    const auto [key, lastSeparator] = comparedName(safeName, isLead_);
    if (lastSeparator != std::string::npos && !AddFoldersAbove(key, lastSeparator)) return false;
    const auto [first, added] = isFolder_.try_emplace(key, folder);
    return added || (folder && first->second);
}

bool WrittenNames::AddFoldersAbove(const std::string& key, size_t lastSeparator) {
    const std::string_view parent(key.data(), lastSeparator);
    if (parent == lastParent_) return true;
    for (size_t at = 0; at <= lastSeparator; at += CharacterLength(key, at, isLead_)) {
        if (key[at] != '\\') continue;
        if (!isFolder_.try_emplace(key.substr(0, at), true).first->second) return false;
    }
    lastParent_ = parent;
    return true;
}

bool IsSafeEntryName(std::string_view name, const LeadByteTest& isLead) {
    if (name.empty() || name.size() > MaxEntryNameLength || isSeparator(name[0])) return false;
    const auto parts = components(name, isLead);
    return parts && !parts->empty() && std::all_of(parts->begin(), parts->end(), isSafeComponent);
}

}  // namespace payload
