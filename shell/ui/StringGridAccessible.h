// The string grid as a screen reader reads it: a table of the grid's rows
// below the fixed ones and of all its columns, each cell named by its text.
// The fixed rows are the column headers, the cells of the fixed columns
// the headers of their row; the current cell is selected, and focused while
// the grid has the focus; while it is edited its text, caret and selection
// are the editor's. Changes of the grid are announced as they happen.
#pragma once

#include "platform/rtl/Api.h"
#include "platform/vcl/Control.h"

namespace shell::ui {

class StringGridView;

// Has Qt ask for the interfaces of string grid views here (once a process).
RRHH_API void InstallStringGridAccessibility();

// What changed in the view's grid (a change kind of the model, with the
// cell it names), for the screen readers that read the grid; nothing when
// none ever asked for it.
RRHH_API void AnnounceGridChange(const StringGridView& view, vcl::ChangeKind kind, int col,
                                 int row);
// The grid took the focus: the current cell has it.
RRHH_API void AnnounceGridFocus(const StringGridView& view);

}  // namespace shell::ui
