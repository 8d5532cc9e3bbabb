/*
 * Gives each control of the installer window one named constant; every name, parent and bound
 * control in the window description in InstallerWindow.cpp is written with these constants, so no
 * reference can spell a name differently from the control it means.
 */
#pragma once
// The names of the window's controls, written once: the window description and the installer
// logic both refer to these.
namespace ui {
inline constexpr const char* LogLabel = "标签_日志";
inline constexpr const char* CloseCross = "透明标签4";
inline constexpr const char* BadgeBox = "图片框1";
inline constexpr const char* ProgressBar = "进度条1";
inline constexpr const char* ZipComponent = "ZIP压缩1";
inline constexpr const char* Timer4 = "时钟4";
inline constexpr const char* FinishedButton = "图形按钮3";
inline constexpr const char* LetterLogo = "图片框_Logo2";
inline constexpr const char* FinishedTitle = "透明标签3";
inline constexpr const char* ProgressFill = "图片框_进度";
inline constexpr const char* ProgressFrame = "图片框_进度框";
inline constexpr const char* ExitButton = "图形按钮10";
inline constexpr const char* Banner = "图片框_AD";
inline constexpr const char* InstallingTitle = "透明标签2";
inline constexpr const char* InstallButton = "图形按钮1";
inline constexpr const char* InstallDirCaption = "标签1";
inline constexpr const char* Title = "透明标签1";
inline constexpr const char* Logo = "图片框_Logo";
inline constexpr const char* InstallDirLabel = "标签_安装目录";
inline constexpr const char* Timer3 = "时钟3";
inline constexpr const char* Timer2 = "时钟2";
inline constexpr const char* Timer1 = "时钟1";
// MainPage, InstallingPage and FinishedPage are the three page backgrounds; most other controls
// take one of them as their parent, either directly or through another box such as Logo or
// ProgressFrame.
inline constexpr const char* MainPage = "图片框1_背景";
inline constexpr const char* InstallingPage = "图片框2_背景";
inline constexpr const char* FinishedPage = "图片框3_背景";

// The extraction component's one event, by its number.
inline constexpr int ExtractProgressEvent = 1;
// Five of the twenty-five names, given to the window description as its addressed list; the other
// twenty are left out of it.
inline constexpr const char* AddressedControls[] = {LogLabel, InstallDirLabel, ProgressBar, InstallButton,
                                                    ZipComponent};
}  // namespace ui
