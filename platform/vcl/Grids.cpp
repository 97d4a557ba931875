#include "vcl/Grids.h"

#include <algorithm>

#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"

namespace vcl {

namespace {
[[noreturn]] void ThrowIndex(int col, int row) {
    throw rtl::EListError(u"Índice de la grilla fuera de rango (" + rtl::IntToStr(col) + u", " +
                          rtl::IntToStr(row) + u")");
}
}  // namespace

TCustomGrid::TCustomGrid(TComponent* owner)
    : TWinControl(owner), colWidths_(colCount_, defaultColWidth_) {
    InitDefaults(320, 120, clWindow);
}

void TCustomGrid::SetRowCount(int rows) {
    rows = std::max(rows, 1);
    if (rows == rowCount_) {
        return;
    }
    HideEditor();
    rowCount_ = rows;
    const bool fixedDropped = fixedRows_ > rowCount_ - 1;
    if (fixedDropped) {
        fixedRows_ = rowCount_ - 1;
    }
    // The cells are resized before anyone hears of it: an observer may read them.
    SizeChanged();
    NotifyChange(this, ChangeKind::RowCount);
    if (fixedDropped) {
        NotifyChange(this, ChangeKind::FixedRows);
    }
    ClampCurrent();
}

void TCustomGrid::SetColCount(int cols) {
    cols = std::max(cols, 1);
    if (cols == colCount_) {
        return;
    }
    HideEditor();
    colCount_ = cols;
    colWidths_.resize(colCount_, defaultColWidth_);
    const bool fixedDropped = fixedCols_ > colCount_ - 1;
    if (fixedDropped) {
        fixedCols_ = colCount_ - 1;
    }
    SizeChanged();
    NotifyChange(this, ChangeKind::ColCount);
    if (fixedDropped) {
        NotifyChange(this, ChangeKind::FixedCols);
    }
    ClampCurrent();
}

void TCustomGrid::SetFixedRows(int rows) {
    if (rows < 0 || rows >= rowCount_) {
        throw rtl::EListError(u"Las filas fijas deben ser menos que las filas");
    }
    if (rows == fixedRows_) {
        return;
    }
    HideEditor();
    fixedRows_ = rows;
    NotifyChange(this, ChangeKind::FixedRows);
    ClampCurrent();
}

void TCustomGrid::SetFixedCols(int cols) {
    if (cols < 0 || cols >= colCount_) {
        throw rtl::EListError(u"Las columnas fijas deben ser menos que las columnas");
    }
    if (cols == fixedCols_) {
        return;
    }
    HideEditor();
    fixedCols_ = cols;
    NotifyChange(this, ChangeKind::FixedCols);
    ClampCurrent();
}

void TCustomGrid::ClampCurrent() {
    const int col = std::clamp(col_, fixedCols_, colCount_ - 1);
    const int row = std::clamp(row_, fixedRows_, rowCount_ - 1);
    if (col != col_ || row != row_) {
        col_ = col;
        row_ = row;
        NotifyChange(this, ChangeKind::CurrentCell, col_, row_);
    }
}

void TCustomGrid::SetDefaultColWidth(int width) {
    defaultColWidth_ = width;
    for (int c = 0; c < colCount_; ++c) {
        SetColWidth(c, width);
    }
}

void TCustomGrid::SetDefaultRowHeight(int height) {
    if (height != defaultRowHeight_) {
        defaultRowHeight_ = height;
        NotifyChange(this, ChangeKind::RowHeight);
    }
}

int TCustomGrid::ColWidth(int col) const {
    if (col < 0 || col >= colCount_) {
        ThrowIndex(col, 0);
    }
    return colWidths_[col];
}

void TCustomGrid::SetColWidth(int col, int width) {
    if (col < 0 || col >= colCount_) {
        ThrowIndex(col, 0);
    }
    if (colWidths_[col] != width) {
        colWidths_[col] = width;
        NotifyChange(this, ChangeKind::ColWidth, col);
    }
}

void TCustomGrid::SetOptions(TGridOptions options) {
    if (options == options_) {
        return;
    }
    options_ = options;
    if (!options_.Contains(goEditing)) {
        HideEditor();
    }
    NotifyChange(this, ChangeKind::Options);
}

void TCustomGrid::SetCol(int col) {
    if (col < fixedCols_ || col >= colCount_) {
        ThrowIndex(col, row_);
    }
    MoveCurrent(col, row_);
}

void TCustomGrid::SetRow(int row) {
    if (row < fixedRows_ || row >= rowCount_) {
        ThrowIndex(col_, row);
    }
    MoveCurrent(col_, row);
}

bool TCustomGrid::CanEditCell(int col, int row) const {
    return options_.Contains(goEditing) && col >= fixedCols_ && row >= fixedRows_ &&
           col < colCount_ && row < rowCount_;
}

bool TCustomGrid::CanSelectCell(int col, int row) {
    bool canSelect = true;
    if (OnSelectCell) {
        OnSelectCell(this, col, row, canSelect);
    }
    return canSelect;
}

bool TCustomGrid::MoveCurrent(int col, int row) {
    if (col < fixedCols_ || col >= colCount_ || row < fixedRows_ || row >= rowCount_) {
        return false;
    }
    if (col == col_ && row == row_) {
        return true;
    }
    if (!CanSelectCell(col, row)) {
        return false;
    }
    HideEditor();
    const int oldCol = col_;
    const int oldRow = row_;
    col_ = col;
    row_ = row;
    NotifyChange(this, ChangeKind::CurrentCell, col_, row_);
    CurrentCellChanged(oldCol, oldRow);
    return true;
}

void TCustomGrid::SetEditing(bool editing) {
    if (editing != editing_) {
        editing_ = editing;
        NotifyChange(this, ChangeKind::EditorMode, col_, row_);
    }
}

void TCustomGrid::ShowEditor() {
    if (editing_ || !CanEditCell(col_, row_)) {
        return;
    }
    textBeforeEdit_ = GetEditText(col_, row_);
    replaceOnType_ = false;
    SetEditing(true);
}

void TCustomGrid::HideEditor() {
    SetEditing(false);
}

void TCustomGrid::EndEditOn(int col, int row) {
    if (editing_ && col == col_ && row == row_) {
        SetEditing(false);
    }
}

void TCustomGrid::MoveBy(int dcol, int drow) {
    HideEditor();
    MoveCurrent(col_ + dcol, row_ + drow);
}

void TCustomGrid::MoveTab(bool backwards) {
    HideEditor();
    int col = col_ + (backwards ? -1 : 1);
    int row = row_;
    if (col >= colCount_) {
        col = fixedCols_;
        ++row;
    } else if (col < fixedCols_) {
        col = colCount_ - 1;
        --row;
    }
    MoveCurrent(col, row);  // past the first or last cell: no move
}

void TCustomGrid::KeyDownDefault(uint16_t& key, TShiftState shift) {
    const bool ctrl = shift.Contains(ssCtrl);
    switch (key) {
        case VK_UP:
            MoveBy(0, -1);
            break;
        case VK_DOWN:
            MoveBy(0, 1);
            break;
        case VK_LEFT:
            MoveBy(-1, 0);
            break;
        case VK_RIGHT:
            MoveBy(1, 0);
            break;
        case VK_HOME:
            HideEditor();
            MoveCurrent(fixedCols_, ctrl ? fixedRows_ : row_);
            break;
        case VK_END:
            HideEditor();
            MoveCurrent(colCount_ - 1, ctrl ? rowCount_ - 1 : row_);
            break;
        case VK_TAB:
            if (options_.Contains(goTabs)) {
                MoveTab(shift.Contains(ssShift));
            }
            break;
        case VK_F2:
            ShowEditor();
            break;
        default:
            break;
    }
}

void TCustomGrid::KeyPressDefault(char16_t& key) {
    if (!CanEditCell(col_, row_)) {
        return;
    }
    if (key == VK_ESCAPE) {
        if (editing_) {
            SetEditText(col_, row_, textBeforeEdit_);
            SetEditing(false);
        }
        return;
    }
    if (key == VK_RETURN) {
        HideEditor();
        return;
    }
    if (key < 32 && key != VK_BACK) {
        return;  // Tab and other control characters do not edit
    }
    if (!editing_) {
        textBeforeEdit_ = GetEditText(col_, row_);
        replaceOnType_ = true;
        SetEditing(true);
    }
    rtl::String text = replaceOnType_ ? rtl::String() : GetEditText(col_, row_);
    replaceOnType_ = false;
    if (key == VK_BACK) {
        if (!text.empty()) {
            text.pop_back();
        }
    } else {
        text.push_back(key);
    }
    SetEditText(col_, row_, text);
}

bool TCustomGrid::UserSetCellText(int col, int row, rtl::StringView text) {
    if (!CanEditCell(col, row) || !MoveCurrent(col, row)) {
        return false;
    }
    HideEditor();
    SetEditText(col, row, text);
    return true;
}

TEventRef TCustomGrid::FindEvent(rtl::StringView name) {
    if (rtl::SameText(name, u"OnSelectCell")) {
        return TEventRef::To(OnSelectCell);
    }
    return TWinControl::FindEvent(name);
}

TStringGrid::TStringGrid(TComponent* owner) : TCustomGrid(owner) {
    SizeChanged();
}

const rtl::String& TStringGrid::Cell(int col, int row) const {
    static const rtl::String empty;
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount()) {
        return empty;
    }
    return cells_[row][col];
}

void TStringGrid::SetCell(int col, int row, rtl::StringView text) {
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount()) {
        ThrowIndex(col, row);
    }
    EndEditOn(col, row);
    StoreCell(col, row, text);
}

void TStringGrid::SetEditText(int col, int row, rtl::StringView text) {
    StoreCell(col, row, text);
}

void TStringGrid::StoreCell(int col, int row, rtl::StringView text) {
    rtl::String& cell = cells_[row][col];
    if (cell != text) {
        cell = rtl::String(text);
        NotifyChange(this, ChangeKind::Cell, col, row);
    }
}

void TStringGrid::SizeChanged() {
    cells_.resize(RowCount());
    for (auto& row : cells_) {
        row.resize(ColCount());
    }
}

}  // namespace vcl
