/*
 * Wraps the system's controls in objects that a form creates, places and listens to. Each create
 * goes through Control::create, which scales the bounds, makes the window and registers the object
 * with its form. User actions come back through onCommand and on to the onClick handlers, while
 * state such as text, checks and progress is read from the window itself and not cached. An Edit
 * can also keep a tooltip that shows its text when it is too long for the field, and MainMenu maps
 * command ids to handlers.
 */
#include "Controls.h"

#include <commctrl.h>

#include "Texts.h"

namespace tandemir::ui {

void Control::create(Form& parent, const CreateArgs& args) {
    DWORD style = WS_CHILD | WS_VISIBLE | args.style;
    if (args.tabStop) style |= WS_TABSTOP;
    if (!args.enabled) style |= WS_DISABLED;
    // A view need not end in a zero, which the window call requires, so the text is copied.
    const std::wstring text(args.text);
    // Controls are created in tab order: the z-order is what Tab walks.
    hwnd_ = ::CreateWindowExW(args.exStyle, args.className, text.c_str(), style,
                              parent.scale(args.bounds.left), parent.scale(args.bounds.top),
                              parent.scale(args.bounds.width), parent.scale(args.bounds.height),
                              parent.hwnd(), nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!hwnd_) throw WindowError(texts::kCannotCreateControl);
    // Set only once the window exists. place() scales through form_, so it must not be called
    // before create has succeeded.
    form_ = &parent;
    parent.registerControl(*this);
}

void Control::place(const Bounds& bounds) {
    ::MoveWindow(hwnd_, form_->scale(bounds.left), form_->scale(bounds.top), form_->scale(bounds.width),
                 form_->scale(bounds.height), TRUE);
}

// SW_SHOWNA shows the control without activating it.
void Control::show(bool shown) { ::ShowWindow(hwnd_, shown ? SW_SHOWNA : SW_HIDE); }

void Control::setEnabled(bool enabled) { ::EnableWindow(hwnd_, enabled); }
bool Control::isEnabled() const { return ::IsWindowEnabled(hwnd_); }

std::wstring Control::text() const {
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(hwnd_)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(hwnd_, text.data(), static_cast<int>(text.size()))));
    return text;
}

void Control::setText(std::wstring_view text) {
    const std::wstring value(text);
    ::SetWindowTextW(hwnd_, value.c_str());
}

void Control::setFont(const Font& font) {
    ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    // Called after the control has taken the font, so an override that measures text gets the new
    // one.
    onFontChanged();
}

void Control::focus() { ::SetFocus(hwnd_); }

void CheckBox::create(Form& parent, const Args& args) {
    Control::create(parent, {.className = WC_BUTTONW,
                             .text = args.caption,
                             .bounds = args.bounds,
                             .style = BS_AUTOCHECKBOX,
                             .enabled = args.enabled});
    if (args.checked) ::SendMessageW(hwnd(), BM_SETCHECK, BST_CHECKED, 0);
}

bool CheckBox::checked() const { return ::SendMessageW(hwnd(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void CheckBox::setChecked(bool value) {
    // BM_SETCHECK sends no BN_CLICKED, unlike BM_CLICK.
    ::SendMessageW(hwnd(), BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The automatic style flips the box before it sends BN_CLICKED, so onClick sees the new state in
// checked().
void CheckBox::onCommand(WORD code) {
    if (code == BN_CLICKED && onClick) onClick();
}

// WS_GROUP on the first button starts a group that runs to the next control with that style. The
// automatic clearing of the other buttons and the arrow keys stay within it.
void RadioButton::create(Form& parent, const Args& args) {
    Control::create(parent, {.className = WC_BUTTONW,
                             .text = args.caption,
                             .bounds = args.bounds,
                             .style = static_cast<DWORD>(BS_AUTORADIOBUTTON | (args.firstOfGroup ? WS_GROUP : 0)),
                             .enabled = args.enabled});
}

bool RadioButton::checked() const { return ::SendMessageW(hwnd(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void RadioButton::setChecked(bool value) {
    ::SendMessageW(hwnd(), BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
}

void RadioButton::onCommand(WORD code) {
    if (code == BN_CLICKED && onClick) onClick();
}

void Edit::create(Form& parent, const Args& args) {
    // ES_AUTOHSCROLL is set for both kinds of field, so a multi-line one scrolls long lines
    // sideways and does not wrap them.
    const DWORD lines = args.multiLine ? ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_HSCROLL : 0u;
    Control::create(parent, {.className = WC_EDITW,
                             .text = args.text,
                             .bounds = args.bounds,
                             .style = ES_AUTOHSCROLL | lines | (args.readOnly ? ES_READONLY : 0u),
                             .exStyle = WS_EX_CLIENTEDGE,
                             .enabled = args.enabled});
    // A multi-line field takes 32 767 characters typed; text set from code is not limited, but
    // a list of many thousand lines should not meet a limit anywhere.
    if (args.multiLine) ::SendMessageW(hwnd(), EM_SETLIMITTEXT, 0, 0);
    if (args.wholeTextTip) {
        // Owned by the form, so it goes with it; "always" shows it while the form is inactive too.
        tip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent.hwnd(), nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr);
        if (!tip_) throw WindowError(texts::kCannotCreateTooltip);
        updateTip();
    }
}

// Reads the live style, so a later EM_SETREADONLY is reflected.
bool Edit::isReadOnly() const { return (::GetWindowLongPtrW(hwnd(), GWL_STYLE) & ES_READONLY) != 0; }

namespace {

// Releases the device context on every way out of the scope. The context may be null, which the
// user has to check.
class WindowDc {
public:
    explicit WindowDc(HWND hwnd) : hwnd_(hwnd), dc_(::GetDC(hwnd)) {}
    ~WindowDc() {
        if (dc_) ::ReleaseDC(hwnd_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC get() const { return dc_; }

private:
    HWND hwnd_;
    HDC dc_;
};

// Tool ids within a field's own tooltip.
constexpr UINT_PTR kPlaceOnFormTool = 1;

}  // namespace

// Measures the text as a single line against the visible width: in a rectangle from 3 to 203, text
// 200 wide fits and 201 does not. When there is no device context or the measuring fails the
// answer is true, so no tip is offered.
bool Edit::textFits() const {
    const std::wstring value = text();
    RECT shown{};  // the formatting rectangle: the client area less the margins
    ::SendMessageW(hwnd(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&shown));
    const WindowDc dc(hwnd());
    if (!dc.get()) return true;
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(hwnd(), WM_GETFONT, 0, 0));
    // A fresh device context has the system font selected, which would give wrong widths. The old
    // font is put back before the context is released.
    const HGDIOBJ previous = font ? ::SelectObject(dc.get(), font) : nullptr;
    SIZE size{};
    const BOOL measured = ::GetTextExtentPoint32W(dc.get(), value.c_str(), static_cast<int>(value.size()), &size);
    if (previous) ::SelectObject(dc.get(), previous);
    return !measured || size.cx <= shown.right - shown.left;
}

// Registers the text under two tools. The first is the field's own window, which the tooltip
// subclasses to see the mouse. The second is the field's rectangle on the form, because a disabled
// window gets no mouse messages and they go to its parent; onFormMouse relays those. Both are
// removed first, so text that has become short enough loses its tip and a changed text is not
// added twice.
void Edit::updateTip() {
    if (!tip_) return;
    const HWND form = ::GetParent(hwnd());
    // The size of the oldest layout every comctl32 takes; the program's manifest asks for version 6,
    // the test programs get version 5.
    TOOLINFOW field{};
    field.cbSize = TTTOOLINFOW_V2_SIZE;
    field.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    field.hwnd = form;
    field.uId = reinterpret_cast<UINT_PTR>(hwnd());
    TOOLINFOW place{};
    place.cbSize = TTTOOLINFOW_V2_SIZE;
    place.hwnd = form;
    place.uId = kPlaceOnFormTool;
    ::SendMessageW(tip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&field));
    ::SendMessageW(tip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&place));
    if (textFits()) return;

    // Both tools point into this string, so it has to live until the two add messages have
    // returned.
    std::wstring whole = text();
    field.lpszText = whole.data();
    place.lpszText = whole.data();
    ::GetWindowRect(hwnd(), &place.rect);
    ::MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&place.rect), 2);
    ::SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&field));
    ::SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&place));
}

void Edit::onCommand(WORD code) {
    // Sent for every change of the text, SetWindowText included.
    if (code == EN_CHANGE) updateTip();
}

// The tool for the rectangle is not subclassed, so the tooltip learns of the mouse over it only
// from messages relayed here.
void Edit::onFormMouse(const MSG& msg) {
    if (tip_) ::SendMessageW(tip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

void Button::create(Form& parent, const Args& args) {
    Control::create(parent, {.className = WC_BUTTONW,
                             .text = args.caption,
                             .bounds = args.bounds,
                             .style = BS_PUSHBUTTON,
                             .enabled = args.enabled});
}

// Calls the handler directly, without a window message. The check for a disabled button is needed
// because the system's own blocking of clicks is bypassed.
void Button::click() {
    if (isEnabled() && onClick) onClick();
}

void Button::onCommand(WORD code) {
    if (code == BN_CLICKED && onClick) onClick();
}

void Label::create(Form& parent, const Args& args) {
    // A static of style SS_LEFT wraps its words; SS_LEFTNOWORDWRAP does not.
    Control::create(parent, {.className = WC_STATICW,
                             .text = args.caption,
                             .bounds = args.bounds,
                             .style = static_cast<DWORD>(args.wordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP),
                             .tabStop = false});
}

// The range has to be sent before the position, since the bar clamps a position to its current
// range: with the default 0 to 100, a position of 150 meant for a maximum of 500 would end at 100.
void ProgressBar::create(Form& parent, const Args& args) {
    Control::create(parent, {.className = PROGRESS_CLASSW, .text = L"", .bounds = args.bounds, .tabStop = false});
    ::SendMessageW(hwnd(), PBM_SETRANGE32, static_cast<WPARAM>(args.minimum), args.maximum);
    ::SendMessageW(hwnd(), PBM_SETPOS, static_cast<WPARAM>(args.position), 0);
}

int ProgressBar::minimum() const {
    // TRUE asks for the low limit and FALSE for the high one.
    return static_cast<int>(::SendMessageW(hwnd(), PBM_GETRANGE, TRUE, 0));
}

int ProgressBar::maximum() const {
    return static_cast<int>(::SendMessageW(hwnd(), PBM_GETRANGE, FALSE, 0));
}

// The message replaces both limits, so the current minimum is read and sent back with the new
// maximum.
void ProgressBar::setMaximum(int value) {
    ::SendMessageW(hwnd(), PBM_SETRANGE32, static_cast<WPARAM>(minimum()), value);
}

int ProgressBar::position() const { return static_cast<int>(::SendMessageW(hwnd(), PBM_GETPOS, 0, 0)); }

void ProgressBar::setPosition(int value) { ::SendMessageW(hwnd(), PBM_SETPOS, static_cast<WPARAM>(value), 0); }

// Adds exactly 1, independent of the control's own step increment. At the maximum the bar stays
// where it is.
void ProgressBar::step() { setPosition(position() + 1); }

MainMenu::MainMenu() : bar_(::CreateMenu()) {
    if (!bar_) throw WindowError(texts::kCannotCreateMenu);
}

MainMenu::~MainMenu() {
    // Once attached, the menu is destroyed together with its window, so it is freed here only if
    // attach was never called.
    if (!attached_) ::DestroyMenu(bar_);
}

// Returns one id for each item, in order, for use with setChecked and isChecked.
std::vector<UINT> MainMenu::addDropDown(std::wstring_view caption, std::vector<Item> items) {
    const HMENU popup = ::CreatePopupMenu();
    if (!popup) throw WindowError(texts::kCannotCreateMenu);
    std::vector<UINT> ids;
    for (auto& item : items) {
        // Separators use up an id as well, so positions in the result match those in items: for
        // "Open", "-", "Exit" starting at 10 the ids are 10, 11, 12, and "Exit" is ids[2].
        const UINT id = nextId_++;
        ids.push_back(id);
        if (item.caption == L"-") {
            ::AppendMenuW(popup, MF_SEPARATOR, id, nullptr);
        } else {
            const std::wstring text(item.caption);
            ::AppendMenuW(popup, MF_STRING, id, text.c_str());
        }
        // An item without a handler gets no entry, and dispatch then answers false for its id.
        if (item.onClick) handlers_.emplace_back(id, std::move(item.onClick));
    }
    const std::wstring text(caption);
    // The bar owns the popup from here on.
    ::AppendMenuW(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), text.c_str());
    return ids;
}

// MF_BYCOMMAND also searches the drop-downs, so the bar's handle is enough to reach an item.
void MainMenu::setChecked(UINT id, bool checked) {
    ::CheckMenuItem(bar_, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

bool MainMenu::isChecked(UINT id) const {
    const UINT state = ::GetMenuState(bar_, id, MF_BYCOMMAND);
    // An unknown id yields -1, which has every bit set and would otherwise pass for checked.
    return state != static_cast<UINT>(-1) && (state & MF_CHECKED) != 0;
}

// Hands the bar over to the caller, who must put it on a window; from then on the destructor
// leaves it alone.
HMENU MainMenu::attach() {
    attached_ = true;
    return bar_;
}

// The result tells the caller whether a handler ran, so an id that belongs to no menu item can be
// treated elsewhere.
bool MainMenu::dispatch(UINT id) {
    for (auto& [itemId, handler] : handlers_) {
        if (itemId == id) {
            handler();
            return true;
        }
    }
    return false;
}

}  // namespace tandemir::ui
