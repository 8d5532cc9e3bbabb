#include "platform/win32/Win32Toolkit.h"

#include <ole2.h>
#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <exception>
#include <string_view>

#include "platform/win32/FatalReport.h"
#include "platform/win32/Gbk.h"
#include "platform/win32/GdiScopes.h"
#include "platform/win32/Handles.h"
#include "platform/win32/Pictures.h"
#include "platform/win32/WidePath.h"

namespace platform::win32 {

// The pictures of one control, decoded.
struct DecodedPictures {
    std::shared_ptr<const Picture> picture, normal, hot, pressed, disabled;
};

namespace {

// Apply what the property store holds for slot wParam; end the installer.
constexpr UINT ApplyMessage = WM_APP + 1;
constexpr UINT EndMessage = WM_APP + 2;

constexpr int ProgressLimit = 32767;

size_t eventIndex(Event e) { return static_cast<size_t>(e); }

int limitProgress(int v) { return std::clamp(v, 0, ProgressLimit); }

RECT rectOf(const ControlDesc& c) { return RECT{c.left, c.top, c.left + c.width, c.top + c.height}; }

// Kinds that paint every pixel of their area: nothing behind them shows through.
bool isOpaque(ControlKind k) {
    return k == ControlKind::PictureBox || k == ControlKind::Label || k == ControlKind::PictureButton;
}

// Window procedures are called by the system: an exception from a handler must not unwind into
// its code, so it ends the program with the fatal report instead.
template <typename F>
LRESULT guarded(F&& procedure) noexcept {
    try {
        return procedure();
    } catch (...) {
        ReportEscapedException();
    }
}

// The window procedure of the toolkit's own classes: the object given to CreateWindowExW is kept
// with the window from its first message on and handed to `dispatch` with every message.
template <typename T, typename F>
LRESULT dispatchToObject(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, F&& dispatch) noexcept {
    return guarded([&] {
        if (msg == WM_NCCREATE) {
            auto* object = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
        }
        auto* object = reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        return object ? dispatch(*object) : DefWindowProcW(hwnd, msg, wp, lp);
    });
}

// A left-button message's pointer in client coordinates and the keys held (1 Ctrl, 2 Shift, 4 Alt).
EventArgs buttonArgs(WPARAM wp, LPARAM lp) {
    const int keys = (wp & MK_CONTROL ? 1 : 0) | (wp & MK_SHIFT ? 2 : 0) | (GetKeyState(VK_MENU) < 0 ? 4 : 0);
    return EventArgs{GET_X_LPARAM(lp), GET_Y_LPARAM(lp), keys};
}

Event buttonEvent(UINT msg) { return msg == WM_LBUTTONDOWN ? Event::LeftPressed : Event::LeftReleased; }

// Where a window of the description's size stands centred on the screen.
POINT centredOrigin(const WindowDesc& d) {
    return {(GetSystemMetrics(SM_CXSCREEN) - d.width) / 2, (GetSystemMetrics(SM_CYSCREEN) - d.height) / 2};
}

void registerClass(const wchar_t* name, WNDPROC proc, HICON large, HICON small) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = large;
    wc.hIconSm = small;
    wc.lpszClassName = name;
    // No CS_DBLCLKS: a quick second press is a press like the first.
    RegisterClassExW(&wc);  // already registered by an earlier toolkit: the same class
}

// A stretched picture box keeps a copy stretched to its client area, which a border makes
// one pixel smaller on each side.
SIZE stretchedBox(const ControlDesc& c) {
    if (c.pictureMode != PictureMode::Stretch) return {0, 0};
    const int inset = c.border ? 2 : 0;
    return {c.width - inset, c.height - inset};
}

std::vector<DecodedPictures> decodePictures(std::span<const ControlDesc> list) {
    std::vector<DecodedPictures> decoded(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const ControlDesc& c = list[i];
        if (c.kind == ControlKind::PictureBox) decoded[i].picture = Picture::decode(c.picture, stretchedBox(c));
        if (c.kind == ControlKind::PictureButton) {
            decoded[i].normal = Picture::decode(c.normalPicture);
            decoded[i].hot = Picture::decode(c.hotPicture);
            decoded[i].pressed = Picture::decode(c.pressedPicture);
            decoded[i].disabled = Picture::decode(c.disabledPicture);
        }
    }
    return decoded;
}

}  // namespace

// Decodes the pictures of a control list on a thread of its own while the caller goes on.
// take() waits for the result and hands on what the decoding threw; an early return waits in
// the destructor, so the thread never outlives the list it reads.
class PictureDecoding {
public:
    explicit PictureDecoding(std::span<const ControlDesc> list)
        : list_(list), thread_(CreateThread(nullptr, 0, &PictureDecoding::entry, this, 0, nullptr)) {
        if (!thread_) decode();  // no thread to be had: decode on this one
    }
    PictureDecoding(const PictureDecoding&) = delete;
    PictureDecoding& operator=(const PictureDecoding&) = delete;
    ~PictureDecoding() { join(); }

    bool decodes(std::span<const ControlDesc> list) const {
        return list.data() == list_.data() && list.size() == list_.size();
    }

    std::vector<DecodedPictures> take() {
        join();
        if (error_) std::rethrow_exception(error_);
        return std::move(decoded_);
    }

private:
    static DWORD WINAPI entry(void* self) {
        static_cast<PictureDecoding*>(self)->decode();
        return 0;
    }
    void decode() noexcept {
        try {
            decoded_ = decodePictures(list_);
        } catch (...) {
            error_ = std::current_exception();
        }
    }
    void join() {
        if (thread_) WaitForSingleObject(thread_.get(), INFINITE);
        thread_.reset();
    }

    std::span<const ControlDesc> list_;
    std::vector<DecodedPictures> decoded_;
    std::exception_ptr error_;
    UniqueHandle thread_;  // last: the thread starts once the members above exist
};

// The decoding starts first: the system set-up below and the window's creation keep the main
// thread busy for tens of milliseconds, long enough to decode and stretch the pictures.
Win32Toolkit::Win32Toolkit(std::span<const ControlDesc> upcoming) : mainThread_(GetCurrentThreadId()) {
    if (!upcoming.empty()) pictures_ = std::make_unique<PictureDecoding>(upcoming);
    // OLE's single-threaded apartment: the folder browser runs on this thread.
    oleInitialized_ = SUCCEEDED(OleInitialize(nullptr));

    wchar_t path[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        std::wstring folder(FolderOf(std::wstring_view(path, n)));
        if (!folder.empty()) SetCurrentDirectoryW(folder.c_str());
    }

    // The application icon, resource 1 of the program itself; the window goes without one
    // when the program carries none.
    HINSTANCE self = GetModuleHandleW(nullptr);
    auto icon = [&](int metricX, int metricY) {
        return static_cast<HICON>(LoadImageW(self, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(metricX),
                                             GetSystemMetrics(metricY), LR_SHARED));
    };
    registerClass(MainClass, mainProc, icon(SM_CXICON, SM_CYICON), icon(SM_CXSMICON, SM_CYSMICON));
    registerClass(ControlClass, controlProc, nullptr, nullptr);
}

Win32Toolkit::~Win32Toolkit() {
    destroyMainWindow();
    if (oleInitialized_) OleUninitialize();
}

void Win32Toolkit::destroyMainWindow() {
    if (HWND w = main_.load()) {
        DestroyWindow(w);
        // The loop that would have taken the quit request is not running.
        MSG msg;
        PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    }
}

// --- building the window ---------------------------------------------------------------

bool Win32Toolkit::load(const WindowDesc& description, EventSink& sink) {
    assert(onMainThread() && !desc_);
    if (desc_ || !onMainThread()) return false;
    desc_ = &description;
    sink_ = &sink;
    if (build(description)) return true;
    destroyMainWindow();
    return false;
}

// Controls are made hidden and the window appears after the created event: nothing is painted
// before the logic has set the window up. Only the controls the first frame shows are made
// before it; the others (hidden, non-visual, or wholly behind a sibling) follow right after it,
// before load returns and so before any event can reach them. The created event's writes to
// those wait in the property store, from which they are made.
bool Win32Toolkit::build(const WindowDesc& d) {
    // The pictures are decoded on a helper thread while the window and its controls are made;
    // they are in place before the created event and the first paint.
    std::unique_ptr<PictureDecoding> pictures = std::move(pictures_);
    if (!pictures || !pictures->decodes(d.controls)) pictures = std::make_unique<PictureDecoding>(d.controls);
    listControls(d.controls);
    if (!namesResolve(d)) return false;
    linkParentsAndFonts();
    if (!parentsReachTheWindow()) return false;
    bindEvents(d.bindings);
    startPropertyStore(d);
    if (!createMainWindow(d) || !createControls(Pass::FirstFrame)) return false;
    storePictures(pictures->take());
    raise(windowHandlers_[eventIndex(Event::Created)], EventArgs{});
    // What the created event brought into view belongs to the first frame too.
    if (!createControls(Pass::FirstFrame)) return false;
    if (HWND w = main_.load()) {
        ShowWindow(w, SW_SHOW);
        UpdateWindow(w);
    }
    return createControls(Pass::All);
}

void Win32Toolkit::listControls(std::span<const ControlDesc> list) {
    controls_.clear();
    slots_.clear();
    for (size_t i = 0; i < list.size(); ++i) {
        auto c = std::make_unique<Control>();
        c->toolkit = this;
        c->desc = &list[i];
        c->slot = i;
        slots_.emplace(list[i].name, i);
        controls_.push_back(std::move(c));
    }
}

// The texts are GBK, so their fonts are those a Chinese system gives for its own character set:
// with GB2312_CHARSET where that system takes the default one, the fonts and every pixel drawn
// with them are the same under any other code page.
HFONT Win32Toolkit::CreateStoredFont(const FontSpec& f) {
    const std::wstring face = f.face ? WideFromGbk(f.face) : std::wstring();
    return CreateFontW(-f.height, 0, 0, 0, f.weight, f.italic, f.underline, f.strikeOut, GB2312_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH,
                       f.face ? face.c_str() : nullptr);
}

// The system's GUI font as a Chinese system has it: its face, 9 points and GB2312_CHARSET
// (a Western system's is 8 points and another character set).
HFONT Win32Toolkit::CreateGuiFont() {
    LOGFONTW gui{};
    if (!GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui)) return nullptr;
    HDC screen = GetDC(nullptr);
    gui.lfHeight = -MulDiv(9, screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96, 72);
    if (screen) ReleaseDC(nullptr, screen);
    gui.lfCharSet = GB2312_CHARSET;
    return CreateFontIndirectW(&gui);
}

void Win32Toolkit::linkParentsAndFonts() {
    for (auto& c : controls_) {
        if (c->desc->parent) {
            const size_t parent = slots_.at(c->desc->parent);
            if (parent != c->slot) c->parent = static_cast<int>(parent);
        }
        if (c->desc->font) c->font.reset(CreateStoredFont(*c->desc->font));
    }
    // One font for every text drawn without a font of its own.
    if (!guiFont_) guiFont_.reset(CreateGuiFont());
}

void Win32Toolkit::bindEvents(std::span<const Binding> bindings) {
    for (const Binding& b : bindings) {
        auto& handlers = b.control ? controls_[slots_.at(b.control)]->handlers : windowHandlers_;
        handlers[eventIndex(b.event)] = b.handler;
    }
}

// The property store starts from the description; the pictures follow once decoded.
void Win32Toolkit::startPropertyStore(const WindowDesc& d) {
    std::vector<ControlProperties> properties(d.controls.size());
    for (size_t i = 0; i < d.controls.size(); ++i) {
        const ControlDesc& c = d.controls[i];
        ControlProperties& p = properties[i];
        p.caption = c.text ? c.text : "";
        p.visible = c.shown && !isNonVisual(c.kind);
        p.minimum = limitProgress(c.minimum);
        p.maximum = limitProgress(c.maximum);
        p.position = limitProgress(c.position);
    }
    store_.reset(std::move(properties), WindowProperties{d.width, d.height, centredOrigin(d).y});
}

// The window: hidden, no frame, no title bar, no system menu, centred, no owner.
bool Win32Toolkit::createMainWindow(const WindowDesc& d) {
    background_.reset(CreateSolidBrush(colorRefOf(d.background)));
    const POINT origin = centredOrigin(d);
    const std::wstring caption = WideFromGbk(d.caption ? d.caption : "");
    HWND w = CreateWindowExW(WS_EX_APPWINDOW, MainClass, caption.c_str(), WS_POPUP | WS_CLIPCHILDREN,
                             origin.x, origin.y, d.width, d.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!w) return false;
    const LONG_PTR framed = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    if (LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE); style & framed) {
        SetWindowLongPtrW(w, GWL_STYLE, style & ~framed);
        SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    return true;
}

// The controls of the pass that are not made yet, under their parents: parents before their
// children, and siblings in description order. A new child window goes below the siblings
// already there, so the first listed ends up on top, as the description stacks them; one made
// after a sibling listed below it is moved up to its place. Each appears, without activation,
// if the store has it visible.
bool Win32Toolkit::createControls(Pass pass) {
    std::vector<int> parents{-1};
    for (size_t next = 0; next < parents.size(); ++next) {
        HWND above = HWND_TOP;
        for (auto& c : controls_) {
            if (c->parent != parents[next]) continue;
            if (!c->hwnd.load() && (pass == Pass::All || inFirstFrame(*c))) {
                if (!createControl(*c)) return false;
                if (siblingBelowExists(*c))
                    SetWindowPos(c->hwnd, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                if (shownNow(*c)) ShowWindow(c->hwnd, SW_SHOWNA);
            }
            if (HWND w = c->hwnd.load()) {
                parents.push_back(static_cast<int>(c->slot));
                above = w;
            }
        }
    }
    return true;
}

bool Win32Toolkit::shownNow(const Control& c) const {
    if (isNonVisual(c.desc->kind)) return false;
    return store_.readControl(c.slot, [](const ControlProperties& p) { return p.visible; });
}

bool Win32Toolkit::siblingBelowExists(const Control& c) const {
    return std::any_of(controls_.begin() + static_cast<std::ptrdiff_t>(c.slot) + 1, controls_.end(),
                       [&](const auto& other) { return other->parent == c.parent && other->hwnd.load(); });
}

// Shown, and not wholly behind an opaque sibling listed before it (and so stacked above it),
// within the part of its parent's client area that it covers.
bool Win32Toolkit::inFirstFrame(const Control& c) const {
    if (!shownNow(c)) return false;
    RECT client{}, own = rectOf(*c.desc), seen{};
    GetClientRect(c.parent >= 0 ? controls_[c.parent]->hwnd.load() : main_.load(), &client);
    if (!IntersectRect(&seen, &own, &client)) return false;
    for (size_t i = 0; i < c.slot; ++i) {
        const Control& above = *controls_[i];
        if (above.parent != c.parent || !above.hwnd.load() || !shownNow(above) || !isOpaque(above.desc->kind))
            continue;
        RECT cover = rectOf(*above.desc), uncovered{};
        if (!SubtractRect(&uncovered, &seen, &cover)) return false;  // nothing of it left to see
        seen = uncovered;  // smaller only where the sibling spans the rest's whole width or height
    }
    return true;
}

// The pictures join the store; nothing has been painted yet.
void Win32Toolkit::storePictures(const std::vector<DecodedPictures>& decoded) {
    for (size_t i = 0; i < decoded.size(); ++i) {
        store_.writeControl(i, prop::Pictures, false, [&](ControlProperties& p) {
            p.picture = decoded[i].picture;
            p.normal = decoded[i].normal;
            p.hot = decoded[i].hot;
            p.pressed = decoded[i].pressed;
            p.disabled = decoded[i].disabled;
        });
    }
}

// Parents that are each other's ancestors leave their controls nowhere to be placed: a fault
// of the description, found before any window exists.
bool Win32Toolkit::parentsReachTheWindow() const {
    for (const auto& c : controls_) {
        int at = c->parent;
        for (size_t steps = 0; at >= 0; ++steps) {
            if (steps == controls_.size()) return false;
            at = controls_[at]->parent;
        }
    }
    return true;
}

// A name that is not in the description is a fault of the description: with it the logic's
// writes would go nowhere without a trace, so the window is not loaded at all.
bool Win32Toolkit::namesResolve(const WindowDesc& d) const {
    auto known = [&](const char* name) { return slots_.count(name) > 0; };
    for (const ControlDesc& c : d.controls)
        if (c.parent && !known(c.parent)) return false;
    for (const Binding& b : d.bindings)
        if (b.control && !known(b.control)) return false;
    return std::all_of(d.addressed.begin(), d.addressed.end(), known);
}

// --- properties ------------------------------------------------------------------------

int Win32Toolkit::slotOf(const std::string& control) const {
    auto found = slots_.find(control);
    assert(found != slots_.end() && "unknown control");
    return found == slots_.end() ? -1 : static_cast<int>(found->second);
}

HWND Win32Toolkit::controlWindow(const std::string& control) const {
    auto found = slots_.find(control);
    return found == slots_.end() ? nullptr : controls_[found->second]->hwnd.load();
}

// On the main thread a write is applied at once; from any other thread it is posted as one
// apply request per slot, however many writes arrive before the main thread gets to it.
template <typename F>
void Win32Toolkit::writeControl(const std::string& control, unsigned what, F&& change) {
    const int slot = slotOf(control);
    if (slot < 0) return;
    const bool here = onMainThread();
    const bool post = store_.writeControl(static_cast<size_t>(slot), what, !here, change);
    if (here) {
        apply(static_cast<size_t>(slot), what);
    } else if (post) {
        HWND w = main_.load();
        if (!w || !PostMessageW(w, ApplyMessage, static_cast<WPARAM>(slot), 0)) store_.takePending(slot);
    }
}

template <typename F>
void Win32Toolkit::writeWindow(unsigned what, F&& change) {
    const bool here = onMainThread();
    const bool post = store_.writeWindow(what, !here, change);
    if (here) {
        applyWindow(what);
    } else if (post) {
        HWND w = main_.load();
        if (!w || !PostMessageW(w, ApplyMessage, store_.windowSlot(), 0)) store_.takePending(store_.windowSlot());
    }
}

void Win32Toolkit::apply(size_t slot, unsigned what) {
    if (slot == store_.windowSlot()) return applyWindow(what);
    if (slot >= controls_.size()) return;
    Control& c = *controls_[slot];
    HWND w = c.hwnd.load();
    if (!w || !what) return;
    if (what & prop::Caption) {
        std::string text = store_.readControl(slot, [](const ControlProperties& p) { return p.caption; });
        SetWindowTextW(w, WideFromGbk(text).c_str());
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    if ((what & prop::Visible) && !isNonVisual(c.desc->kind)) {
        bool shown = store_.readControl(slot, [](const ControlProperties& p) { return p.visible; });
        ShowWindow(w, shown ? SW_SHOWNA : SW_HIDE);
    }
    if ((what & prop::Progress) && c.desc->kind == ControlKind::ProgressBar) {
        int position = store_.readControl(slot, [](const ControlProperties& p) { return p.position; });
        SendMessageW(w, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    }
    if (what & prop::Pictures) RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void Win32Toolkit::applyWindow(unsigned what) {
    HWND w = main_.load();
    if (!w || !what) return;
    WindowProperties p = store_.readWindow([](const WindowProperties& stored) { return stored; });
    RECT r{};
    GetWindowRect(w, &r);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (!(what & (prop::Width | prop::Height))) flags |= SWP_NOSIZE;
    if (!(what & prop::Top)) flags |= SWP_NOMOVE;
    const int width = what & prop::Width ? p.width : r.right - r.left;
    const int height = what & prop::Height ? p.height : r.bottom - r.top;
    SetWindowPos(w, nullptr, r.left, p.top, width, height, flags);
}

void Win32Toolkit::setWidth(int width) {
    writeWindow(prop::Width, [&](WindowProperties& p) { p.width = width; });
}
void Win32Toolkit::setHeight(int height) {
    writeWindow(prop::Height, [&](WindowProperties& p) { p.height = height; });
}
void Win32Toolkit::setTop(int top) {
    writeWindow(prop::Top, [&](WindowProperties& p) { p.top = top; });
}

std::string Win32Toolkit::caption(const std::string& control) const {
    const int slot = slotOf(control);
    if (slot < 0) return {};
    return store_.readControl(slot, [](const ControlProperties& p) { return p.caption; });
}

void Win32Toolkit::setCaption(const std::string& control, const std::string& text) {
    writeControl(control, prop::Caption, [&](ControlProperties& p) { p.caption = text; });
}

bool Win32Toolkit::visible(const std::string& control) const {
    const int slot = slotOf(control);
    if (slot < 0) return false;
    return store_.readControl(slot, [](const ControlProperties& p) { return p.visible; });
}

void Win32Toolkit::setVisible(const std::string& control, bool shown) {
    const int slot = slotOf(control);
    if (slot < 0 || isNonVisual(controls_[slot]->desc->kind)) return;  // never shown
    writeControl(control, prop::Visible, [&](ControlProperties& p) { p.visible = shown; });
}

int Win32Toolkit::progressMaximum(const std::string& control) const {
    const int slot = slotOf(control);
    if (slot < 0) return 0;
    return store_.readControl(slot, [](const ControlProperties& p) { return p.maximum; });
}

int Win32Toolkit::progressPosition(const std::string& control) const {
    const int slot = slotOf(control);
    if (slot < 0) return 0;
    return store_.readControl(slot, [](const ControlProperties& p) { return p.position; });
}

void Win32Toolkit::setProgressPosition(const std::string& control, int position) {
    writeControl(control, prop::Progress, [&](ControlProperties& p) { p.position = limitProgress(position); });
}

// Pictures are decoded on the writing thread, outside the lock.
void Win32Toolkit::setNormalPicture(const std::string& control, Bytes picture) {
    auto decoded = Picture::decode(picture);
    writeControl(control, prop::Pictures, [&](ControlProperties& p) { p.normal = decoded; });
}

void Win32Toolkit::setHotPicture(const std::string& control, Bytes picture) {
    auto decoded = Picture::decode(picture);
    writeControl(control, prop::Pictures, [&](ControlProperties& p) { p.hot = decoded; });
}

// --- events ----------------------------------------------------------------------------

std::optional<bool> Win32Toolkit::raise(const std::optional<HandlerId>& handler, const EventArgs& args) {
    if (!handler || !sink_) return std::nullopt;
    return sink_->handle(*handler, args);
}

std::optional<bool> Win32Toolkit::raiseComponentEvent(const std::string& control, int eventNumber, int value) {
    const int slot = slotOf(control);
    if (slot < 0 || eventNumber != 1) return std::nullopt;
    Control& c = *controls_[slot];
    auto alive = [&] {
        HWND w = c.hwnd.load();
        return w && IsWindow(w);
    };
    if (!alive()) return std::nullopt;
    EventArgs args;
    args.value = value;
    std::optional<bool> answer = raise(c.handlers[eventIndex(Event::ExtractProgress)], args);
    return alive() ? answer : std::nullopt;
}

// --- the loop and the end --------------------------------------------------------------

void Win32Toolkit::runMessageLoop() {
    if (main_.load()) {
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    runCleanupOnce();
}

void Win32Toolkit::registerExitCleanup(std::function<void()> cleanup) { cleanup_ = std::move(cleanup); }

namespace {

BOOL CALLBACK runCleanup(INIT_ONCE*, void* cleanup, void**) {
    auto& run = *static_cast<std::function<void()>*>(cleanup);
    if (run) run();
    return TRUE;
}

}  // namespace

void Win32Toolkit::runCleanupOnce() { InitOnceExecuteOnce(&cleanupOnce_, runCleanup, &cleanup_, nullptr); }

void Win32Toolkit::finish() {
    runCleanupOnce();
    ExitProcess(0);
}

void Win32Toolkit::endInstaller() {
    if (onMainThread()) finish();
    // The main thread does the ending; a message box or the folder browser it may be showing
    // still dispatches this window message. Without a window left, the main thread is leaving
    // its loop, after which it runs the cleanup and ends the process: this thread waits for that.
    HWND w = main_.load();
    if (w) PostMessageW(w, EndMessage, 0, 0);
    for (;;) Sleep(INFINITE);
}

// --- window procedures -----------------------------------------------------------------

LRESULT CALLBACK Win32Toolkit::mainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    return dispatchToObject<Win32Toolkit>(hwnd, msg, wp, lp, [&](Win32Toolkit& self) {
        if (msg == WM_NCCREATE) self.main_ = hwnd;
        return self.onMainMessage(hwnd, msg, wp, lp);
    });
}

LRESULT Win32Toolkit::onMainMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case ApplyMessage:
            if (wp <= store_.windowSlot()) apply(wp, store_.takePending(wp));
            return 0;
        case EndMessage:
            finish();
        case WM_CLOSE:  // Alt+F4 and the like: nothing refuses it
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            main_ = nullptr;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            break;
        case WM_ERASEBKGND:
        case WM_PRINTCLIENT: {
            RECT r;
            GetClientRect(hwnd, &r);
            FillRect(reinterpret_cast<HDC>(wp), &r, background_.get());
            return 1;
        }
        case WM_SETCURSOR:
            if (LOWORD(lp) == HTCLIENT) {
                SetCursor(LoadCursor(nullptr, IDC_ARROW));
                return TRUE;
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            if (raise(windowHandlers_[eventIndex(buttonEvent(msg))], buttonArgs(wp, lp)) == false) return 0;
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK Win32Toolkit::controlProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    return dispatchToObject<Control>(hwnd, msg, wp, lp, [&](Control& control) {
        if (msg == WM_NCCREATE) control.hwnd = hwnd;
        if (msg == WM_NCDESTROY) {
            control.hwnd = nullptr;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            return DefWindowProcW(hwnd, msg, wp, lp);
        }
        return control.toolkit->onControlMessage(control, msg, wp, lp);
    });
}

LRESULT CALLBACK Win32Toolkit::progressProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    return guarded([&] {
        auto* control = reinterpret_cast<Control*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!control) return DefWindowProcW(hwnd, msg, wp, lp);
        WNDPROC system = control->systemProc;
        if (msg == WM_NCDESTROY) {
            control->hwnd = nullptr;
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(system));
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        } else {
            LRESULT result = 0;
            if (control->toolkit->onPointerMessage(*control, msg, wp, lp, result)) return result;
        }
        return CallWindowProcW(system, hwnd, msg, wp, lp);
    });
}

bool Win32Toolkit::onPointerMessage(Control& c, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (msg) {
        case WM_SETCURSOR:
            if (LOWORD(lp) != HTCLIENT) return false;
            SetCursor(LoadCursor(nullptr, c.desc->pointer == Pointer::Hand ? IDC_HAND : IDC_ARROW));
            result = TRUE;
            return true;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            if (raise(c.handlers[eventIndex(buttonEvent(msg))], buttonArgs(wp, lp)) == false) {
                result = 0;
                return true;  // the handler consumed it: the control does not see it
            }
            return false;
        default:
            return false;
    }
}

}  // namespace platform::win32
