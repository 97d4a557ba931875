// User input: the entry points through which the presentation (and the
// tests) feed keys, clicks and edits into the component model. They apply
// the platform's rules, ignore input for controls that are disabled or
// hidden (or inside such a parent), and catch any error escaping an event
// handler: its message goes to the standard error display and the form
// stays usable. Functions returning bool tell whether the input was accepted
// and ran without error.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"
#include "platform/vcl/Events.h"

namespace vcl {

class TControl;
class TCustomForm;
class TCustomGrid;
class TComboBox;
class TEdit;
class TMenuItem;

// What the host wraps around each user action fed through the entry points
// below: the data layer keeps the action's reads in one snapshot. Input fed
// from inside an event handler stays part of the action that is running.
class RRHH_API IUserActionScope {
  public:
    virtual ~IUserActionScope() = default;
    virtual void ActionStarted() = 0;
    virtual void ActionEnded() = 0;
    // The running action waits for the user (a message box, a dialog, the
    // preview): what it holds for its reads is let go now.
    virtual void WaitingForUser() = 0;
};
// nullptr: no scope. The caller keeps the scope alive while it is set.
RRHH_API void SetUserActionScope(IUserActionScope* scope);
RRHH_API IUserActionScope* UserActionScope();
// Tells the scope, if an action runs, that it now waits for the user.
RRHH_API void WaitingForUser();

// Whether input fed through the entry points below is being handled (an
// event handler runs, or a dialog it opened waits for the user).
RRHH_API bool InputRunning();
// Runs `work` now when no input is being handled, else once the outermost
// input step is over: objects whose events are running (a form a host frees
// from one of its own events) must outlive them. An error `work` raises is
// shown.
RRHH_API void WhenInputIsOver(std::function<void()> work);

// One phase of a key, for windowed controls: the control's event first,
// then, if the handler left the key non-zero, the platform's handling
// (grid navigation and cell editor, edit typing).
RRHH_API void KeyDown(TControl* control, uint16_t key, TShiftState shift = {});
RRHH_API void KeyPress(TControl* control, char16_t key);
RRHH_API void KeyUp(TControl* control, uint16_t key, TShiftState shift = {});

// A whole key stroke: down, then press when the key produces a character
// (`ch` != 0: printable characters, and Backspace 8, Tab 9, Enter 13,
// Escape 27), then up, which every key gets.
RRHH_API void SendKey(TControl* control, uint16_t key, char16_t ch, TShiftState shift = {});
// The same with the character the key produces on a US layout (CharOfKey):
// arrows, function keys and modifiers alone produce none.
RRHH_API void PressKey(TControl* control, uint16_t key, TShiftState shift = {});
// Types `text` as one key stroke per character (KeyOfChar).
RRHH_API void SendText(TControl* control, rtl::StringView text);

// A key pressed where the form's menu has it as a shortcut: clicks that
// item (when it accepts input) instead of passing the key to the focused
// control; false when no item has it.
RRHH_API bool ShortCutKey(TCustomForm* form, uint16_t key, TShiftState shift);

// A click on the title of a grid's column.
RRHH_API bool ClickTitle(TCustomGrid* grid, int col);

// A click on a control (OnClick) or a menu item.
RRHH_API bool Click(TControl* control);
RRHH_API bool Click(TMenuItem* item);

// A grid cell edited directly by the user: only editable cells (goEditing,
// not fixed); the current cell moves there.
RRHH_API bool SetCellText(TCustomGrid* grid, int col, int row, rtl::StringView text);
// The user moves the current cell (a click on a cell); fixed cells and
// cells outside the grid are ignored.
RRHH_API bool SelectCell(TCustomGrid* grid, int col, int row);

// The user scrolls a grid (its scroll bars): the first column and row shown
// after the fixed ones, kept within the grid.
RRHH_API bool ScrollGrid(TCustomGrid* grid, int leftCol, int topRow);

// The user replaces an edit's text (a paste): refused when read-only, cut
// at the maximum length; OnChange fires when the text changes.
RRHH_API bool SetEditText(TEdit* edit, rtl::StringView text);
// The user picks an item of a combo box; OnChange fires when the choice
// changes.
RRHH_API bool SelectItem(TComboBox* combo, int index);

// The user resizes a form's window to a client area of width x height: the
// outer size keeps its frame and the form lays its controls out.
RRHH_API bool ResizeForm(TCustomForm* form, int width, int height);

// The user closes a form: the close sequence; true when it closed.
RRHH_API bool CloseForm(TCustomForm* form);

}  // namespace vcl
