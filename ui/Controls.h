#pragma once
// The controls of the forms, each created from a small arguments struct and exposing typed events.
// A control's window is a child of its form and is destroyed with it.
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Form.h"

namespace tandemir::ui {

// Left, top, width and height at 96 DPI.
struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class Control {
public:
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control() = default;

    HWND hwnd() const { return hwnd_; }
    void setEnabled(bool enabled);
    bool isEnabled() const;
    std::wstring text() const;
    void setText(std::wstring_view text);
    void setFont(const Font& font);
    void focus();
    // Moves the control to these bounds at 96 DPI, scaled as its form scales them.
    void place(const Bounds& bounds);
    void show(bool shown);

    // WM_COMMAND notifications addressed to this control.
    virtual void onCommand(WORD code) { (void)code; }
    // Mouse messages of the form, which also gets those over a disabled control.
    virtual void onFormMouse(const MSG& msg) { (void)msg; }

protected:
    Control() = default;
    struct CreateArgs {
        const wchar_t* className;
        std::wstring_view text;
        Bounds bounds;
        DWORD style = 0;
        DWORD exStyle = 0;
        bool tabStop = true;
        bool enabled = true;
    };
    void create(Form& parent, const CreateArgs& args);
    virtual void onFontChanged() {}

private:
    HWND hwnd_ = nullptr;
    const Form* form_ = nullptr;
};

class CheckBox : public Control {
public:
    struct Args {
        Bounds bounds;
        std::wstring_view caption;
        bool checked = false;
        bool enabled = true;
    };
    CheckBox() = default;
    void create(Form& parent, const Args& args);

    bool checked() const;
    // Fires nothing: whoever sets a box from code does what its click would have done itself.
    void setChecked(bool checked);
    // A click by the user, or Space on the focused box.
    std::function<void()> onClick;

    void onCommand(WORD code) override;
};

class RadioButton : public Control {
public:
    struct Args {
        Bounds bounds;
        std::wstring_view caption{};
        bool firstOfGroup = false;  // the buttons up to the next group's first are one choice
        bool enabled = true;
    };
    RadioButton() = default;
    void create(Form& parent, const Args& args);
    bool checked() const;
    // Fires nothing, and leaves the group's other buttons as they are.
    void setChecked(bool checked);
    std::function<void()> onClick;

    void onCommand(WORD code) override;
};

class Edit : public Control {
public:
    struct Args {
        Bounds bounds;
        std::wstring_view text{};
        bool readOnly = false;
        bool enabled = true;
        // While the text is wider than the field, hovering shows all of it in a tooltip.
        bool wholeTextTip = false;
        // Lines ("\r\n" between them), not wrapped, with scroll bars both ways.
        bool multiLine = false;
    };
    Edit() = default;
    void create(Form& parent, const Args& args);
    bool isReadOnly() const;
    bool textFits() const;
    // The tooltip window, when asked for. It holds tools for this field only while the text does
    // not fit: one for the field, one for its place on the form (where the mouse messages of a
    // disabled field go).
    HWND tipWindow() const { return tip_; }

    void onCommand(WORD code) override;
    void onFormMouse(const MSG& msg) override;

protected:
    void onFontChanged() override { updateTip(); }

private:
    void updateTip();
    HWND tip_ = nullptr;  // owned by the form's window, destroyed with it
};

class Button : public Control {
public:
    struct Args {
        Bounds bounds;
        std::wstring_view caption;
        bool enabled = true;
    };
    Button() = default;
    void create(Form& parent, const Args& args);
    void click();  // as the user would: fires onClick only while enabled
    std::function<void()> onClick;

    void onCommand(WORD code) override;
};

class Label : public Control {
public:
    struct Args {
        Bounds bounds;
        std::wstring_view caption{};
        bool wordWrap = false;
    };
    Label() = default;
    void create(Form& parent, const Args& args);
};

class ProgressBar : public Control {
public:
    struct Args {
        Bounds bounds;
        int minimum = 0;
        int maximum = 100;
        int position = 0;
    };
    ProgressBar() = default;
    void create(Form& parent, const Args& args);
    int minimum() const;
    int maximum() const;
    void setMaximum(int maximum);
    int position() const;
    void setPosition(int position);
    void step();  // position plus one
};

// A menu bar with drop-down items. Item ids are handed out here and routed back by the form.
class MainMenu {
public:
    struct Item {
        std::wstring_view caption;  // "-" makes a separator
        std::function<void()> onClick;
    };
    MainMenu();
    ~MainMenu();
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    // Adds a drop-down with its items; returns the ids of the items, in order.
    std::vector<UINT> addDropDown(std::wstring_view caption, std::vector<Item> items);
    // The check mark beside an item; a click changes nothing of it by itself.
    void setChecked(UINT id, bool checked);
    bool isChecked(UINT id) const;
    // The bar handle, to give to the form; the window owns it from then on.
    HMENU attach();
    bool dispatch(UINT id);  // true when the id was one of this menu's items

private:
    HMENU bar_ = nullptr;
    bool attached_ = false;
    UINT nextId_ = 1000;
    std::vector<std::pair<UINT, std::function<void()>>> handlers_;
};

}  // namespace tandemir::ui
