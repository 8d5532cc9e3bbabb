// The window toolkit on a small description of its own: how the window is built (parents,
// places, stacking, visibility, styles), the created event, the progress bar's limits, how
// the kinds draw themselves, the picture button's states and the pointer shapes.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <map>

#include "platform/win32/Win32Toolkit.h"
#include "tests/win/ToolkitTestSupport.h"

namespace {

using namespace platform;
using namespace toolkit_test;
using platform::win32::Win32Toolkit;

// Colours are written as 0xRRGGBB, the same packing that fromColorRef produces. Page is the fill
// of the pages and the label, and Light is the fill of the window.
constexpr Rgb Page = 0x1683C4, Light = 0x75B8EE, White = 0xFFFFFF, Yellow = 0xFFFF00;
// These three colours lie far apart, so one pixel read back with `similar` shows which of the
// button's three pictures was drawn.
constexpr Rgb NormalColour = 0xE00000, HotColour = 0x00C000, PressedColour = 0x0000E0;

// These are the encoded pictures the sample controls point at. `halves` changes colour at column
// 16, so after stretching or natural drawing, each half can be told apart by sampling one pixel on
// either side of the seam.
struct Art {
    std::vector<uint8_t> normal = solidJpeg(40, 20, NormalColour);
    std::vector<uint8_t> hot = solidJpeg(40, 20, HotColour);
    std::vector<uint8_t> pressed = solidJpeg(40, 20, PressedColour);
    std::vector<uint8_t> halves = makeJpeg(32, 32, [](int x, int) -> Rgb { return x < 16 ? 0xF0F000 : 0x8000A0; });
    std::vector<uint8_t> icon = makeIconFile({{48, 0x20A020}});
};

// A function-local static encodes the pictures once, on first use. The vectors then stay alive
// until the process ends, so the Bytes made from their data remain usable by every Built and
// toolkit in the run.
const Art& art() {
    static const Art pictures;
    return pictures;
}

// Wraps a vector's data pointer and length in Bytes, with no other work.
Bytes bytes(const std::vector<uint8_t>& v) { return Bytes(v.data(), v.size()); }

// Every kind, with parents coming after their children as the installer's description has them.
std::vector<ControlDesc> sampleControls() {
    // Tests reach into this list by index: 0 is "label" and 8 is "box". Siblings are expected to
    // stack top first in this order. pageA and pageB share the origin, so pageA covers pageB, and
    // "timer" and "hidden" sit directly on the window.
    return {
        {.name = "label", .kind = ControlKind::Label, .parent = "pageA", .left = 10, .top = 10, .width = 60,
         .height = 20, .background = Page, .textColor = White, .text = "Label", .pointer = Pointer::Hand},
        {.name = "clear", .kind = ControlKind::TransparentLabel, .parent = "box", .left = 4, .top = 6, .width = 32,
         .height = 20, .textColor = Yellow, .font = FontSpec{.height = 12, .weight = 700}, .text = "",
         .pointer = Pointer::Hand},
        {.name = "button", .kind = ControlKind::PictureButton, .parent = "pageA", .left = 10, .top = 40, .width = 50,
         .height = 30, .normalPicture = bytes(art().normal), .hotPicture = bytes(art().hot),
         .pressedPicture = bytes(art().pressed)},
        {.name = "plain", .kind = ControlKind::PictureButton, .parent = "pageA", .left = 70, .top = 40, .width = 40,
         .height = 20, .normalPicture = bytes(art().normal), .hotPicture = bytes(art().hot)},
        {.name = "bar", .kind = ControlKind::ProgressBar, .parent = "pageA", .left = 10, .top = 80, .width = 100,
         .height = 8, .shown = false, .pointer = Pointer::Hand, .smooth = true, .staticEdge = true},
        {.name = "zip", .kind = ControlKind::ZipComponent, .parent = "box", .left = 2, .top = 2, .width = 10,
         .height = 10},
        {.name = "timer", .kind = ControlKind::Timer, .parent = nullptr, .left = 0, .top = 0, .width = 10,
         .height = 10, .interval = 0},
        {.name = "hidden", .kind = ControlKind::PictureBox, .parent = nullptr, .left = 5, .top = 5, .width = 24,
         .height = 24, .shown = false, .picture = bytes(art().icon)},
        {.name = "box", .kind = ControlKind::PictureBox, .parent = "pageA", .left = 120, .top = 40, .width = 64,
         .height = 32, .picture = bytes(art().halves), .pictureMode = PictureMode::Stretch},
        {.name = "pageA", .kind = ControlKind::PictureBox, .parent = nullptr, .left = 0, .top = 0, .width = 200,
         .height = 150, .background = Page, .border = true},
        {.name = "pageB", .kind = ControlKind::PictureBox, .parent = nullptr, .left = 0, .top = 0, .width = 300,
         .height = 150, .background = Light, .border = true},
    };
}

// Owns one description and the toolkit loaded from it. Members are destroyed in reverse order, so
// the toolkit goes before the vectors and desc_ that it reads, and the sink outlives the toolkit
// that calls into it.
class Built {
    std::vector<ControlDesc> controls_;  // outlive the toolkit, which reads them to the end
    std::vector<Binding> bindings_;
    // These are names the logic writes to. Every one must be a control, or load refuses the whole
    // description.
    std::vector<const char*> addressed_;
    WindowDesc desc_;

public:
    // With no arguments, this loads the full sample with no bindings and no addressed names.
    // `loaded` carries load's answer and stays false when the description is refused.
    explicit Built(std::vector<ControlDesc> controls = sampleControls(), std::vector<Binding> bindings = {},
                   std::vector<const char*> addressed = {})
        : controls_(std::move(controls)), bindings_(std::move(bindings)), addressed_(std::move(addressed)) {
        // The left and top given here are not where the window lands.
        // BuildsAFramelessCentredWindowWithItsOwnTaskbarButton expects the window centred on the
        // screen.
        desc_ = WindowDesc{.caption = "Test window", .width = 200, .height = 150, .left = 50, .top = 50,
                           .background = Light, .controls = controls_, .bindings = bindings_,
                           .addressed = addressed_};
        loaded = toolkit.load(desc_, sink);
    }
    // Looks a control up by name through the toolkit. After the window is closed this gives
    // nullptr, as CloseRequestDestroysTheWindowAndEndsTheLoopWithOneCleanup checks.
    HWND operator[](const char* name) const { return toolkit.controlWindow(name); }

    RecordingSink sink;
    Win32Toolkit toolkit;
    bool loaded = false;
};

// A COLORREF keeps red in its low byte, while Rgb keeps red in its high byte. For example,
// RGB(0x16, 0x83, 0xC4) becomes 0x1683C4, so system colours compare directly with canvas pixels.
Rgb fromColorRef(COLORREF c) { return GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c); }

class Toolkit : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(canCreateWindows()) << "no display: run the Windows tests under Xvfb";
        // A pointer parked over a control would send it real mouse moves and change a picture
        // button's state under the tests.
        SetCursorPos(0, 0);  // out of the way of the centred window
    }
};

// GW_CHILD gives the topmost child, and GW_HWNDNEXT steps one place down the z-order. The vector
// is therefore ordered top to bottom, which makes it comparable with description order.
std::vector<HWND> childrenTopFirst(HWND parent) {
    std::vector<HWND> order;
    for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) order.push_back(w);
    return order;
}

// --- building ------------------------------------------------------------------------

// A control renamed in the description alone would leave the logic writing to nothing: every
// name the description or the logic relies on must be a control, and every parent chain must
// end at the window, or nothing is loaded.
TEST_F(Toolkit, AnUnknownNameFailsTheLoadBeforeAnyWindowOrEvent) {
    // This is a window-level binding with no control. Every case carries it, so an empty call list
    // proves the created event never ran for a refused description.
    const Binding created{.control = nullptr, .event = Event::Created, .handler = Handler::WindowCreated};
    struct Case {
        const char* what;
        std::vector<ControlDesc> controls;
        std::vector<Binding> bindings;
        std::vector<const char*> addressed;
    };
    // "pageC" names no control, so label's chain of parents never reaches the window.
    std::vector<ControlDesc> orphan = sampleControls();
    orphan[0].parent = "pageC";
    std::vector<ControlDesc> cycle = sampleControls();  // box under clear, clear under box
    // Index 8 is "box", which is now placed under "clear", while "clear" already sits under "box".
    // Following parents then loops without reaching the window.
    cycle[8].parent = "clear";
    const Case cases[] = {
        {"an addressed name", sampleControls(), {created}, {"label", "no such label"}},
        {"a bound control", sampleControls(),
         {created, {.control = "no such button", .event = Event::Clicked, .handler = Handler::OnInstallClicked}},
         {}},
        {"a parent", orphan, {created}, {}},
        {"parents that are each other's ancestors", cycle, {created}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own window, so one case's failure cannot hide behind another's
        // leftovers.
        Built built(c.controls, c.bindings, c.addressed);
        EXPECT_FALSE(built.loaded);
        // A refused load leaves no main window behind; it creates nothing before checking names.
        EXPECT_EQ(built.toolkit.mainWindow(), nullptr);
        EXPECT_TRUE(built.sink.calls.empty()) << "the created event ran";
    }
    // The same created binding with names that all exist does load. This shows each refusal above
    // comes from the bad name alone.
    Built known(sampleControls(), {created}, {"label", "zip", "bar"});
    EXPECT_TRUE(known.loaded);
}

TEST_F(Toolkit, BuildsAFramelessCentredWindowWithItsOwnTaskbarButton) {
    Built built;
    ASSERT_TRUE(built.loaded);
    HWND w = built.toolkit.mainWindow();
    ASSERT_TRUE(IsWindow(w));
    EXPECT_TRUE(IsWindowVisible(w));
    // The window is a bare popup: none of the caption, menu, sizing or border styles may be
    // present.
    const LONG_PTR style = GetWindowLongPtrA(w, GWL_STYLE), ex = GetWindowLongPtrA(w, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_BORDER));
    // WS_EX_APPWINDOW without WS_EX_TOOLWINDOW, and no owner, is what gives the window its own
    // taskbar button.
    EXPECT_TRUE(ex & WS_EX_APPWINDOW);
    EXPECT_FALSE(ex & WS_EX_TOOLWINDOW);
    EXPECT_EQ(GetWindow(w, GW_OWNER), nullptr);
    char caption[64] = {};
    GetWindowTextA(w, caption, sizeof caption);
    EXPECT_STREQ(caption, "Test window");
    RECT r;
    GetWindowRect(w, &r);
    // The window is centred from its described size. On a 1920 by 1080 screen the left edge lands
    // at (1920 − 200) / 2 = 860 and the top at (1080 − 150) / 2 = 465.
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 200) / 2);
    EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 150) / 2);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 150);
    GetClientRect(w, &r);
    EXPECT_EQ(r.right, 200) << "the window has no frame, so its client area is the whole window";
    // The toolkit's id carries the main window's handle as its value.
    EXPECT_EQ(built.toolkit.id().value, w);
}

TEST_F(Toolkit, PutsEveryControlUnderItsParentAtItsPlace) {
    Built built;
    ASSERT_TRUE(built.loaded);
    HWND main = built.toolkit.mainWindow();
    for (const ControlDesc& c : sampleControls()) {
        SCOPED_TRACE(c.name);
        HWND w = built[c.name];
        ASSERT_TRUE(w);
        // A control with no parent belongs directly to the main window.
        HWND parent = c.parent ? built[c.parent] : main;
        EXPECT_EQ(GetParent(w), parent);
        RECT r;
        GetWindowRect(w, &r);
        // The rectangle is read as two POINTs and mapped from screen coordinates into the parent's
        // client coordinates. These are the coordinates the description uses.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.top, c.top);
        EXPECT_EQ(r.right - r.left, c.width);
        EXPECT_EQ(r.bottom - r.top, c.height);
        const LONG_PTR style = GetWindowLongPtrA(w, GWL_STYLE);
        // Overlapping siblings such as pageA and pageB need WS_CLIPSIBLINGS, or one would paint
        // over the other. WS_TABSTOP must be absent, so no control takes the keyboard.
        EXPECT_TRUE(style & WS_CLIPSIBLINGS);
        EXPECT_TRUE(style & WS_CHILD);
        EXPECT_FALSE(style & WS_TABSTOP);
    }
    // Both controls that have children must clip them, so a parent's painting does not cover its
    // children.
    for (const char* parent : {"pageA", "box"})
        EXPECT_TRUE(GetWindowLongPtrA(built[parent], GWL_STYLE) & WS_CLIPCHILDREN) << parent;
    // A single-line border: the client area starts one pixel inside.
    RECT client;
    GetClientRect(built["pageA"], &client);
    // pageA has a border one pixel wide on each side, so its 200 by 150 window leaves a client
    // area of 198 by 148. "box" has no border and keeps its full client area.
    EXPECT_EQ(client.right, 198);
    EXPECT_EQ(client.bottom, 148);
    EXPECT_TRUE(GetWindowLongPtrA(built["pageA"], GWL_STYLE) & WS_BORDER);
    EXPECT_FALSE(GetWindowLongPtrA(built["box"], GWL_STYLE) & WS_BORDER);
}

TEST_F(Toolkit, StacksSiblingsInDescriptionOrder) {
    Built built;
    ASSERT_TRUE(built.loaded);
    std::map<HWND, std::vector<HWND>> expected;
    for (const ControlDesc& c : sampleControls())
        expected[c.parent ? built[c.parent] : built.toolkit.mainWindow()].push_back(built[c.name]);
    for (const auto& [parent, order] : expected) EXPECT_EQ(childrenTopFirst(parent), order);
}

TEST_F(Toolkit, ShowsOnlyShownVisualControls) {
    Built built;
    ASSERT_TRUE(built.loaded);
    // Only "bar" and "hidden" are described as not shown. "zip" and "timer" are non-visual and
    // stay hidden even though their descriptions leave `shown` at its default.
    const std::map<std::string, bool> shown = {{"label", true}, {"clear", true}, {"button", true}, {"plain", true},
                                               {"bar", false},  {"zip", false},  {"timer", false}, {"hidden", false},
                                               {"box", true},   {"pageA", true}, {"pageB", true}};
    for (const auto& [name, visible] : shown) {
        // IsWindowVisible also needs every ancestor to be visible. Nested controls such as "clear"
        // and "zip" count as shown only because "box" and "pageA" are shown.
        EXPECT_EQ(IsWindowVisible(built[name.c_str()]) != FALSE, visible) << name;
        EXPECT_EQ(built.toolkit.visible(name), visible) << name;
    }
    // A non-visual control stays hidden whatever is written.
    built.toolkit.setVisible("zip", true);
    EXPECT_FALSE(IsWindowVisible(built["zip"]));
    EXPECT_FALSE(built.toolkit.visible("zip"));
    // The progress bar is visual, so the same write does show it.
    built.toolkit.setVisible("bar", true);
    EXPECT_TRUE(IsWindowVisible(built["bar"]));
    EXPECT_TRUE(built.toolkit.visible("bar"));
}

TEST_F(Toolkit, CreatedEventRunsWhileTheWindowIsHiddenAndItsWritesHold) {
    const std::vector<Binding> bindings = {
        {.control = nullptr, .event = Event::Created, .handler = Handler::WindowCreated}};
    const std::vector<ControlDesc> controls = sampleControls();
    const WindowDesc desc{.caption = "Created", .width = 200, .height = 150, .background = Light,
                          .controls = controls, .bindings = bindings};
    RecordingSink sink;
    Win32Toolkit toolkit;
    // windowVisible starts true, so if the handler never ran, the check that the window was hidden
    // fails.
    bool windowVisible = true, controlsPlaced = false;
    // The handler runs inside load. It records how the window looks at that moment, then makes
    // writes whose effects are checked once load returns.
    sink.onEvent = [&](HandlerId, const EventArgs&) -> std::optional<bool> {
        windowVisible = IsWindowVisible(toolkit.mainWindow()) != FALSE;
        HWND label = toolkit.controlWindow("label");
        controlsPlaced = GetParent(label) == toolkit.controlWindow("pageA") &&
                         (GetWindowLongPtrA(label, GWL_STYLE) & WS_VISIBLE);
        toolkit.setWidth(180);
        toolkit.setHeight(140);
        toolkit.setTop(30);
        toolkit.setCaption("label", "set on creation");
        // Controls the first frame would not show: hidden ones, and pageB behind pageA.
        toolkit.setVisible("bar", true);
        // This position is written while the bar is still hidden. It must still be the bar's
        // position once the bar shows.
        toolkit.setProgressPosition("bar", 40);
        toolkit.setVisible("hidden", true);
        toolkit.setCaption("pageB", "behind");
        return std::nullopt;
    };
    // load calls the created handler before it returns, so the handler's writes are done by the
    // next line.
    ASSERT_TRUE(toolkit.load(desc, sink));
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].handler, Handler::WindowCreated);
    EXPECT_FALSE(windowVisible);
    EXPECT_TRUE(controlsPlaced) << "controls are placed and marked shown before the created event";
    RECT r;
    GetWindowRect(toolkit.mainWindow(), &r);
    EXPECT_EQ(r.top, 30);
    // The left edge keeps its centring for the described width of 200. Narrowing the window to 180
    // during the event does not re-centre it.
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 200) / 2) << "the left edge stays where it was";
    EXPECT_EQ(r.right - r.left, 180);
    EXPECT_EQ(r.bottom - r.top, 140);
    EXPECT_EQ(toolkit.caption("label"), "set on creation");
    char text[32] = {};
    GetWindowTextA(toolkit.controlWindow("label"), text, sizeof text);
    EXPECT_STREQ(text, "set on creation");
    // The window becomes visible only after the created event, and only then does its first frame
    // show the handler's writes.
    EXPECT_TRUE(IsWindowVisible(toolkit.mainWindow()));

    HWND bar = toolkit.controlWindow("bar");
    EXPECT_TRUE(IsWindowVisible(bar));
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 40);
    EXPECT_TRUE(IsWindowVisible(toolkit.controlWindow("hidden")));
    GetWindowTextA(toolkit.controlWindow("pageB"), text, sizeof text);
    EXPECT_STREQ(text, "behind");
    // The handler's visibility and caption writes leave the stacking alone. Top-level children
    // still stand in description order, with pageB behind pageA.
    const std::vector<HWND> stacked = {toolkit.controlWindow("timer"), toolkit.controlWindow("hidden"),
                                       toolkit.controlWindow("pageA"), toolkit.controlWindow("pageB")};
    EXPECT_EQ(childrenTopFirst(toolkit.mainWindow()), stacked);
}

// --- the progress bar ----------------------------------------------------------------

struct ProgressCase {
    // Each row writes one position into a bar described with the given limits.
    const char* name;
    int minimum, maximum;
    int written;
    // storedMaximum and storedPosition are what the toolkit reports back, which need not match
    // what the control shows. For example, writing 500 with a maximum of 100 stores 500 but shows
    // 100.
    int storedMaximum, storedPosition;
    // For example, limits of −10 and 50000 show a range of 0 to 32767. Limits of 80 and 20 show 20
    // to 80, with the order set right.
    int low, high, shown;  // the range the bar shows, and the position it shows
};

class ProgressLimits : public Toolkit, public testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressLimits, LimitsWhatIsWrittenAndShowsThePositionInsideTheRange) {
    const auto& c = GetParam();
    auto controls = sampleControls();
    for (auto& d : controls)
        if (std::string(d.name) == "bar") d.minimum = c.minimum, d.maximum = c.maximum, d.shown = true;
    Built built(controls);
    ASSERT_TRUE(built.loaded);
    built.toolkit.setProgressPosition("bar", c.written);
    EXPECT_EQ(built.toolkit.progressMaximum("bar"), c.storedMaximum);
    EXPECT_EQ(built.toolkit.progressPosition("bar"), c.storedPosition);
    HWND bar = built["bar"];
    PBRANGE range{};
    // The PBRANGE structure is filled with both ends of the range, whatever wParam selects for the
    // return value.
    SendMessageA(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, c.low);
    EXPECT_EQ(range.iHigh, c.high);
    EXPECT_EQ(static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0)), c.shown);
    // The smooth and static-edge flags from the description must reach the bar's style and
    // extended style.
    EXPECT_TRUE(GetWindowLongPtrA(bar, GWL_STYLE) & PBS_SMOOTH);
    EXPECT_TRUE(GetWindowLongPtrA(bar, GWL_EXSTYLE) & WS_EX_STATICEDGE);
}

// Reading the rows, a stored position is kept within 0 to 32767 (−5 gives 0, 40000 gives 32767).
// The shown position is then held inside the shown range: 500 shows 100, and 5 in a 20-to-80 range
// shows 20.
INSTANTIATE_TEST_SUITE_P(
    Writes, ProgressLimits,
    testing::Values(ProgressCase{"Inside", 0, 100, 42, 100, 42, 0, 100, 42},
                    ProgressCase{"Negative", 0, 100, -5, 100, 0, 0, 100, 0},
                    ProgressCase{"AboveTheMaximum", 0, 100, 500, 100, 500, 0, 100, 100},
                    ProgressCase{"AboveTheLimit", 0, 100, 40000, 100, 32767, 0, 100, 100},
                    ProgressCase{"LimitsOutOfBounds", -10, 50000, 40000, 32767, 32767, 0, 32767, 32767},
                    ProgressCase{"MinimumAboveMaximum", 80, 20, 50, 20, 50, 20, 80, 50},
                    ProgressCase{"BelowAReversedRange", 80, 20, 5, 20, 5, 20, 80, 20}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// --- drawing -------------------------------------------------------------------------

TEST_F(Toolkit, LabelFillsItsBackgroundAndDrawsItsTextInItsColour) {
    Built built;
    ASSERT_TRUE(built.loaded);
    Canvas canvas(60, 20);
    render(built["label"], canvas);
    // The label's right column, at both top and bottom, lies past the short caption and must show
    // the filled background.
    EXPECT_EQ(canvas.pixel(59, 0), Page);
    EXPECT_EQ(canvas.pixel(59, 19), Page);
    EXPECT_TRUE(canvas.any(0, 0, 30, 20, [](Rgb c) { return c == White; })) << "the caption is drawn";
    // White is allowed somewhere in the left half. None may appear in the top three rows, which
    // shows the text is not drawn from the top edge.
    EXPECT_FALSE(canvas.any(0, 0, 60, 3, [](Rgb c) { return c == White; })) << "vertically centred";
}

// Ink of the label's caption: columns holding the text colour.
int lastInkColumn(const Canvas& canvas, int width, int height) {
    // Columns are scanned from the right. The tolerance of 60 lets anti-aliased edge pixels count
    // as ink. The result is −1 when nothing is near white.
    for (int x = width - 1; x >= 0; --x)
        if (canvas.any(x, 0, x + 1, height, [](Rgb c) { return similar(c, White, 60); })) return x;
    return -1;
}

int textWidth(const char* text) {
    // This measures in the stock GUI font on a screen DC. The bounds below compare that width with
    // the label's ink, so they assume the label draws in the same font.
    platform::win32::WindowDcScope screen(nullptr);
    platform::win32::SelectScope font(screen.dc(), GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    GetTextExtentPoint32A(screen.dc(), text, static_cast<int>(strlen(text)), &size);
    return size.cx;
}

TEST_F(Toolkit, CaptionShowsAmpersandsAsTheyAre) {
    Built built;
    ASSERT_TRUE(built.loaded);
    built.toolkit.setCaption("label", "&&&&");
    Canvas canvas(60, 20);
    render(built["label"], canvas);
    // As a prefix "&&&&" would read "&&": half as wide.
    const int ink = lastInkColumn(canvas, 60, 20) + 1;
    EXPECT_GT(ink, textWidth("&&&") - 1);
    EXPECT_LE(ink, textWidth("&&&&") + 1);
}

TEST_F(Toolkit, LongCaptionIsCutAtTheEdgeWithoutAnEllipsis) {
    Built built;
    ASSERT_TRUE(built.loaded);
    const std::string longText = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The longest start of the text that fits the 60-pixel label.
    std::string fits;
    while (textWidth((fits + longText[fits.size()]).c_str()) <= 58) fits += longText[fits.size()];
    ASSERT_GE(fits.size(), 3u);

    // Both canvases are 20 pixels wider than the label and start black. Any pixel drawn past the
    // label would show in the spare columns.
    Canvas whole(80, 20, 0x000000), start(80, 20, 0x000000);
    built.toolkit.setCaption("label", longText);
    render(built["label"], whole);
    built.toolkit.setCaption("label", fits);
    render(built["label"], start);
    for (int x = 60; x < 80; ++x)
        for (int y = 0; y < 20; ++y) ASSERT_EQ(whole.pixel(x, y), 0u) << "drawn outside the label at " << x;
    const int fitWidth = textWidth(fits.c_str());
    // An ellipsis or a shortened string would change the pixels where the fitting prefix is drawn.
    // The long caption must match the prefix's rendering pixel for pixel across the prefix's
    // width.
    for (int x = 0; x < fitWidth; ++x)
        for (int y = 0; y < 20; ++y)
            ASSERT_EQ(whole.pixel(x, y), start.pixel(x, y)) << "the text was shortened near column " << x;
}

TEST_F(Toolkit, TransparentLabelShowsItsParentThrough) {
    Built built;
    ASSERT_TRUE(built.loaded);
    // The canvases match the control sizes: 64 by 32 for "box" and 32 by 20 for "clear".
    Canvas parent(64, 32), label(32, 20);
    render(built["box"], parent);
    render(built["clear"], label);
    // "clear" sits at (4, 6) on "box" and spans both halves of its picture.
    EXPECT_TRUE(similar(parent.pixel(6, 16), 0xF0F000, 30)) << hex(parent.pixel(6, 16));
    EXPECT_TRUE(similar(parent.pixel(40, 16), 0x8000A0, 30)) << hex(parent.pixel(40, 16));
    // With an empty caption, every pixel of the label must equal the parent's pixel at the label's
    // offset of (4, 6). That is, the label shows "box" through itself unchanged.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(label.pixel(x, y), parent.pixel(x + 4, y + 6))
                << x << "," << y << ": " << hex(label.pixel(x, y)) << " over " << hex(parent.pixel(x + 4, y + 6));

    built.toolkit.setCaption("clear", "Ab");
    Canvas withText(32, 20);
    render(built["clear"], withText);
    EXPECT_TRUE(withText.any(0, 0, 32, 20, [](Rgb c) { return c == Yellow; })) << "the caption is drawn";
    // With a caption, the corner far from the text still shows the parent: label pixel (31, 0)
    // equals box pixel (35, 6).
    EXPECT_EQ(withText.pixel(31, 0), parent.pixel(35, 6));
}

// The pictures of the controls named at construction are decoded while the toolkit sets itself
// up; loading a different list decodes that one, and neither shows the other's pictures.
TEST_F(Toolkit, PicturesDecodedAheadBelongToTheLoadedList) {
    const std::vector<ControlDesc> upcoming = sampleControls();
    std::vector<ControlDesc> other = sampleControls();
    const std::vector<uint8_t> green = solidJpeg(32, 32, 0x00C000);
    // Only "box" gets a different picture. Its far corner tells which list's pictures were decoded
    // and drawn.
    other[8].picture = bytes(green);  // "box"
    struct Case {
        const char* what;
        // This is a reference to the vectors declared above, which outlive the loop. The toolkit's
        // load and rendering read from them.
        const std::vector<ControlDesc>& loaded;
        Rgb boxColour;
    };
    const Case cases[] = {{"the list named ahead", upcoming, 0x8000A0}, {"another list", other, 0x00C000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSink sink;
        // A new toolkit is given the same list ahead in each case. Only the list passed to load
        // changes between the two cases.
        Win32Toolkit toolkit(upcoming);
        const WindowDesc desc{.caption = "Ahead", .width = 200, .height = 150, .background = Light,
                              .controls = c.loaded, .bindings = {}};
        ASSERT_TRUE(toolkit.load(desc, sink));
        Canvas box(64, 32);
        render(toolkit.controlWindow("box"), box);
        // Pixel (62, 30) lies in the stretched right half of "box". It reads as the halves
        // picture's second colour for the list named ahead, and as green for the other list.
        EXPECT_TRUE(similar(box.pixel(62, 30), c.boxColour, 30)) << hex(box.pixel(62, 30));
    }
}

TEST_F(Toolkit, PictureBoxStretchesItsPictureOrShowsItsColour) {
    auto controls = sampleControls();
    // This adds a 48 by 40 box drawing the 32 by 32 halves picture at natural size, leaving a
    // margin to the right and below.
    controls.push_back({.name = "natural", .kind = ControlKind::PictureBox, .parent = "pageB", .left = 0, .top = 0,
                        .width = 48, .height = 40, .picture = bytes(art().halves), .pictureMode = PictureMode::Natural});
    Built built(controls);
    ASSERT_TRUE(built.loaded);
    Canvas stretched(64, 32);
    render(built["box"], stretched);
    EXPECT_TRUE(similar(stretched.pixel(62, 30), 0x8000A0, 30)) << "stretched over the whole box";

    Canvas natural(48, 40);
    render(built["natural"], natural);
    EXPECT_TRUE(similar(natural.pixel(4, 4), 0xF0F000, 30));
    // At natural size the seam stays at column 16, so (4, 4) shows the first colour and (28, 28)
    // the second.
    EXPECT_TRUE(similar(natural.pixel(28, 28), 0x8000A0, 30));
    // Both (40, 20), right of the picture, and (10, 36), below it, fall outside the 32 by 32
    // picture. Both must show the system's button face colour.
    EXPECT_EQ(natural.pixel(40, 20), fromColorRef(GetSysColor(COLOR_BTNFACE)))
        << "beyond the picture: the system's button face";
    EXPECT_EQ(natural.pixel(10, 36), natural.pixel(40, 20));

    Canvas icon(24, 24);
    render(built["hidden"], icon);
    // The icon file holds one 48-pixel image, and the 24 by 24 box shows it stretched down. The
    // hidden control is rendered directly, so its own hidden state does not matter here.
    EXPECT_TRUE(similar(icon.pixel(12, 12), 0x20A020, 8)) << "an icon file, stretched to the box";

    Canvas page(198, 148);
    render(built["pageA"], page);
    // pageA's client area is 198 by 148 because of its border. Point (190, 140) lies clear of
    // every child, so it shows the page colour.
    EXPECT_EQ(page.pixel(190, 140), Page);
}

// --- the picture button --------------------------------------------------------------

LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

// These are the mouse steps a picture button sees. Each is sent straight to the button in client
// coordinates, bypassing real input.
enum class Step { MoveIn, MoveOut, MoveInHeld, MoveOutHeld, Press, ReleaseIn, ReleaseOut };

void send(HWND button, Step step) {
    switch (step) {
        // (10, 10) lies inside both buttons, and (−20, 10) lies left of them. MK_LBUTTON in wParam
        // marks the left button as held during a move.
        case Step::MoveIn: SendMessageA(button, WM_MOUSEMOVE, 0, at(10, 10)); break;
        case Step::MoveOut: SendMessageA(button, WM_MOUSEMOVE, 0, at(-20, 10)); break;
        case Step::MoveInHeld: SendMessageA(button, WM_MOUSEMOVE, MK_LBUTTON, at(12, 10)); break;
        case Step::MoveOutHeld: SendMessageA(button, WM_MOUSEMOVE, MK_LBUTTON, at(-20, 10)); break;
        case Step::Press: SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, at(10, 10)); break;
        case Step::ReleaseIn: SendMessageA(button, WM_LBUTTONUP, 0, at(10, 10)); break;
        case Step::ReleaseOut: SendMessageA(button, WM_LBUTTONUP, 0, at(-20, 10)); break;
    }
}

// `shows` is the colour expected at the button's centre after the steps. `captured` says whether
// the button still holds the mouse capture. `clicks` is how many Clicked events ran.
struct ButtonCase {
    const char* name;
    const char* button;
    std::vector<Step> steps;
    Rgb shows;
    bool captured;
    int clicks;
};

class PictureButton : public Toolkit, public testing::WithParamInterface<ButtonCase> {};

TEST_P(PictureButton, ShowsThePictureOfItsStateAndClicksOnReleaseOverIt) {
    const auto& c = GetParam();
    // Only the button under test has its Clicked event bound, so `clicks` counts that button
    // alone.
    Built built(sampleControls(), {{.control = c.button, .event = Event::Clicked, .handler = Handler::OnInstallClicked}});
    ASSERT_TRUE(built.loaded);
    HWND button = built[c.button];
    for (Step s : c.steps) send(button, s);
    Canvas canvas(40, 20);
    render(button, canvas);
    EXPECT_TRUE(similar(canvas.pixel(20, 10), c.shows)) << hex(canvas.pixel(20, 10));
    EXPECT_EQ(GetCapture() == button, c.captured);
    EXPECT_EQ(built.sink.count(Handler::OnInstallClicked), c.clicks);
    // This releases any capture the steps left, so the next case starts without one.
    ReleaseCapture();
}

using enum Step;
// In "Hot", a plain move over the button shows the hot picture and takes the capture. "plain" has
// no pressed picture, so pressing it keeps the normal one. In "BackOnAndReleased", a press, a drag
// off and a drag back on still ends in a click.
INSTANTIATE_TEST_SUITE_P(
    States, PictureButton,
    testing::Values(ButtonCase{"AtRest", "button", {}, NormalColour, false, 0},
                    ButtonCase{"Hot", "button", {MoveIn}, HotColour, true, 0},
                    ButtonCase{"HotThenLeft", "button", {MoveIn, MoveOut}, NormalColour, false, 0},
                    ButtonCase{"Pressed", "button", {MoveIn, Press}, PressedColour, true, 0},
                    ButtonCase{"PressedWithoutAPressedPicture", "plain", {MoveIn, Press}, NormalColour, true, 0},
                    ButtonCase{"Clicked", "button", {MoveIn, Press, ReleaseIn}, NormalColour, false, 1},
                    ButtonCase{"StillAfterTheClick", "button", {MoveIn, Press, ReleaseIn, MoveIn}, NormalColour,
                               false, 1},
                    ButtonCase{"MovedAfterTheClick", "button", {MoveIn, Press, ReleaseIn, MoveInHeld, ReleaseIn,
                                                                MoveIn, MoveOut, MoveIn},
                               HotColour, true, 2},
                    ButtonCase{"HeldAndMovedOff", "button", {MoveIn, Press, MoveOutHeld}, NormalColour, true, 0},
                    ButtonCase{"ReleasedOff", "button", {MoveIn, Press, MoveOutHeld, ReleaseOut}, NormalColour, false,
                               0},
                    ButtonCase{"BackOnWhileHeld", "button", {MoveIn, Press, MoveOutHeld, MoveInHeld}, PressedColour,
                               true, 0},
                    ButtonCase{"BackOnAndReleased", "button", {Press, MoveOutHeld, MoveInHeld, ReleaseIn},
                               NormalColour, false, 1}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(Toolkit, PictureButtonDrawsAtNaturalSizeOnBlack) {
    Built built;
    ASSERT_TRUE(built.loaded);
    // A white canvas shows which pixels the button paints. The 40 by 20 picture sits at the top
    // left of the 50 by 30 button, and the rest must come out black (0).
    Canvas canvas(50, 30, 0xFFFFFF);
    render(built["button"], canvas);  // 50 x 30 with a 40 x 20 picture
    EXPECT_TRUE(similar(canvas.pixel(2, 2), NormalColour));
    EXPECT_TRUE(similar(canvas.pixel(37, 17), NormalColour));
    EXPECT_EQ(canvas.pixel(45, 5), 0u);
    EXPECT_EQ(canvas.pixel(5, 25), 0u);
}

TEST_F(Toolkit, WritingAPictureShowsTheOneTheStateCallsFor) {
    Built built;
    ASSERT_TRUE(built.loaded);
    HWND button = built["button"];
    const auto grey = solidJpeg(40, 20, 0x808080);
    // Moving over the button makes it hot before the normal picture is replaced.
    send(button, Step::MoveIn);  // hot
    built.toolkit.setNormalPicture("button", bytes(grey));
    Canvas hot(40, 20);
    render(button, hot);
    // Replacing the normal picture while hot leaves the hot picture on show.
    EXPECT_TRUE(similar(hot.pixel(20, 10), HotColour)) << "still hot";
    built.toolkit.setHotPicture("button", bytes(grey));
    Canvas newHot(40, 20);
    render(button, newHot);
    // Replacing the picture of the current state shows the new one at the next paint.
    EXPECT_TRUE(similar(newHot.pixel(20, 10), 0x808080)) << hex(newHot.pixel(20, 10));
    send(button, Step::MoveOut);
    Canvas rest(40, 20);
    render(button, rest);
    // After leaving, the button shows the normal picture written earlier, not the original red.
    EXPECT_TRUE(similar(rest.pixel(20, 10), 0x808080)) << hex(rest.pixel(20, 10));
}

// --- events and pointer --------------------------------------------------------------

TEST_F(Toolkit, ButtonEventsCarryClientPointAndKeysAndOnlyFalseConsumes) {
    std::vector<Binding> bindings = {
        {.control = "button", .event = Event::LeftPressed, .handler = Handler::OnBackgroundPressed},
        {.control = "button", .event = Event::LeftReleased, .handler = Handler::OnCloseCrossReleased},
        {.control = "button", .event = Event::Clicked, .handler = Handler::OnInstallClicked},
        {.control = "label", .event = Event::LeftPressed, .handler = Handler::ChooseInstallLocation},
    };
    Built built(sampleControls(), bindings);
    ASSERT_TRUE(built.loaded);
    std::optional<bool> answer;
    // Clicked always answers with no value. `answer` steers only the press and release handlers,
    // so a lost click comes from consuming the press, not from the click's handler.
    built.sink.onEvent = [&](HandlerId h, const EventArgs&) { return h == Handler::OnInstallClicked ? std::nullopt : answer; };
    HWND button = built["button"];

    // The point is sent in client coordinates and must arrive unchanged as x and y. The keys value
    // expected for these flags is 3.
    SendMessageA(built["label"], WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT, at(7, 9));
    ASSERT_EQ(built.sink.calls.size(), 1u);
    EXPECT_EQ(built.sink.calls[0].handler, Handler::ChooseInstallLocation);
    EXPECT_EQ(built.sink.calls[0].args.x, 7);
    EXPECT_EQ(built.sink.calls[0].args.y, 9);
    EXPECT_EQ(built.sink.calls[0].args.keys, 3);

    // No answer and true let the button see the press and release: a click.
    for (std::optional<bool> a : {std::optional<bool>{}, std::optional<bool>{true}}) {
        answer = a;
        send(button, Step::Press);
        send(button, Step::ReleaseIn);
    }
    EXPECT_EQ(built.sink.count(Handler::OnInstallClicked), 2);
    // False consumes both: the button never knew it was pressed.
    answer = false;
    send(button, Step::Press);
    // With false returned, the button never sees the press, so it takes no capture.
    EXPECT_NE(GetCapture(), button);
    send(button, Step::ReleaseIn);
    EXPECT_EQ(built.sink.count(Handler::OnInstallClicked), 2);
    // The press and release handlers run in all three rounds, including the round whose answer
    // consumed them.
    EXPECT_EQ(built.sink.count(Handler::OnBackgroundPressed), 3);
    EXPECT_EQ(built.sink.count(Handler::OnCloseCrossReleased), 3);
}

TEST_F(Toolkit, PointerIsAHandOnlyOverHandControls) {
    Built built;
    ASSERT_TRUE(built.loaded);
    const HCURSOR hand = LoadCursor(nullptr, IDC_HAND), arrow = LoadCursor(nullptr, IDC_ARROW);
    ASSERT_NE(hand, arrow);
    const std::map<std::string, HCURSOR> expected = {
        {"label", hand}, {"clear", hand}, {"bar", hand}, {"button", arrow}, {"box", arrow}, {"pageA", arrow}};
    for (const auto& [name, cursor] : expected) {
        HWND w = built[name.c_str()];
        // The cursor is cleared first, so the check sees only the cursor that the control's own
        // WM_SETCURSOR handling sets.
        SetCursor(nullptr);
        // HTCLIENT with WM_MOUSEMOVE is what the system sends when the mouse moves over a client
        // area.
        SendMessageA(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(GetCursor(), cursor) << name;
    }
    HWND main = built.toolkit.mainWindow();
    SetCursor(nullptr);
    SendMessageA(main, WM_SETCURSOR, reinterpret_cast<WPARAM>(main), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(Toolkit, CloseRequestDestroysTheWindowAndEndsTheLoopWithOneCleanup) {
    Built built;
    ASSERT_TRUE(built.loaded);
    int cleanups = 0;
    built.toolkit.registerExitCleanup([&] { ++cleanups; });
    // The close request is posted before the loop starts, so the loop's own handling of it is what
    // ends the loop.
    PostMessageA(built.toolkit.mainWindow(), WM_CLOSE, 0, 0);
    built.toolkit.runMessageLoop();
    // After the loop, the toolkit reports no window and no controls, and the cleanup registered
    // earlier has run exactly once.
    EXPECT_EQ(built.toolkit.mainWindow(), nullptr);
    EXPECT_EQ(built["label"], nullptr);
    EXPECT_EQ(cleanups, 1);
}

TEST_F(Toolkit, KeysThatDialogsUseDoNothing) {
    Built built;
    ASSERT_TRUE(built.loaded);
    HWND w = built.toolkit.mainWindow();
    for (WPARAM key : {VK_ESCAPE, VK_RETURN, VK_F1}) {
        SendMessageA(w, WM_KEYDOWN, key, 1);
        // In a key-up lParam, 0xC0000001 is a repeat count of one with the previous-state and
        // transition bits set.
        SendMessageA(w, WM_KEYUP, key, 0xC0000001);
    }
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    EXPECT_TRUE(IsWindow(w));
    EXPECT_TRUE(IsWindowVisible(w));
}

}  // namespace
