/*
 * Describes the installer window entirely as static data: a table of controls with position, size,
 * colours, pictures and texts, a table that ties control events to Handler ids, and the window's
 * own caption, size and background. InstallerWindow returns all of it gathered into one
 * WindowDesc. Controls refer to their parents and bindings refer to their controls by the shared
 * names from ControlNames.h. No handler runs here; event dispatch is by the Handler ids listed in
 * the bindings.
 */
#include "ui/InstallerWindow.h"

#include "ui/ControlNames.h"
#include "ui/Handlers.h"
#include "ui/Pictures.h"

namespace ui {

namespace {

using platform::Binding;
using platform::ControlDesc;
using platform::Event;
using platform::FontSpec;
using platform::PictureMode;
using platform::Pointer;
using platform::bytesOf;
using Kind = platform::ControlKind;

// Colours as 24-bit values. PageBlue fills MainPage and the labels on it so they match the page.
// LightBlue fills the window, the installing and finished pages, the banner and the progress
// frame.
constexpr uint32_t PageBlue = 0x1683C4;
constexpr uint32_t LightBlue = 0x75B8EE;
constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t Yellow = 0xFFFF00;

// Parents are named, not positioned: children come before their parents in this table (every
// MainPage child before MainPage, ProgressFill before ProgressFrame), so parent names have to be
// resolved across the whole table. Entries with a null parent (BadgeBox, the four timers and the
// three pages) stand at the top level. ProgressFill starts at width 0, so none of it shows until
// its width changes. BadgeBox, ProgressBar, ZipComponent and the timers start hidden, and each
// timer has interval 0. ProgressBar runs from 0 to 100 and starts at 0.
const ControlDesc controls[] = {
    {.name = LogLabel, .kind = Kind::Label, .parent = MainPage, .left = 79, .top = 344, .width = 160, .height = 24,
     .background = PageBlue, .textColor = White},
    {.name = CloseCross, .kind = Kind::TransparentLabel, .parent = MainPage, .left = 230, .top = 14, .width = 12,
     .height = 12, .textColor = White, .text = "×", .pointer = Pointer::Hand},
    {.name = BadgeBox, .kind = Kind::PictureBox, .parent = nullptr, .left = 8, .top = 8, .width = 24, .height = 24,
     .shown = false, .picture = bytesOf(BadgeIconPicture), .pictureMode = PictureMode::Stretch},
    {.name = ProgressBar, .kind = Kind::ProgressBar, .parent = MainPage, .left = 21, .top = 327, .width = 205, .height = 8,
     .shown = false, .minimum = 0, .maximum = 100, .position = 0, .smooth = true, .staticEdge = true},
    {.name = ZipComponent, .kind = Kind::ZipComponent, .parent = Logo, .left = 8, .top = 40, .width = 27, .height = 27,
     .shown = false},
    {.name = Timer4, .kind = Kind::Timer, .parent = nullptr, .left = 72, .top = 32, .width = 26, .height = 26,
     .shown = false, .interval = 0},
    {.name = FinishedButton, .kind = Kind::PictureButton, .parent = FinishedPage, .left = 192, .top = 288, .width = 220,
     .height = 80, .normalPicture = bytesOf(CompletionPicture)},
    {.name = LetterLogo, .kind = Kind::PictureBox, .parent = FinishedPage, .left = 174, .top = 24, .width = 250,
     .height = 255, .picture = bytesOf(LetterLogoPicture), .pictureMode = PictureMode::Natural},
    {.name = FinishedTitle, .kind = Kind::TransparentLabel, .parent = FinishedPage, .left = 0, .top = 0, .width = 250,
     .height = 24, .textColor = White, .text = " Kestrion 5_安装完成！"},
    {.name = ProgressFill, .kind = Kind::PictureBox, .parent = ProgressFrame, .left = -2, .top = 2, .width = 0,
     .height = 24, .background = White},
    {.name = ProgressFrame, .kind = Kind::PictureBox, .parent = InstallingPage, .left = 0, .top = 335, .width = 600,
     .height = 24, .background = LightBlue, .border = true},
    {.name = ExitButton, .kind = Kind::PictureButton, .parent = InstallingPage, .left = 563, .top = 0, .width = 27,
     .height = 22, .normalPicture = bytesOf(CloseButtonPicture), .hotPicture = bytesOf(CloseButtonHotPicture),
     .pressedPicture = bytesOf(CloseButtonPressedPicture)},
    {.name = Banner, .kind = Kind::PictureBox, .parent = InstallingPage, .left = 0, .top = 23, .width = 600,
     .height = 300, .background = LightBlue},
    {.name = InstallingTitle, .kind = Kind::TransparentLabel, .parent = InstallingPage, .left = 0, .top = 0, .width = 250,
     .height = 24, .textColor = White, .text = " Kestrion 5_正在安装..."},
    {.name = InstallButton, .kind = Kind::PictureButton, .parent = MainPage, .left = 14, .top = 255, .width = 220,
     .height = 80, .normalPicture = bytesOf(InstallButtonPicture), .hotPicture = bytesOf(InstallButtonHotPicture)},
    {.name = InstallDirCaption, .kind = Kind::Label, .parent = MainPage, .left = 7, .top = 344, .width = 56, .height = 24,
     .background = PageBlue, .textColor = White, .text = "安装目录："},
    {.name = Title, .kind = Kind::TransparentLabel, .parent = MainPage, .left = 7, .top = 8, .width = 68,
     .height = 24, .textColor = Yellow, .font = FontSpec{.height = 12, .weight = 700}, .text = "安装程序"},
    {.name = Logo, .kind = Kind::PictureBox, .parent = MainPage, .left = 12, .top = 36, .width = 211,
     .height = 211, .picture = bytesOf(FlameLogoPicture), .pictureMode = PictureMode::Stretch},
    {.name = InstallDirLabel, .kind = Kind::Label, .parent = MainPage, .left = 7, .top = 367, .width = 232, .height = 25,
     .background = PageBlue, .textColor = White, .font = FontSpec{.height = 12, .weight = 400, .underline = true},
     .text = "D:\\Brisvale", .pointer = Pointer::Hand},
    {.name = Timer3, .kind = Kind::Timer, .parent = nullptr, .left = 48, .top = 32, .width = 26, .height = 26,
     .shown = false, .interval = 0},
    {.name = Timer2, .kind = Kind::Timer, .parent = nullptr, .left = 24, .top = 32, .width = 26, .height = 26,
     .shown = false, .interval = 0},
    {.name = Timer1, .kind = Kind::Timer, .parent = nullptr, .left = 0, .top = 32, .width = 26, .height = 26,
     .shown = false, .interval = 0},
    {.name = MainPage, .kind = Kind::PictureBox, .parent = nullptr, .left = 0, .top = 0, .width = 250,
     .height = 400, .background = PageBlue, .border = true},
    {.name = InstallingPage, .kind = Kind::PictureBox, .parent = nullptr, .left = 0, .top = 0, .width = 600,
     .height = 400, .background = LightBlue, .border = true},
    {.name = FinishedPage, .kind = Kind::PictureBox, .parent = nullptr, .left = 0, .top = 0, .width = 600,
     .height = 400, .background = LightBlue, .border = true},
};

// A binding with a null control belongs to the window itself; here the window's Created event runs
// WindowCreated. Each of the seven Handler ids is bound exactly once. CloseCross acts on release,
// while InstallDirLabel and MainPage act on a left press.
const Binding bindings[] = {
    {.control = nullptr, .event = Event::Created, .handler = Handler::WindowCreated},
    {.control = InstallDirLabel, .event = Event::LeftPressed, .handler = Handler::ChooseInstallLocation},
    {.control = InstallButton, .event = Event::Clicked, .handler = Handler::OnInstallClicked},
    {.control = ZipComponent, .event = Event::ExtractProgress, .handler = Handler::OnExtractProgress},
    {.control = CloseCross, .event = Event::LeftReleased, .handler = Handler::OnCloseCrossReleased},
    {.control = ExitButton, .event = Event::Clicked, .handler = Handler::OnExitButtonClicked},
    {.control = MainPage, .event = Event::LeftPressed, .handler = Handler::OnBackgroundPressed},
};

// The window is sized to MainPage at 250 by 400, while InstallingPage and FinishedPage are
// described as 600 wide. The three tables are referenced here as they stand rather than built at
// run time.
const platform::WindowDesc window = {
    .caption = "安装程序",
    .width = 250,
    .height = 400,
    .left = 50,
    .top = 50,
    .background = LightBlue,
    .controls = controls,
    .bindings = bindings,
    .addressed = AddressedControls,
};

}  // namespace

// Returns a reference to the one file-level description, so every call yields the same object,
// valid for the whole run of the program.
const platform::WindowDesc& InstallerWindow() { return window; }

}  // namespace ui
