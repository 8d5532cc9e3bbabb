/*
 * Three doubles, System, Window and Toolkit, share one Journal and add a line to it for each call
 * the installer logic makes, so a test can compare the positions of calls from all three in one
 * sequence. Public fields set the answers beforehand and collect what was asked. Toolkit owns the
 * Window and hands it the EventSink at load, so a raised component event reaches the handler at
 * once, on the caller's thread. startThread only stores the routine for the test to run itself.
 * fatalExit and endInstaller throw rather than end the process, so the calling code unwinds into
 * the test.
 */
#pragma once
// Test doubles of the platform for the installer logic: they record what the logic asks for,
// in order, and answer as the test scripts them.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/System.h"
#include "platform/Toolkit.h"
#include "ui/Handlers.h"

namespace fake {

// Thrown where the real platform would end the process.
struct Ended {};
// Thrown by System::fatalExit and carries the text it was given; that call adds no journal line.
struct FatalExit {
    std::string text;
};

// One record per messageBox call, kept in System::boxes in call order, with the text and flags
// that the journal line leaves out.
struct MessageBoxCall {
    std::string text;
    unsigned flags;
    std::string title;
};

// Each double holds a reference to the same Journal, which must outlive all of them; entries are
// plain strings led by a verb, which tests look up by prefix.
class Journal {
public:
    void add(std::string entry) { entries.push_back(std::move(entry)); }
    std::vector<std::string> entries;
};

// A scratch file of the double: its bytes stand in `files` under its path while it lives.
class ScratchFile : public platform::ScratchFile {
public:
    // Holds a reference to the System's files map, so that map must outlive every scratch file
    // handed out.
    ScratchFile(std::map<std::string, std::vector<uint8_t>>& files, std::string path)
        : files_(files), path_(std::move(path)) {}
    // Removing the path on destruction is what lets tests see, through System::files, whether the
    // logic released its archive copy.
    ~ScratchFile() override { files_.erase(path_); }
    const std::string& path() const override { return path_; }
    std::unique_ptr<platform::InputFile> reader() override { return nullptr; }

private:
    std::map<std::string, std::vector<uint8_t>>& files_;
    std::string path_;
};

class System : public platform::System {
public:
    explicit System(Journal& journal) : journal_(journal) {}

    // The full call goes into `boxes` but only the title into the journal; every box gets the same
    // scripted boxAnswer.
    platform::MessageResult messageBox(const std::string& text, unsigned flags, const std::string& title) override {
        boxes.push_back({text, flags, title});
        journal_.add("messageBox " + title);
        return boxAnswer;
    }
    void fatalExit(const std::string& text) override { throw FatalExit{text}; }
    // The queried directory is recorded even when `disk` is unset, and in that case the outputs
    // are left untouched and false is returned.
    bool diskFreeSpace(const std::string& directory, int64_t& freeToCaller, int64_t& totalBytes,
                       int64_t& totalFree) override {
        queriedDrive = directory;
        if (!disk) return false;
        freeToCaller = disk->freeToCaller;
        totalBytes = disk->total;
        totalFree = disk->totalFree;
        return true;
    }
    // The default ends in a backslash because writeScratchFile joins directory and name with no
    // separator.
    std::string tempDirectory() override { return temp; }
    // Takes "tool.zip", else "tool-2.zip", "tool-3.zip" where a name is in `files`; a folder
    // listed in `unwritable` takes nothing.
    std::unique_ptr<platform::ScratchFile> writeScratchFile(const std::string& directory, const std::string& name,
                                                            platform::Bytes bytes) override {
        // Journals the path asked for, not the one taken, and does so even when the write is
        // refused.
        journal_.add("writeScratchFile " + directory + name);
        // An empty directory or one listed exactly in `unwritable` gets no file; the comparison is
        // plain string equality.
        if (directory.empty() || std::find(unwritable.begin(), unwritable.end(), directory) != unwritable.end())
            return nullptr;
        const size_t dot = name.rfind('.');
        std::string path = directory + name;
        // With tool.zip and tool-2.zip already in `files`, the loop tries tool-2.zip, then takes
        // tool-3.zip; existing entries are never overwritten.
        for (int number = 2; files.count(path); ++number)
            path = directory + name.substr(0, dot) + "-" + std::to_string(number) + name.substr(dot);
        files[path] = std::vector<uint8_t>(bytes.begin(), bytes.end());
        return std::make_unique<ScratchFile>(files, path);
    }
    // The routine is not run here; with threadsStart false it is dropped and the call fails.
    bool startThread(std::function<void()> routine) override {
        journal_.add("startThread");
        if (!threadsStart) return false;
        threads.push_back(std::move(routine));
        return true;
    }
    // Journaled whether or not it succeeds, so tests can see the attempt even when comWorks is
    // false.
    bool comInitialize() override {
        journal_.add("comInitialize");
        return comWorks;
    }
    void comUninitialize() override { journal_.add("comUninitialize"); }
    // An empty optional stands for a failed process snapshot; an empty list stands for nothing
    // running.
    std::optional<std::vector<std::string>> processNames() override { return processes; }
    // Always succeeds; only the journal line shows that a program was started.
    bool runProgram(const std::string& path, const std::string& directory) override {
        journal_.add("runProgram " + path + " in " + directory);
        return true;
    }
    std::string desktopDirectory() override { return desktop; }
    bool createShortcut(const std::string& name, const std::string& target, const std::string& directory) override {
        journal_.add("createShortcut " + name + " -> " + target + " in " + directory);
        return shortcutWorks;
    }
    // Answers are taken from the front in order; once they run out, a default-constructed result
    // is returned.
    platform::FolderBrowseResult browseForFolder(platform::WindowId, const std::string& title) override {
        journal_.add("browseForFolder " + title);
        platform::FolderBrowseResult result;
        if (!browseAnswers.empty()) {
            result = browseAnswers.front();
            browseAnswers.erase(browseAnswers.begin());
        }
        return result;
    }

    struct Disk {
        int64_t freeToCaller, total, totalFree;
    };
    std::optional<Disk> disk;
    std::string queriedDrive;
    std::string temp = "C:\\Temp\\";
    std::vector<std::string> unwritable;
    std::map<std::string, std::vector<uint8_t>> files;
    bool threadsStart = true;
    std::vector<std::function<void()>> threads;
    // The default is a snapshot that lists no process.
    std::optional<std::vector<std::string>> processes = std::vector<std::string>{};
    std::string desktop = "C:\\Users\\me\\Desktop\\";
    bool shortcutWorks = true;
    bool comWorks = true;
    std::vector<platform::FolderBrowseResult> browseAnswers;
    std::vector<MessageBoxCall> boxes;
    platform::MessageResult boxAnswer = platform::MessageResult::Ok;

private:
    Journal& journal_;
};

class Window : public platform::Window {
public:
    explicit Window(Journal& journal) : journal_(journal) {}

    platform::WindowId id() const override { return {reinterpret_cast<void*>(0x1234)}; }
    void setWidth(int width) override { journal_.add("width " + std::to_string(width)); }
    void setHeight(int height) override { journal_.add("height " + std::to_string(height)); }
    void setTop(int top) override { journal_.add("top " + std::to_string(top)); }
    // A control whose caption was never set reads as an empty string.
    std::string caption(const std::string& control) const override {
        auto it = captions.find(control);
        return it == captions.end() ? std::string() : it->second;
    }
    void setCaption(const std::string& control, const std::string& text) override {
        journal_.add("caption " + control + " = " + text);
        captions[control] = text;
    }
    // Checks count before at, so a query never adds a control; a control that was never set reads
    // as hidden.
    bool visible(const std::string& control) const override { return shown.count(control) && shown.at(control); }
    void setVisible(const std::string& control, bool show) override {
        journal_.add("visible " + control + " = " + (show ? "yes" : "no"));
        shown[control] = show;
    }
    // One maximum serves every progress control.
    int progressMaximum(const std::string&) const override { return maximum; }
    // Reads the last position set, or 0 before any has been set.
    int progressPosition(const std::string&) const override { return positions.empty() ? 0 : positions.back(); }
    // Every position is appended, so a test sees each value set in turn, not only the last.
    void setProgressPosition(const std::string&, int position) override { positions.push_back(position); }
    // Only the pointer to the picture's bytes is kept, so tests compare identity with the
    // fixture's picture, whose bytes must outlive the window.
    void setNormalPicture(const std::string& control, platform::Bytes picture) override {
        journal_.add("normalPicture " + control);
        normalPictures[control] = picture.data();
    }
    void setHotPicture(const std::string& control, platform::Bytes picture) override {
        journal_.add("hotPicture " + control);
        hotPictures[control] = picture.data();
    }
    // The value is recorded even when nothing is delivered; only event 1 of the control ZIP压缩1,
    // with a live component and a sink, reaches OnExtractProgress, synchronously, and any other
    // case answers with an empty optional.
    std::optional<bool> raiseComponentEvent(const std::string& control, int eventNumber, int value) override {
        raised.push_back(value);
        if (!componentAlive || !sink || control != "ZIP压缩1" || eventNumber != 1) return std::nullopt;
        platform::EventArgs args;
        args.value = value;
        return sink->handle(ui::Handler::OnExtractProgress, args);
    }

    // Set by Toolkit::load, before that load can fail.
    platform::EventSink* sink = nullptr;
    bool componentAlive = true;
    int maximum = 100;
    std::vector<int> positions;
    std::vector<int> raised;
    std::map<std::string, std::string> captions;
    std::map<std::string, bool> shown;
    std::map<std::string, const uint8_t*> normalPictures, hotPictures;

private:
    Journal& journal_;
};

class Toolkit : public platform::Toolkit {
public:
    explicit Toolkit(Journal& journal) : window_(journal), journal_(journal) {}

    // The sink is stored before `loads` is checked, so even a failed load leaves the window wired;
    // on success WindowCreated is handled before load returns.
    bool load(const platform::WindowDesc&, platform::EventSink& sink) override {
        window_.sink = &sink;
        if (!loads) return false;
        sink.handle(ui::Handler::WindowCreated, {});
        return true;
    }
    Window& window() override { return window_; }
    // Returns at once, so the code after the loop runs straight on in a test.
    void runMessageLoop() override { journal_.add("messageLoop"); }
    // Kept so a test can call it itself to act out a system close while the worker has not yet
    // run.
    void registerExitCleanup(std::function<void()> cleanup) override { exitCleanup = std::move(cleanup); }
    // Throwing after the journal line unwinds the worker, which is why lines from its scope, such
    // as comUninitialize, can come after endInstaller.
    void endInstaller() override {
        journal_.add("endInstaller");
        throw Ended{};
    }

    bool loads = true;
    std::function<void()> exitCleanup;

private:
    Window window_;
    Journal& journal_;
};

}  // namespace fake
