/*
 * Keeps every file and folder as a FakeNode in one map keyed by canonical path, so that relative
 * paths, forward slashes, a lower-case drive letter, "." and ".." all reach the same node.
 * createFile and openForReading return FakeOutputFile and FakeInputFile objects that keep only
 * that key and look the node up again on each call through their friendship, so they see later
 * changes to it and must not outlive the fake. Writes draw on the shared spaceLeft budget, and the
 * public vectors record what was asked, in order, for tests to check afterwards.
 */
#pragma once
// For the fuzz target and the host tests: an in-memory file system with the Windows rules the
// extraction meets: drive letters, a current directory, "." and "..", separators "\" and "/",
// GBK double-byte characters, read-only files that refuse to be replaced, files held open without
// sharing, links to elsewhere (which a new file replaces), devices that are not disk files, a
// disk that fills up, folders nobody may write into; failures carry the error codes the system
// gives for them.
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace fake {

struct FakeNode {
    bool directory = false;
    uint32_t attributes = platform::attr::Normal;
    std::string data;
    uint64_t size = 0;  // bytes written, also when the data is not kept
    platform::FileTime creation, access, write;
    bool heldOpen = false;  // open elsewhere without sharing
    bool device = false;    // a device that has a name, not a disk file
    bool denyWrites = false;  // a folder in which nothing may be created
    bool link = false;        // a link to elsewhere: a junction or a symbolic link
};

namespace code {
inline constexpr uint32_t PathNotFound = 3, AlreadyExists = 183;
}

class FileSystemFake : public platform::FileSystem {
public:
    // Keys come from canonical, so two spellings of one path share a node; only the drive letter
    // is folded, so names that differ only in case are separate nodes.
    std::map<std::string, FakeNode> nodes;  // by canonical path
    std::string cwd = "C:\\work";
    bool keepData = true;
    std::optional<uint64_t> spaceLeft;  // bytes that still fit on the disk; empty: no limit
    // Recorded before any check, so failed and repeated requests are listed too, in the spelling
    // the caller used.
    std::vector<std::string> createdDirectories, createdFiles;  // the paths as they were asked for
    std::vector<size_t> writeSizes;
    std::vector<std::string> linkQuestions;  // the paths isLink was asked about
    int reads = 0;  // reads of files opened for reading

    // A fresh fake has both drive roots and the current directory, so relative paths land in an
    // existing folder from the start.
    FileSystemFake() {
        addDirectory("C:\\");
        addDirectory("C:\\work");
        addDirectory("D:\\");
    }

    void addDirectory(std::string_view path) {
        FakeNode node;
        node.directory = true;
        node.attributes = platform::attr::Directory;
        nodes[canonical(path)] = node;
    }
    void addFile(std::string_view path, std::string data, uint32_t attributes = platform::attr::Normal) {
        FakeNode node;
        node.attributes = attributes;
        node.size = data.size();
        node.data = std::move(data);
        nodes[canonical(path)] = std::move(node);
    }
    FakeNode* find(std::string_view path) {
        auto it = nodes.find(canonical(path));
        return it == nodes.end() ? nullptr : &it->second;
    }

    // Absolute, separators made "\", "." and ".." resolved, no trailing "\" except at a root.
    std::string canonical(std::string_view path) const {
        // A path that starts with two separators is kept as a network path without normalising;
        // createFile and createDirectory refuse it with PathNotFound.
        if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) return "\\\\" + std::string(path.substr(2));
        std::string absolute;
        if (path.size() >= 2 && path[1] == ':') {
            const std::string drive(path.substr(0, 2));
            const std::string_view rest = path.substr(2);
            // A drive with no separator after it is relative to that drive: with cwd C:\work,
            // "c:x" gives C:\work\x, while "D:x" gives D:\x because only the current drive has a
            // directory here.
            const bool relative = rest.empty() || !isSeparator(rest[0]);
            absolute = relative ? (sameDrive(drive) ? cwd : drive) + "\\" + std::string(rest) : drive + std::string(rest);
        } else if (!path.empty() && isSeparator(path[0])) {
            // A leading separator means the root of the current drive: "\x" gives C:\x.
            absolute = cwd.substr(0, 2) + std::string(path);
        } else {
            absolute = cwd + "\\" + std::string(path);
        }
        return normalise(absolute);
    }

    bool exists(const std::string& path) override { return !path.empty() && find(path); }

    // Every question is recorded, even about a path that is not there, which answers false.
    bool isLink(const std::string& path) override {
        linkQuestions.push_back(path);
        const FakeNode* node = exists(path) ? find(path) : nullptr;
        return node && node->link;
    }

    platform::Status createDirectory(const std::string& path) override {
        createdDirectories.push_back(path);
        const std::string key = canonical(path);
        // Checked first, so an existing file as well as a folder answers AlreadyExists.
        if (nodes.count(key)) return {code::AlreadyExists};
        if (key.starts_with("\\\\") || !parentIsDirectory(key)) return {code::PathNotFound};
        // Reached only once the parent is known to be a directory, so parentOf cannot be null
        // here.
        if (parentDeniesWrites(key)) return {platform::error::AccessDenied};
        addDirectory(key);
        return {};
    }

    bool setAttributes(const std::string& path, uint32_t attributes) override {
        FakeNode* node = find(path);
        if (!node) return false;
        // A folder keeps its directory bit whatever attributes are asked for.
        node->attributes = node->directory ? (attributes | platform::attr::Directory) : attributes;
        return true;
    }

    platform::CreatedFile createFile(const std::string& path, uint32_t attributes) override;
    platform::OpenedFile openForReading(const std::string& path) override;

    bool isGbkLeadByte(uint8_t byte) const override { return byte >= 0x81 && byte <= 0xFE; }
    // GBK through the C library's converter, which has no look-alike fallbacks.
    std::optional<std::string> gbkFromUtf8(std::string_view text) const override {
        iconv_t converter = iconv_open("GBK", "UTF-8");
        if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
        // Each UTF-8 character becomes at most two GBK bytes and never more bytes than it had, so
        // twice the input plus one is always room enough.
        std::string in(text), out(text.size() * 2 + 1, '\0');
        char* from = in.data();
        char* to = out.data();
        size_t fromLeft = in.size(), toLeft = out.size();
        const size_t done = iconv(converter, &from, &fromLeft, &to, &toLeft);
        iconv_close(converter);
        // A character with no GBK form, or input that is not UTF-8, stops the conversion and gives
        // no result.
        if (done == static_cast<size_t>(-1) || fromLeft != 0) return std::nullopt;
        out.resize(out.size() - toLeft);
        return out;
    }
    std::string currentDirectory() override { return cwd; }

private:
    static bool isSeparator(char c) { return c == '\\' || c == '/'; }

    bool sameDrive(const std::string& drive) const {
        return drive.size() == 2 && (drive[0] | 0x20) == (cwd[0] | 0x20) && drive[1] == ':';
    }

    std::string normalise(const std::string& absolute) const {
        std::string drive = absolute.substr(0, 2);
        // Clearing bit 0x20 upper-cases the drive letter, so c: and C: give one key.
        drive[0] = static_cast<char>(drive[0] & ~0x20);
        std::vector<std::string> parts;
        std::string part;
        auto close = [&] {
            // ".." above the root is dropped, so C:\..\x gives C:\x; empty parts from doubled
            // separators and "." vanish.
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        };
        for (size_t at = 2; at < absolute.size(); ++at) {
            const auto byte = static_cast<uint8_t>(absolute[at]);
            // A lead byte takes the next byte with it, so a trail byte equal to a separator never
            // splits a name.
            if (isGbkLeadByte(byte) && at + 1 < absolute.size()) {
                part += absolute.substr(at++, 2);
            } else if (isSeparator(absolute[at])) {
                close();
            } else {
                part += absolute[at];
            }
        }
        close();
        std::string key = drive;
        for (const std::string& p : parts) key += "\\" + p;
        // Only a root keeps a trailing separator: "C:\" but "C:\work".
        return parts.empty() ? key + "\\" : key;
    }

    const FakeNode* parentOf(const std::string& key) const {
        size_t last = std::string::npos;
        for (size_t at = 0; at < key.size(); at += isGbkLeadByte(static_cast<uint8_t>(key[at])) ? 2 : 1)
            if (key[at] == '\\') last = at;
        if (last == std::string::npos || key.size() <= 3) return nullptr;
        // A parent at the root keeps its separator to match its key: "C:\work" has parent "C:\".
        const std::string parent = last == 2 ? key.substr(0, 3) : key.substr(0, last);
        auto it = nodes.find(parent);
        return it == nodes.end() ? nullptr : &it->second;
    }
    bool parentIsDirectory(const std::string& key) const {
        const FakeNode* parent = parentOf(key);
        return parent && parent->directory;
    }
    bool parentDeniesWrites(const std::string& key) const { return parentOf(key)->denyWrites; }

    bool refusesReplacement(const FakeNode& node) const {
        // Only folders and read-only files refuse; hidden or system files are replaced here.
        return node.directory || (node.attributes & platform::attr::ReadOnly);
    }

    friend class FakeOutputFile;
    friend class FakeInputFile;
};

class FakeOutputFile : public platform::OutputFile {
public:
    FakeOutputFile(FileSystemFake& fs, std::string key) : fs_(fs), key_(std::move(key)) {}

    platform::Status write(platform::Bytes bytes) override {
        fs_.writeSizes.push_back(bytes.size());
        FakeNode& node = fs_.nodes[key_];
        size_t fits = bytes.size();
        // A write that does not fit stores the part that does and then fails: 16 bytes with 10
        // left keeps 10, leaves 0 and returns DiskFull.
        if (fs_.spaceLeft) fits = static_cast<size_t>(std::min<uint64_t>(fits, *fs_.spaceLeft));
        if (fs_.keepData) node.data.append(reinterpret_cast<const char*>(bytes.data()), fits);
        node.size += fits;
        if (fs_.spaceLeft) *fs_.spaceLeft -= fits;
        if (fits != bytes.size()) return {platform::error::DiskFull};
        return {};
    }
    // A device keeps its flag when createFile replaces it, so the extractor takes the path that
    // closes the handle and sets attributes by name.
    bool isDiskFile() const override { return !fs_.nodes[key_].device; }
    bool setTimes(platform::FileTime creation, platform::FileTime access, platform::FileTime write) override {
        FakeNode& node = fs_.nodes[key_];
        // A zero time, like zero attributes below, leaves the node's value as it was.
        if (creation.ticks) node.creation = creation;
        if (access.ticks) node.access = access;
        if (write.ticks) node.write = write;
        return true;
    }
    bool setTimesAndAttributes(platform::FileTime creation, platform::FileTime access, platform::FileTime write,
                               uint32_t attributes) override {
        setTimes(creation, access, write);
        if (attributes) fs_.nodes[key_].attributes = attributes;
        return true;
    }

private:
    FileSystemFake& fs_;
    std::string key_;
};

class FakeInputFile : public platform::InputFile {
public:
    FakeInputFile(FileSystemFake& fs, std::string key) : fs_(fs), key_(std::move(key)) {}

    // Reports the kept data, so an archive added with addFile reads fully even when keepData is
    // false, which affects writes only.
    std::optional<uint64_t> size() override { return fs_.nodes[key_].data.size(); }
    std::optional<size_t> readAt(uint64_t offset, std::span<uint8_t> buffer) override {
        ++fs_.reads;
        const std::string& data = fs_.nodes[key_].data;
        // Reading at or past the end gives zero bytes, and a read across the end gives only the
        // bytes that remain.
        if (offset >= data.size()) return 0;
        const size_t n = std::min<uint64_t>(buffer.size(), data.size() - offset);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), n, buffer.begin());
        return n;
    }
    // No read ever fails with a system reason, so the extractor counts every failed read as
    // damage.
    uint32_t readError() const override { return 0; }

private:
    FileSystemFake& fs_;
    std::string key_;
};

inline platform::CreatedFile FileSystemFake::createFile(const std::string& path, uint32_t attributes) {
    createdFiles.push_back(path);
    // A path ending in a separator names a folder; this is checked before canonical would strip
    // the separator.
    if (path.empty() || isSeparator(path.back())) return {nullptr, {code::PathNotFound}};
    const std::string key = canonical(path);
    if (key.starts_with("\\\\") || !parentIsDirectory(key)) return {nullptr, {code::PathNotFound}};
    if (parentDeniesWrites(key)) return {nullptr, {platform::error::AccessDenied}};
    FakeNode node;
    node.attributes = attributes;
    if (auto it = nodes.find(key); it != nodes.end()) {
        // A held file fails with a sharing violation before its read-only bit is looked at.
        if (it->second.heldOpen) return {nullptr, {platform::error::SharingViolation}};
        if (refusesReplacement(it->second)) return {nullptr, {platform::error::AccessDenied}};
        // The new node starts empty: data, times and the link flag go, only the device flag stays.
        node.device = it->second.device;
    }
    nodes[key] = node;
    return {std::make_unique<FakeOutputFile>(*this, key), {}};
}

inline platform::OpenedFile FileSystemFake::openForReading(const std::string& path) {
    FakeNode* node = find(path);
    if (!node) return {nullptr, {code::PathNotFound}};
    if (node->directory) return {nullptr, {platform::error::AccessDenied}};
    if (node->heldOpen) return {nullptr, {platform::error::SharingViolation}};
    // The reader keeps the canonical key, so later writes to that node are seen by its reads.
    return {std::make_unique<FakeInputFile>(*this, canonical(path)), {}};
}

}  // namespace fake
