// Extract beside a bare loop that inflates the same entries with minizip and writes them with
// WriteFile, on one archive shape made at run time. The two take turns, each round into folders
// of its own; the minimum and median of each and their ratio are printed.
//
//   zip_extract_bench SHAPE [ROUNDS]
//   SHAPE: small (20,000 x 4 KB in 200 folders), small2k (2,000 x 4 KB in 20 folders),
//          medium (2,000 x 100 KB in 20 folders), large (1 x 500 MB), flat (5,000 x 4 KB in one folder)
#include <windows.h>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "payload/ZipExtractor.h"
#include "platform/win32/Gbk.h"
#include "platform/win32/Handles.h"
#include "platform/win32/Win32FileSystem.h"

namespace {

// One archive layout: files of fileSize bytes each, grouped filesPerFolder to a folder named
// dirN/, where N is the file's index divided by filesPerFolder.
struct Shape {
    const char* name;
    int files;
    size_t fileSize;
    int filesPerFolder;  // 0: every file in the top folder
};

// Looked up by name from the command line; small makes 20,000 files plus 200 folder entries,
// 20,200 in all, while flat makes 5,000.
constexpr Shape Shapes[] = {
    {"small", 20000, 4 * 1024, 100},
    {"small2k", 2000, 4 * 1024, 100},
    {"medium", 2000, 100 * 1024, 100},
    {"large", 1, 500u * 1024 * 1024, 0},
    {"flat", 5000, 4 * 1024, 0},
};

constexpr double Megabyte = 1048576.0;
constexpr size_t ChunkSize = 16384;

double Seconds() {
    // Queried once, on the first call; every later call only reads the counter.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Words and noise, so that deflate has work to do in both directions (about 3:1).
class FileData {
public:
    // Seeded by the file index, so each file gets its own bytes and the same index gives the same
    // bytes in every archive made.
    explicit FileData(int index) : state_(2463534242u + static_cast<uint32_t>(index)) {}

    std::string Next(size_t size) {
        static const char* words[] = {"alpha ", "bravo ", "charlie ", "delta ", "echo ", "foxtrot ", "golf ", "hotel "};
        std::string data;
        // The longest word is 8 bytes and the loop stops as soon as size is reached, so the string
        // never grows past size + 7 and needs no reallocation.
        data.reserve(size + 8);
        while (data.size() < size) {
            state_ ^= state_ << 13, state_ ^= state_ >> 17, state_ ^= state_ << 5;
            // About one step in four appends a single byte from the top of the state; the others
            // append a word picked by the low three bits.
            if (state_ % 4 == 0)
                data += static_cast<char>(state_ >> 24);
            else
                data += words[state_ % 8];
        }
        data.resize(size);
        return data;
    }

private:
    uint32_t state_;
};

// Precondition: filesPerFolder is not zero. With 100 per folder, index 250 gives dir2/.
std::string FolderName(const Shape& shape, int index) {
    return "dir" + std::to_string(index / shape.filesPerFolder) + "/";
}

std::string EntryName(const Shape& shape, int index) {
    const std::string folder = shape.filesPerFolder ? FolderName(shape, index) : "";
    return folder + "file" + std::to_string(index) + ".dat";
}

int EntryCount(const Shape& shape) {
    // Rounds up so a last partial group still counts: 2,050 files at 100 per folder would give 21
    // folders.
    const int folders = shape.filesPerFolder ? (shape.files + shape.filesPerFolder - 1) / shape.filesPerFolder : 0;
    return shape.files + folders;
}

bool AddFolder(zipFile zip, const std::string& name) {
    zip_fileinfo dir{};
    // 0x10 is the directory attribute bit, which is how the extractor tells a folder entry; the
    // entry has no data and no compression.
    dir.external_fa = 0x10;
    return zipOpenNewFileInZip64(zip, name.c_str(), &dir, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0) == ZIP_OK &&
           zipCloseFileInZip(zip) == ZIP_OK;
}

bool AddFile(zipFile zip, const Shape& shape, int index) {
    zip_fileinfo info{};
    info.dosDate = 0x52CF6000;
    info.external_fa = 0x20;
    // The large entry is compressed quickly so that making it takes seconds, not minutes.
    const int level = static_cast<double>(shape.fileSize) > 64 * Megabyte ? Z_BEST_SPEED : Z_DEFAULT_COMPRESSION;
    if (zipOpenNewFileInZip64(zip, EntryName(shape, index).c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              level, 0) != ZIP_OK)
        return false;
    FileData data(index);
    // Data goes in chunks of at most 1 MB, so the 500 MB entry is never held whole in memory; one
    // FileData carries on across chunks.
    for (size_t left = shape.fileSize; left > 0;) {
        const std::string chunk = data.Next(std::min<size_t>(left, 1 << 20));
        if (zipWriteInFileInZip(zip, chunk.data(), static_cast<unsigned>(chunk.size())) != ZIP_OK) return false;
        left -= chunk.size();
    }
    return zipCloseFileInZip(zip) == ZIP_OK;
}

bool MakeArchive(const Shape& shape, const std::string& path) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (int i = 0; i < shape.files && ok; ++i) {
        // A folder entry goes in just before the first file of its group, so the archive lists
        // dir0/, file0 ... file99, dir1/, and so on.
        if (shape.filesPerFolder && i % shape.filesPerFolder == 0) ok = AddFolder(zip, FolderName(shape, i));
        ok = ok && AddFile(zip, shape, i);
    }
    // The archive is closed even after a failed entry, and the result is false if either step
    // failed.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// Inflates every entry and writes it in 16 KB chunks, with nothing else: no checks, attributes
// or times. Its names reach the system as the installer's do, GBK converted to UTF-16.
bool BareLoop(const std::string& archive, const std::string& target) {
    unzFile unz = unzOpen64(archive.c_str());
    if (!unz) return false;
    std::vector<char> buffer(ChunkSize);
    using platform::win32::WideFromGbk;
    // Fails if the target is already there, which is why main gives each round folders of their
    // own.
    bool ok = CreateDirectoryW(WideFromGbk(target).c_str(), nullptr) != FALSE;
    for (int rc = unzGoToFirstFile(unz); ok && rc == UNZ_OK; rc = unzGoToNextFile(unz)) {
        char name[260];
        unz_file_info64 info;
        unzGetCurrentFileInfo64(unz, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        std::string path = target + "\\" + name;
        // Entry names use '/', so a folder entry ends in a backslash after this and is made as a
        // directory rather than written.
        std::replace(path.begin(), path.end(), '/', '\\');
        if (path.back() == '\\') {
            ok = CreateDirectoryW(WideFromGbk(path).c_str(), nullptr) != FALSE;
            continue;
        }
        auto file = platform::win32::ownFile(
            CreateFileW(WideFromGbk(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr));
        // The first failure stops this entry and, through ok, the whole walk; the handle closes at
        // the end of each pass.
        ok = file && unzOpenCurrentFile(unz) == UNZ_OK;
        for (int got; ok && (got = unzReadCurrentFile(unz, buffer.data(), ChunkSize)) > 0;) {
            DWORD written = 0;
            ok = WriteFile(file.get(), buffer.data(), static_cast<DWORD>(got), &written, nullptr) != FALSE;
        }
        unzCloseCurrentFile(unz);
    }
    unzClose(unz);
    return ok;
}

bool ExtractOnce(const std::string& archive, const std::string& target, int entries) {
    platform::win32::Win32FileSystem fs;
    int events = 0;
    payload::ZipExtractor extractor(fs, [&](int32_t) -> std::optional<bool> {
        ++events;
        return std::nullopt;
    });
    // Extract raises one event after each entry and one at the end, so a full run of small gives
    // 20,201 events; any other count means the run stopped short.
    return extractor.Extract(archive, target) == 1 && events == entries + 1;
}

void RemoveTree(const std::wstring& directory) {
    WIN32_FIND_DATAW found;
    // Depth first: files are deleted and folders emptied before the folder itself goes; failures
    // are ignored, and a missing directory just makes every call fail quietly.
    HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = directory + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(directory.c_str());
}

void RemoveTree(const std::string& directory) { RemoveTree(platform::win32::WideFromGbk(directory)); }

template <typename Run>
bool Timed(Run run, std::vector<double>& times) {
    const double start = Seconds();
    // A failed run records no time, so times holds only successful runs and main stops at the
    // first failure.
    if (!run()) return false;
    times.push_back(Seconds() - start);
    return true;
}

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const size_t middle = times.size() / 2;
    // With an even count the two middle values are averaged: 4 rounds sorted as 1.0, 1.2, 1.4, 2.0
    // give 1.3.
    return times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
}

double Minimum(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

const Shape* FindShape(const char* name) {
    for (const Shape& shape : Shapes)
        if (std::strcmp(shape.name, name) == 0) return &shape;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const Shape* shape = argc > 1 ? FindShape(argv[1]) : nullptr;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (!shape || rounds < 1)
        return std::printf("usage: zip_extract_bench small|small2k|medium|large|flat [ROUNDS]\n"), 2;

    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    const std::optional<std::string> tempFolder = platform::win32::GbkFromWide(temp);
    if (!tempFolder) return std::printf("the temporary-files folder has a name GBK cannot hold\n"), 1;
    const std::string work = *tempFolder + "zip-bench-" + shape->name;
    RemoveTree(work);
    CreateDirectoryW(platform::win32::WideFromGbk(work).c_str(), nullptr);
    const std::string archive = work + "\\bench.zip";
    if (!MakeArchive(*shape, archive)) return std::printf("could not make the archive\n"), 1;

    // Each round writes into new folders, and the two loops swap places every round so that
    // neither always meets a warmer cache.
    std::vector<double> bare, extract;
    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round) {
        const std::string bareDir = work + "\\bare" + std::to_string(round);
        const std::string extractDir = work + "\\extract" + std::to_string(round);
        auto runBare = [&] { return Timed([&] { return BareLoop(archive, bareDir); }, bare); };
        auto runExtract = [&] {
            return Timed([&] { return ExtractOnce(archive, extractDir, EntryCount(*shape)); }, extract);
        };
        // Even rounds run the bare loop first, odd rounds Extract first; && skips the second loop
        // once the first fails.
        ok = round % 2 ? runExtract() && runBare() : runBare() && runExtract();
        RemoveTree(bareDir);
        RemoveTree(extractDir);
    }
    RemoveTree(work);
    if (!ok) return std::printf("%s: a run failed\n", shape->name), 1;

    // For small: 20,000 x 4,096 bytes / 1,048,576 = 78.125, printed as 78 MB.
    const double megabytes = shape->files * static_cast<double>(shape->fileSize) / Megabyte;
    // Median seconds times this gives microseconds per entry: medium has 2,020 entries, so a
    // median of 1.01 s prints 500 us/entry.
    const double perEntry = 1e6 / EntryCount(*shape);
    // A ratio below 1 means Extract took longer than the bare loop: bare 2.0 s against Extract 2.5
    // s gives 0.80.
    std::printf("%-8s %6d files %7.0f MB, %d rounds | bare min %7.2f s med %7.2f s | Extract min %7.2f s med %7.2f s"
                " | %5.0f us/entry | ratio min %.2f med %.2f\n",
                shape->name, shape->files, megabytes, rounds, Minimum(bare), Median(bare), Minimum(extract),
                Median(extract), Median(extract) * perEntry, Minimum(bare) / Minimum(extract),
                Median(bare) / Median(extract));
    return 0;
}
