#pragma once
// The installer logic: the handlers bound to the window's events, the install worker and the
// completion, over the platform's System and Toolkit.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/BrandTable.h"
#include "payload/Sha256.h"
#include "platform/FileSystem.h"
#include "platform/System.h"
#include "platform/Toolkit.h"

namespace app {

// The values the whole logic shares; set once by the created handler, released by the exit
// cleanup.
struct InstallerState {
    std::vector<std::string> productNames;
    int32_t productIndex = 0;
    std::string productList;
    std::string productName;
};

// Answers of a progress handler: false asks the extraction to stop, empty means no answer.
using ProgressHandler = std::function<std::optional<bool>(int32_t percent)>;
// How an extraction ended, as far as the installer needs to know.
struct ExtractionReport {
    int32_t result = 0;        // the component's: 1 success, 0 failure, -1 archive missing
    bool complete = false;     // the whole archive was extracted: the installation may complete
    bool damagedArchive = false;  // the archive itself was at fault
    uint32_t systemError = 0;  // the system's error code of the file operation that failed
};

// Extracts the archive copy into targetDir, reading it through the copy's own handle, raising
// progress through the handler. With a digest, the archive must have it, or nothing of it is
// written.
using Extraction = std::function<ExtractionReport(platform::ScratchFile& archive, const std::string& targetDir,
                                                  const std::optional<payload::Sha256Digest>& digest,
                                                  ProgressHandler)>;

// The extraction component over `files`, forwarding every event. The installation is complete
// only when the component ended with 1 and its end notification (100), and wrote every entry of
// the archive: a walk that ended at an unreadable entry, which the component itself reports as 1,
// left the entries after it out.
Extraction ArchiveExtraction(platform::FileSystem& files);
// The same for the archive file at archivePath, opened by its name (result -1 when nothing is
// there), without a digest: the installation a console run of the extraction would give.
ExtractionReport ExtractArchiveFile(platform::FileSystem& files, const std::string& archivePath,
                                    const std::string& targetDir, ProgressHandler progress);

inline constexpr const char* PayloadFileName = "tool.zip";

class Installer : public platform::EventSink {
public:
    // `payloadDigest` is the SHA-256 digest of `payload` that the build computed.
    Installer(platform::System& system, platform::Toolkit& toolkit, Extraction extraction, BrandChoice brand,
              platform::Bytes payload, platform::Bytes payloadDigest, platform::Bytes completionPicture);

    std::optional<bool> handle(platform::HandlerId handler, const platform::EventArgs& args) override;

    void OnWindowCreated();
    void OnInstallDirPressed();
    void OnInstallClicked();
    void InstallWorker();
    void OnExtractProgress(int32_t value);
    void OnCloseCrossReleased();
    void OnExitButtonClicked();
    void OnBackgroundPressed();
    void ExitCleanup();

    bool IsProcessRunning(const std::string& executableName);
    const InstallerState& state() const { return state_; }
    bool installing() const { return installing_; }

private:
    const std::string& productNameAt(int32_t index);
    std::string installDir() const;
    std::unique_ptr<platform::ScratchFile> writeArchiveCopy();
    bool payloadIsIntact() const;
    bool reportSpaceShortage();
    void completeInstallation();
    void reportFailedInstallation(const ExtractionReport& report);

    platform::System& system_;
    platform::Toolkit& toolkit_;
    Extraction extraction_;
    BrandChoice brand_;
    platform::Bytes payload_;
    std::optional<payload::Sha256Digest> payloadDigest_;  // empty when the build gave none
    platform::Bytes completionPicture_;
    InstallerState state_;
    // The product's name as the worker and the completion read it: set with productName and
    // never released, because the exit cleanup may run on the main thread while a worker still
    // runs until the process ends.
    std::string workerProductName_;
    // Set from the accepted install click until the worker gives up; keeps a second worker
    // and the folder chooser out while files are being extracted.
    std::atomic<bool> installing_ = false;
};

// Start-up on the main thread: registers the exit cleanup, loads the window (whose created
// event runs OnWindowCreated), runs the message loop. Gives the process's exit code.
int RunInstaller(platform::System& system, platform::Toolkit& toolkit, Installer& installer,
                 const platform::WindowDesc& window);

}  // namespace app
