/*
 * Path handling for GBK text: joining a target folder and entry names, creating every folder along
 * a path, refusing a path that runs through a link, and listing the folder levels of a path. Every
 * walk steps with CharacterLength and never byte by byte, so the second byte of a double-byte
 * character is never taken for a separator. Each function receives the lead-byte test from the
 * file system, or gets it there.
 */
#include "payload/PathText.h"

namespace payload {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Whether the separator at `at` ends a root ("\", "C:\"). A drive's root is no folder another
// user can make or swap for a link (wine shows its Z: root, the Linux "/", as a reparse point).
bool EndsRoot(std::string_view path, size_t at) { return at == 0 || path[at - 1] == ':'; }

}  // namespace

LeadByteTest LeadBytesOf(const platform::FileSystem& fs) {
    // The lambda holds the file system by reference, so the returned test must not outlive `fs`.
    return [&fs](uint8_t byte) { return fs.isGbkLeadByte(byte); };
}

size_t CharacterLength(std::string_view text, size_t at, const LeadByteTest& isLead) {
    // A lead byte in the last position counts as one byte, so a cut-off character never steps past
    // the end.
    return at + 1 < text.size() && isLead(static_cast<uint8_t>(text[at])) ? 2 : 1;
}

bool LastCharacterIs(std::string_view text, char c, const LeadByteTest& isLead) {
    size_t last = std::string_view::npos;
    // The walk starts at the front because only the bytes before a byte tell whether it begins a
    // character or ends a double-byte one.
    for (size_t at = 0; at < text.size(); at += CharacterLength(text, at, isLead)) last = at;
    // The check `last + 1 == size` fails when the last character is double-byte, even if its
    // second byte equals `c`.
    return last != std::string_view::npos && last + 1 == text.size() && text[last] == c;
}

std::string JoinPath(std::string_view directory, std::string_view rest, const LeadByteTest& isLead) {
    std::string path(directory);
    if (!LastCharacterIs(directory, '\\', isLead)) path += '\\';
    path += rest;
    return path;
}

std::string OutputPath(std::string_view targetDir, std::string_view entryName, const LeadByteTest& isLead) {
    std::string name(entryName);
    for (char& c : name)
        if (c == '/') c = '\\';
    return JoinPath(targetDir, name, isLead);
}

platform::Status CreateDirectoryPath(platform::FileSystem& fs, const std::string& path) {
    const LeadByteTest isLead = LeadBytesOf(fs);
    std::string walked = path;
    // Without the added separator, the final component would never reach the loop's separator test
    // and would not be created.
    if (!LastCharacterIs(walked, '\\', isLead)) walked += '\\';
    for (size_t at = 0; at < walked.size(); at += CharacterLength(walked, at, isLead)) {
        if (walked[at] != '\\') continue;
        const std::string prefix = walked.substr(0, at + 1);
        // Folders that already exist are skipped, the drive root among them: "C:\T\a" tries "C:\",
        // "C:\T\" and then "C:\T\a\".
        if (fs.exists(prefix)) continue;
        // Folders created before the failure are left in place.
        if (const platform::Status created = fs.createDirectory(prefix); !created) return created;
    }
    return {};
}

platform::Status CheckNoLinkAlong(platform::FileSystem& fs, const std::string& path) {
    const LeadByteTest isLead = LeadBytesOf(fs);
    std::string walked = path;
    // The added separator makes the path itself one of the prefixes that are checked.
    if (!LastCharacterIs(walked, '\\', isLead)) walked += '\\';
    for (size_t at = 0; at < walked.size(); at += CharacterLength(walked, at, isLead)) {
        if (!isSeparator(walked[at]) || EndsRoot(walked, at)) continue;
        // Without its separator: a link is looked at itself, not at the folder it leads to.
        if (fs.isLink(walked.substr(0, at))) return {platform::error::StoppedOnLink};
    }
    return {};
}

std::vector<std::string> FoldersAfter(std::string_view path, size_t from, const LeadByteTest& isLead) {
    std::vector<std::string> folders;
    for (size_t at = from; at < path.size(); at += CharacterLength(path, at, isLead))
        if (isSeparator(path[at])) folders.emplace_back(path.substr(0, at));
    return folders;
}

std::vector<std::string> RelativeFolderLevels(std::string_view outputPath, const LeadByteTest& isLead) {
    std::vector<size_t> separators;
    for (size_t at = 0; at < outputPath.size(); at += CharacterLength(outputPath, at, isLead))
        if (isSeparator(outputPath[at])) separators.push_back(at);
    // A name with no separator lies directly in the target and has no levels.
    if (separators.empty()) return {};
    const std::string_view folder = outputPath.substr(0, separators.back());
    if (folder.empty() || isSeparator(folder[0]) || (folder.size() > 1 && folder[1] == ':')) return {};
    // Only ".." followed by a separator is caught.
    if (folder.find("../") != std::string_view::npos || folder.find("..\\") != std::string_view::npos) return {};
    std::vector<std::string> levels;
    for (size_t separator : separators) levels.emplace_back(outputPath.substr(0, separator));
    return levels;
}

}  // namespace payload
