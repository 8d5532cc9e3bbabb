#pragma once
// An installer over the platform doubles, created and shown as start-up leaves it.
#include <gtest/gtest.h>

#include <array>

#include "app/Installer.h"
#include "tests/host/FakePlatform.h"
#include "tests/host/ZipTestArchive.h"
#include "ui/InstallerWindow.h"

class InstallerFixture : public testing::Test {
protected:
    static constexpr int64_t MB = 1048576;
    // The brand and product of the default build: Quorvane of brand 0.
    static constexpr app::BrandChoice ShippedBrand{0, 6};

    // What the scripted extraction does: the events it raises and the report it gives.
    struct ScriptedExtraction {
        std::vector<int32_t> events;
        app::ExtractionReport report{1, true};
    };

    // Two files of 1000 bytes each; the installer carries it with its digest.
    std::vector<uint8_t> payload = ziptest::MakeZip(
        {ziptest::File("Quorvane.exe", std::string(1000, 'q')), ziptest::File("a.dll", std::string(1000, 'a'))});
    payload::Sha256Digest payloadDigest = payload::Sha256Of(payload);
    std::array<uint8_t, 2> completionPicture{0xFF, 0xD8};

    InstallerFixture()
        : system(journal),
          toolkit(journal),
          installer(system, toolkit,
                    [this](platform::ScratchFile& archive, const std::string& target,
                           const std::optional<payload::Sha256Digest>& digest, app::ProgressHandler progress) {
                        extractedDigest = digest;
                        return extract(archive.path(), target, progress);
                    },
                    ShippedBrand, payload, payloadDigest, completionPicture) {}

    void start() { app::RunInstaller(system, toolkit, installer, ui::InstallerWindow()); }

    void startWithDriveD() {
        system.disk = fake::System::Disk{2000 * MB, 5000 * MB, 2000 * MB};
        start();
    }

    // Clicks the install button and runs the worker it starts to its end.
    void installAndRunWorker() {
        installer.OnInstallClicked();
        ASSERT_EQ(system.threads.size(), 1u) << "no worker started";
        auto worker = system.threads.back();
        try {
            worker();
        } catch (const fake::Ended&) {
            ended = true;
        }
    }

    std::string caption(const char* control) { return toolkit.window().caption(control); }

    app::ExtractionReport extract(const std::string& archive, const std::string& target,
                                  const app::ProgressHandler& progress) {
        extractedArchive = archive;
        extractedTarget = target;
        if (auto file = system.files.find(archive); file != system.files.end()) extractedBytes = file->second;
        for (int32_t value : script.events) progress(value);
        return script.report;
    }

    bool journalHas(const std::string& entry) const {
        return std::find(journal.entries.begin(), journal.entries.end(), entry) != journal.entries.end();
    }
    size_t journalIndex(const std::string& entry) const {
        auto it = std::find(journal.entries.begin(), journal.entries.end(), entry);
        EXPECT_NE(it, journal.entries.end()) << "missing: " << entry;
        return static_cast<size_t>(it - journal.entries.begin());
    }

    fake::Journal journal;
    fake::System system;
    fake::Toolkit toolkit;
    app::Installer installer;
    ScriptedExtraction script{{0, 11, 22, 33, 44, 55, 66, 77, 88, 100}};
    std::string extractedArchive, extractedTarget;
    std::vector<uint8_t> extractedBytes;  // the archive copy as the extraction found it
    std::optional<payload::Sha256Digest> extractedDigest;
    bool ended = false;
};
