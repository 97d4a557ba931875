/*
 * Plays user input on controls, menu items, grids and forms. An entry point first turns away a
 * missing target, or a control or menu item that does not accept input, then runs the step through
 * Guarded, which reaches protected handling by way of InputDispatch. Guarded keeps a shared
 * nesting depth, so a step started from inside another belongs to the same user action. When the
 * outermost step ends, the scope is told and then the work queued by WhenInputIsOver runs. A
 * std::exception leaving a step is shown and does not reach the caller.
 */
#include "platform/vcl/Input.h"

#include <exception>
#include <utility>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Services.h"
#include "platform/vcl/StdCtrls.h"

namespace vcl {

// Reaches the protected handling the entry points drive.
struct InputDispatch {
    static void KeyDown(TWinControl& c, uint16_t key, TShiftState shift) {
        if (c.OnKeyDown) {
            c.OnKeyDown(&c, key, shift);
        }
        // Tested after the handler has run: a key that is 0 by then skips the control's own
        // handling. KeyPress and KeyUp work the same way.
        if (key != 0) {
            c.KeyDownDefault(key, shift);
        }
    }
    static void KeyPress(TWinControl& c, char16_t key) {
        if (c.OnKeyPress) {
            c.OnKeyPress(&c, key);
        }
        if (key != 0) {
            c.KeyPressDefault(key);
        }
    }
    static void KeyUp(TWinControl& c, uint16_t key, TShiftState shift) {
        if (c.OnKeyUp) {
            c.OnKeyUp(&c, key, shift);
        }
        if (key != 0) {
            c.KeyUpDefault(key, shift);
        }
    }
    static void Click(TControl& c) { c.DoClick(); }
    static bool SetCellText(TCustomGrid& g, int col, int row, rtl::StringView text) {
        return g.UserSetCellText(col, row, text);
    }
    static bool SelectCell(TCustomGrid& g, int col, int row) { return g.MoveCurrent(col, row); }
    static bool SetEditText(TEdit& e, rtl::StringView text) { return e.UserSetText(text); }
};

namespace {

// Not owned here. With nullptr no notifications are sent, but steps are still counted and queued
// work still runs.
IUserActionScope* gActionScope = nullptr;
int gActionDepth = 0;

std::vector<std::function<void()>>& Deferred() {
    static std::vector<std::function<void()>> work;
    return work;
}

// Guards each piece of work separately, so one that throws does not keep the rest of the batch
// from running.
void RunGuarded(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

// One user action for the scope: the outermost input step starts and ends it.
class UserAction {
  public:
    UserAction() {
        if (gActionDepth++ == 0 && gActionScope != nullptr) {
            gActionScope->ActionStarted();
        }
    }
    ~UserAction() {
        // The depth drops before anything else happens, so InputRunning() is already false while
        // ActionEnded and the queued work run. For a click made inside a key handler the depth
        // goes 1, 2, 1, 0, and only the last step passes this check.
        if (--gActionDepth != 0) {
            return;
        }
        if (gActionScope != nullptr) {
            // Destructors are noexcept by default, so an exception leaving this one would
            // terminate the program.
            try {
                gActionScope->ActionEnded();
            } catch (const std::exception& e) {
                ShowException(e);
            }
        }
        // Work queued while the step ran, and what that work queues itself.
        while (gActionDepth == 0 && !Deferred().empty()) {
            // The batch is moved out before it runs: a callback may start another input step that
            // queues work, and a push_back into the vector being looped over would invalidate its
            // iterators.
            std::vector<std::function<void()>> work = std::exchange(Deferred(), {});
            for (const auto& w : work) {
                RunGuarded(w);
            }
        }
    }
    UserAction(const UserAction&) = delete;
    UserAction& operator=(const UserAction&) = delete;
};

// Runs one input step; an escaping error is shown, not passed on.
template <class F>
bool Guarded(F&& step) {
    // Declared outside the try block so that it outlives the catch: an error is shown while the
    // action still counts as running, before ActionEnded and the queued work.
    UserAction action;
    try {
        return step();
    } catch (const std::exception& e) {
        ShowException(e);
        return false;
    }
}

// Gives nullptr for a null control, one that is not a TWinControl, or one that does not accept
// input; the key functions then do nothing.
TWinControl* KeyTarget(TControl* control) {
    auto* windowed = dynamic_cast<TWinControl*>(control);
    return windowed != nullptr && windowed->AcceptsInput() ? windowed : nullptr;
}

}  // namespace

void SetUserActionScope(IUserActionScope* scope) {
    gActionScope = scope;
}

IUserActionScope* UserActionScope() {
    return gActionScope;
}

void WaitingForUser() {
    if (gActionDepth > 0 && gActionScope != nullptr) {
        gActionScope->WaitingForUser();
    }
}

bool InputRunning() {
    return gActionDepth > 0;
}

void WhenInputIsOver(std::function<void()> work) {
    if (gActionDepth > 0) {
        Deferred().push_back(std::move(work));
    } else {
        // With no step running the work is called directly, so its exceptions reach the caller,
        // whereas those of queued work are shown by RunGuarded.
        work();
    }
}

void KeyDown(TControl* control, uint16_t key, TShiftState shift) {
    if (TWinControl* target = KeyTarget(control)) {
        Guarded([&] {
            InputDispatch::KeyDown(*target, key, shift);
            return true;
        });
    }
}

void KeyPress(TControl* control, char16_t key) {
    if (TWinControl* target = KeyTarget(control)) {
        Guarded([&] {
            InputDispatch::KeyPress(*target, key);
            return true;
        });
    }
}

void KeyUp(TControl* control, uint16_t key, TShiftState shift) {
    if (TWinControl* target = KeyTarget(control)) {
        Guarded([&] {
            InputDispatch::KeyUp(*target, key, shift);
            return true;
        });
    }
}

void SendKey(TControl* control, uint16_t key, char16_t ch, TShiftState shift) {
    // Outside a running step, these calls are separate user actions: work queued by the key-down
    // handling runs before the key press. Each also checks the target anew, so a control that
    // stops accepting input on key down gets no press or release.
    KeyDown(control, key, shift);
    if (ch != 0) {
        KeyPress(control, ch);
    }
    KeyUp(control, key, shift);
}

void PressKey(TControl* control, uint16_t key, TShiftState shift) {
    SendKey(control, key, CharOfKey(key, shift), shift);
}

void SendText(TControl* control, rtl::StringView text) {
    for (char16_t ch : text) {
        bool shifted = false;
        const uint16_t key = KeyOfChar(ch, &shifted);
        // The character is passed along as it is, not derived from the key again, so the key press
        // delivers exactly the text's own character.
        SendKey(control, key, ch, shifted ? TShiftState{ssShift} : TShiftState{});
    }
}

bool Click(TControl* control) {
    if (control == nullptr || !control->AcceptsInput()) {
        return false;
    }
    return Guarded([&] {
        InputDispatch::Click(*control);
        return true;
    });
}

bool Click(TMenuItem* item) {
    if (item == nullptr || !item->AcceptsInput()) {
        return false;
    }
    return Guarded([&] {
        if (item->OnClick) {
            item->OnClick(item);
        }
        return true;
    });
}

bool SetCellText(TCustomGrid* grid, int col, int row, rtl::StringView text) {
    if (grid == nullptr || !grid->AcceptsInput()) {
        return false;
    }
    return Guarded([&] { return InputDispatch::SetCellText(*grid, col, row, text); });
}

bool SelectCell(TCustomGrid* grid, int col, int row) {
    if (grid == nullptr || !grid->AcceptsInput()) {
        return false;
    }
    return Guarded([&] { return InputDispatch::SelectCell(*grid, col, row); });
}

bool SetEditText(TEdit* edit, rtl::StringView text) {
    if (edit == nullptr || !edit->AcceptsInput() || edit->ReadOnly()) {
        return false;
    }
    return Guarded([&] { return InputDispatch::SetEditText(*edit, text); });
}

bool SelectItem(TComboBox* combo, int index) {
    if (combo == nullptr || !combo->AcceptsInput() || index < 0 || index >= combo->ItemCount()) {
        return false;
    }
    return Guarded([&] {
        // Choosing the item that is already selected succeeds without raising OnChange. Otherwise
        // the index is set first, so the handler sees the new selection.
        if (index != combo->ItemIndex()) {
            combo->SetItemIndex(index);
            if (combo->OnChange) {
                combo->OnChange(combo);
            }
        }
        return true;
    });
}

bool ShortCutKey(TCustomForm* form, uint16_t key, TShiftState shift) {
    TMainMenu* menu = form != nullptr ? form->Menu() : nullptr;
    TMenuItem* item = menu != nullptr ? menu->FindShortCut(ShortCut(key, shift)) : nullptr;
    if (item == nullptr) {
        return false;
    }
    // The result of Click is dropped on purpose of the return value: true means the combination
    // belongs to a menu item, even if that item accepts no input or its handler failed.
    Click(item);
    return true;
}

bool ClickTitle(TCustomGrid* grid, int col) {
    // Without a fixed row there is no title to click. Titles of fixed columns count too: with 5
    // columns, 0 to 4 are accepted.
    if (grid == nullptr || !grid->AcceptsInput() || grid->FixedRows() == 0 || col < 0 ||
        col >= grid->ColCount()) {
        return false;
    }
    return Guarded([&] {
        if (grid->OnTitleClick) {
            grid->OnTitleClick(grid, col);
        }
        return true;
    });
}

bool ScrollGrid(TCustomGrid* grid, int leftCol, int topRow) {
    if (grid == nullptr || !grid->AcceptsInput()) {
        return false;
    }
    return Guarded([&] {
        // The setters may adjust the position to keep the last row or column in view, so true does
        // not mean that exactly leftCol and topRow were reached.
        grid->SetLeftCol(leftCol);
        grid->SetTopRow(topRow);
        return true;
    });
}

bool ResizeForm(TCustomForm* form, int width, int height) {
    if (form == nullptr) {
        return false;
    }
    return Guarded([&] {
        form->SetClientSize(width, height);
        return true;
    });
}

bool CloseForm(TCustomForm* form) {
    if (form == nullptr) {
        return false;
    }
    // The result is the form's own answer from Close, or false if closing threw.
    return Guarded([&] { return form->Close(); });
}

}  // namespace vcl
