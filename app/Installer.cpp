#include "app/Installer.h"

#include "app/ChooseFolder.h"
#include "app/SpaceCheck.h"
#include "app/StartupRules.h"
#include "app/TextRules.h"
#include "payload/ZipArchive.h"
#include "payload/ZipExtractor.h"
#include "ui/ControlNames.h"
#include "ui/Handlers.h"

namespace app {

namespace {

constexpr const char* RunningCopyText = "请先关闭原来的软件再开始安装，否则无法安装！";
constexpr const char* AntivirusNotice =
    "由于系列正版软件都作了加壳加密处理\r\n如果部分杀毒软件提示警告，请允许即可！\r\n\r\n"
    "软件干净无毒无木马~~支持正版 谢谢大家\r\n"
    "软件安装好后，建议把安装的软件目录加入杀毒软件信任，再运行软件，以免影响部分功能使用。\r\n"
    "可以阅读软件安装说明";
constexpr const char* WriteFailedText =
    "写入失败！Windows7请以管理员身份运行，建议关闭杀毒，再重试\r\n《确定》后将关闭本安装程序";
constexpr const char* CompletedQuestion = "安装完成！\r\n点<是>将启动软件\r\n点<否>不启动,可以在桌面启动软件";
constexpr const char* InstallFailedText =
    "安装失败！部分文件未能写入，安装目录中的文件可能不完整。\r\n"
    "请关闭正在使用这些文件的程序后，再点击安装重试。";
constexpr const char* DiskFullText =
    "安装失败！磁盘空间已满，部分文件未能写入。\r\n"
    "请清理磁盘或选择其他安装位置后，再点击安装重试。";
constexpr const char* AccessDeniedText =
    "安装失败！没有写入安装目录的权限。\r\n"
    "请以管理员身份运行，或选择其他安装位置后，再点击安装重试。";
constexpr const char* PathTooLongText =
    "安装失败！安装位置的路径太长，部分文件未能写入。\r\n"
    "请选择较短的安装位置后，再点击安装重试。";
constexpr const char* DamagedArchiveText =
    "安装失败！安装包已损坏，文件未能完整解压。\r\n"
    "请重新下载安装程序后再安装。";
constexpr const char* LinkOnTheWayText =
    "安装失败！安装位置中有指向其他位置的链接，文件会被写到别处。\r\n"
    "请选择其他安装位置后，再点击安装重试。";
constexpr const char* DamagedProgramText =
    "安装程序已损坏，无法安装！请重新下载安装程序。\r\n《确定》后将关闭本安装程序";
constexpr const char* InstallFailedLog = "安装失败，请重试";

// The message for a failed extraction: the cause the system named, else the archive's damage,
// else the files in use that are the common cause of a file that cannot be written.
const char* FailureText(const ExtractionReport& report) {
    switch (report.systemError) {
        case platform::error::DiskFull:
        case platform::error::HandleDiskFull: return DiskFullText;
        case platform::error::AccessDenied:
        case platform::error::WriteProtected: return AccessDeniedText;
        case platform::error::PathTooLong: return PathTooLongText;
        case platform::error::StoppedOnLink: return LinkOnTheWayText;
        default: break;
    }
    if (report.systemError == 0 && report.damagedArchive) return DamagedArchiveText;
    return InstallFailedText;
}

// COM for the worker thread: released however the worker leaves, and only when it was had.
class ComScope {
public:
    explicit ComScope(platform::System& system) : system_(system), initialized_(system.comInitialize()) {}
    ~ComScope() {
        if (initialized_) system_.comUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    platform::System& system_;
    const bool initialized_;
};

}  // namespace

namespace {

// One run of the extraction component over `files`, forwarding every event; `extract` calls one
// of its Extract forms.
ExtractionReport RunExtraction(platform::FileSystem& files, const std::optional<payload::Sha256Digest>& digest,
                               const ProgressHandler& progress,
                               const std::function<int32_t(payload::ZipExtractor&)>& extract) {
    bool ended = false;  // the end notification, which carries 100 and nothing else does
    payload::ZipExtractor extractor(files, [&](int32_t percent) {
        ended = ended || percent == 100;
        return progress(percent);
    });
    if (digest) extractor.RequireDigest(*digest);
    ExtractionReport report;
    report.result = extract(extractor);
    report.complete = report.result == 1 && ended && extractor.ExtractedWholeArchive();
    report.damagedArchive = extractor.ArchiveDamaged();
    report.systemError = extractor.SystemError();
    return report;
}

}  // namespace

Extraction ArchiveExtraction(platform::FileSystem& files) {
    return [&files](platform::ScratchFile& archive, const std::string& target,
                    const std::optional<payload::Sha256Digest>& digest, ProgressHandler progress) {
        return RunExtraction(files, digest, progress,
                             [&](payload::ZipExtractor& extractor) { return extractor.Extract(archive.reader(), target); });
    };
}

ExtractionReport ExtractArchiveFile(platform::FileSystem& files, const std::string& archivePath,
                                    const std::string& targetDir, ProgressHandler progress) {
    return RunExtraction(files, std::nullopt, progress,
                         [&](payload::ZipExtractor& extractor) { return extractor.Extract(archivePath, targetDir); });
}

namespace {

std::optional<payload::Sha256Digest> DigestFrom(platform::Bytes bytes) {
    payload::Sha256Digest digest{};
    if (bytes.size() != digest.size()) return std::nullopt;
    std::copy(bytes.begin(), bytes.end(), digest.begin());
    return digest;
}

}  // namespace

Installer::Installer(platform::System& system, platform::Toolkit& toolkit, Extraction extraction, BrandChoice brand,
                     platform::Bytes payload, platform::Bytes payloadDigest, platform::Bytes completionPicture)
    : system_(system),
      toolkit_(toolkit),
      extraction_(std::move(extraction)),
      brand_(brand),
      payload_(payload),
      payloadDigest_(DigestFrom(payloadDigest)),
      completionPicture_(completionPicture) {}

std::optional<bool> Installer::handle(platform::HandlerId handler, const platform::EventArgs& args) {
    using ui::Handler;
    switch (handler) {
        case Handler::WindowCreated: OnWindowCreated(); break;
        case Handler::ChooseInstallLocation: OnInstallDirPressed(); break;
        case Handler::OnInstallClicked: OnInstallClicked(); break;
        case Handler::OnExtractProgress: OnExtractProgress(args.value); break;
        case Handler::OnCloseCrossReleased: OnCloseCrossReleased(); break;
        case Handler::OnExitButtonClicked: OnExitButtonClicked(); break;
        case Handler::OnBackgroundPressed: OnBackgroundPressed(); break;
    }
    return std::nullopt;
}

void Installer::OnWindowCreated() {
    platform::Window& window = toolkit_.window();
    window.setWidth(250);
    window.setHeight(400);
    window.setTop(300);

    int64_t usedMegabytes = 0, freeMegabytes = 0, totalMegabytes = 0;
    DiskSpaceMegabytes(system_, "d:", usedMegabytes, freeMegabytes, totalMegabytes);
    std::string drive = ChooseInstallDrive(freeMegabytes);

    state_.productIndex = brand_.productIndex;
    std::string companyFolder;
    if (const BrandRow* row = FindBrand(brand_.brandCode)) {
        companyFolder = row->companyFolder;
        state_.productList = row->productList;
    }
    state_.productNames = SplitText(state_.productList, '|');
    state_.productName = productNameAt(state_.productIndex);
    workerProductName_ = state_.productName;
    window.setCaption(ui::InstallDirLabel, drive + companyFolder + state_.productName);
}

const std::string& Installer::productNameAt(int32_t index) {
    if (auto error = CheckIndex(index, state_.productNames.size())) {
        system_.fatalExit(FatalErrorText(error->code, error->message));
    }
    return state_.productNames.at(static_cast<size_t>(index) - 1);
}

std::string Installer::installDir() const { return toolkit_.window().caption(ui::InstallDirLabel); }

void Installer::OnInstallDirPressed() {
    // While files are extracted the directory stays the one the worker writes into.
    if (installing_) return;
    platform::Window& window = toolkit_.window();
    std::string folder = ChooseFolder(system_, window.id(), "请选择安装位置");
    if (folder.empty()) return;
    window.setCaption(ui::InstallDirLabel, folder + "\\" + productNameAt(state_.productIndex));
}

bool Installer::IsProcessRunning(const std::string& executableName) {
    std::string key = LowerCase(executableName);
    auto names = system_.processNames();
    if (!names) return false;
    for (const std::string& name : *names) {
        if (LowerCase(name) == key) return true;
    }
    return false;
}

void Installer::OnInstallClicked() {
    if (installing_) return;  // one installation at a time
    if (IsProcessRunning(state_.productName + ".exe")) {
        system_.messageBox(RunningCopyText, platform::mb::Ok, state_.productName + "<没有关闭>");
        return;
    }
    system_.messageBox(AntivirusNotice, platform::mb::Ok, "");
    installing_ = true;
    if (!system_.startThread([this] { InstallWorker(); })) installing_ = false;
}

// The copy goes into the temporary-files folder, else into the root of the install drive (the
// first byte of the install directory, whatever it is). It is a new file of the installer's own
// under a free name, gone again however the installer ends.
std::unique_ptr<platform::ScratchFile> Installer::writeArchiveCopy() {
    for (const std::string& folder : {system_.tempDirectory(), installDir().substr(0, 1) + ":\\"}) {
        if (folder.empty()) continue;
        if (auto copy = system_.writeScratchFile(folder, PayloadFileName, payload_)) return copy;
    }
    return nullptr;
}

bool Installer::payloadIsIntact() const {
    return payloadDigest_ && payload::Sha256Of(payload_) == *payloadDigest_;
}

// Tells the user when the drives are short of space for the installation; the window then stays
// as it is, so that another folder can be chosen and the install button pressed again.
bool Installer::reportSpaceShortage() {
    const auto filesBytes = payload::ExtractedSizeOf(payload_);
    if (!filesBytes) return false;
    const auto shortage = FindSpaceShortage(system_, installDir(), system_.tempDirectory(), payload_.size(), *filesBytes);
    if (!shortage) return false;
    system_.messageBox(SpaceShortageText(*shortage), platform::mb::Ok, "");
    installing_ = false;
    return true;
}

void Installer::InstallWorker() {
    ComScope com(system_);
    platform::Window& window = toolkit_.window();
    // Nothing is written from a program file whose archive is not the one the build made.
    if (!payloadIsIntact()) {
        system_.messageBox(DamagedProgramText, platform::mb::Ok, "");
        toolkit_.endInstaller();
        return;
    }
    if (reportSpaceShortage()) return;
    window.setCaption(ui::LogLabel, "1.释放压缩包..");
    std::unique_ptr<platform::ScratchFile> archive = writeArchiveCopy();
    if (!archive) {
        system_.messageBox(WriteFailedText, platform::mb::Ok, "");
        toolkit_.endInstaller();
        return;
    }
    window.setVisible(ui::ProgressBar, true);
    window.setCaption(ui::LogLabel, "2.开始解压..");

    // The end notification (100) is held back until the extraction's result is known, so that
    // an extraction that failed on the way is never completed as an installation. The copy must
    // be the payload's bytes.
    auto forward = [&](int32_t percent) -> std::optional<bool> {
        if (percent == 100) return std::nullopt;
        return window.raiseComponentEvent(ui::ZipComponent, ui::ExtractProgressEvent, percent);
    };
    const ExtractionReport report = extraction_(*archive, installDir(), payloadDigest_, forward);
    if (report.complete) {
        // Completing ends the installer, and with it the copy; this returns only when the
        // handler did not run.
        window.raiseComponentEvent(ui::ZipComponent, ui::ExtractProgressEvent, 100);
    }
    archive.reset();
    reportFailedInstallation(report);
}

void Installer::OnExtractProgress(int32_t value) {
    platform::Window& window = toolkit_.window();
    window.setProgressPosition(ui::ProgressBar, value);
    double maximum = window.progressMaximum(ui::ProgressBar);
    window.setProgressPosition(ui::ProgressBar, static_cast<int>(maximum / 100.0 * static_cast<double>(value)));
    if (value != 100) return;
    completeInstallation();
}

void Installer::completeInstallation() {
    platform::Window& window = toolkit_.window();
    window.setNormalPicture(ui::InstallButton, completionPicture_);
    window.setHotPicture(ui::InstallButton, completionPicture_);

    std::string desktop = system_.desktopDirectory();
    std::string executable = workerProductName_ + ".exe";
    // Without a desktop directory the link would land in the current directory instead.
    bool linked = !desktop.empty() && system_.createShortcut(desktop + workerProductName_,
                                                             installDir() + "\\" + executable, installDir());
    window.setCaption(ui::LogLabel, linked ? "3.创建快捷方式..成功" : "3.创建快捷方式..失败");

    auto answer = system_.messageBox(CompletedQuestion, platform::mb::YesNo | platform::mb::IconInformation,
                                     "温馨提示：");
    if (answer == platform::MessageResult::Yes) {
        const std::string folder = installDir();
        system_.runProgram(folder + "\\" + executable, folder);
    }
    window.setVisible(ui::ProgressBar, false);
    toolkit_.endInstaller();
}

void Installer::reportFailedInstallation(const ExtractionReport& report) {
    platform::Window& window = toolkit_.window();
    window.setVisible(ui::ProgressBar, false);
    window.setProgressPosition(ui::ProgressBar, 0);
    window.setCaption(ui::LogLabel, InstallFailedLog);
    system_.messageBox(FailureText(report), platform::mb::Ok, "");
    installing_ = false;
}

void Installer::OnCloseCrossReleased() { toolkit_.endInstaller(); }

void Installer::OnExitButtonClicked() { toolkit_.endInstaller(); }

void Installer::OnBackgroundPressed() {}

void Installer::ExitCleanup() {
    state_.productNames.clear();
    state_.productList.clear();
    state_.productName.clear();
}

int RunInstaller(platform::System& system, platform::Toolkit& toolkit, Installer& installer,
                 const platform::WindowDesc& window) {
    toolkit.registerExitCleanup([&installer] { installer.ExitCleanup(); });
    if (!toolkit.load(window, installer)) {
        system.fatalExit(FatalErrorText(0, "载入启动窗口失败"));
        return -1;
    }
    toolkit.runMessageLoop();
    return 0;
}

}  // namespace app
