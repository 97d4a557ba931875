#include "platform/vcl/Grids.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Services.h"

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
    topRow_ = rows;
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
    leftCol_ = cols;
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
    ClampScroll();
}

// ---- scrolling ---------------------------------------------------------------

int TCustomGrid::RowsThatFit(int height) const {
    const int h = height - fixedRows_ * (defaultRowHeight_ + GridLineWidth());
    return std::max(1, h / (defaultRowHeight_ + GridLineWidth()));
}

int TCustomGrid::ColsThatFit(int width) const {
    int w = width;
    for (int c = 0; c < fixedCols_; ++c) {
        w -= colWidths_[c] + GridLineWidth();
    }
    int count = 0;
    for (int c = leftCol_; c < colCount_; ++c) {
        w -= colWidths_[c] + GridLineWidth();
        if (w < 0) {
            break;
        }
        ++count;
    }
    return std::max(1, count);
}

bool TCustomGrid::NeedsScrollBar(bool vertical) const {
    const int inner = vertical ? Height() - 4 : Width() - 4;
    int total = 0;
    if (vertical) {
        total = rowCount_ * (defaultRowHeight_ + GridLineWidth());
    } else {
        for (int c = 0; c < colCount_; ++c) {
            total += colWidths_[c] + GridLineWidth();
        }
    }
    return total > inner;
}

int TCustomGrid::ClientWidth() const {
    return std::max(0, Width() - 4 - (NeedsScrollBar(true) ? ScrollBarSize() : 0));
}

int TCustomGrid::ClientHeight() const {
    return std::max(0, Height() - 4 - (NeedsScrollBar(false) ? ScrollBarSize() : 0));
}

int TCustomGrid::VisibleRowCount() const {
    return std::min(RowsThatFit(ClientHeight()), std::max(1, rowCount_ - fixedRows_));
}

int TCustomGrid::VisibleColCount() const {
    return std::min(ColsThatFit(ClientWidth()), std::max(1, colCount_ - fixedCols_));
}

void TCustomGrid::SetTopRow(int row) {
    row = std::clamp(row, fixedRows_, std::max(fixedRows_, rowCount_ - VisibleRowCount()));
    if (row != topRow_) {
        topRow_ = row;
        NotifyChange(this, ChangeKind::TopLeft);
    }
}

void TCustomGrid::SetLeftCol(int col) {
    // The last left column that still shows the rightmost one whole.
    int last = colCount_ - 1;
    int width = ClientWidth();
    for (int c = 0; c < fixedCols_; ++c) {
        width -= colWidths_[c] + GridLineWidth();
    }
    for (int c = colCount_ - 1; c >= fixedCols_; --c) {
        width -= colWidths_[c] + GridLineWidth();
        if (width < 0) {
            break;
        }
        last = c;
    }
    col = std::clamp(col, fixedCols_, std::max(fixedCols_, last));
    if (col != leftCol_) {
        leftCol_ = col;
        NotifyChange(this, ChangeKind::TopLeft);
    }
}

void TCustomGrid::ClampScroll() {
    SetTopRow(topRow_);
    SetLeftCol(leftCol_);
}

void TCustomGrid::ScrollInView() {
    if (row_ < topRow_) {
        SetTopRow(row_);
    } else if (row_ >= topRow_ + VisibleRowCount()) {
        SetTopRow(row_ - VisibleRowCount() + 1);
    }
    while (col_ < leftCol_ || col_ >= leftCol_ + VisibleColCount()) {
        const int before = leftCol_;
        SetLeftCol(col_ < leftCol_ ? col_ : leftCol_ + 1);
        if (leftCol_ == before) {
            break;
        }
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
        ClampScroll();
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
        ClampScroll();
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
        ScrollInView();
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
    ScrollInView();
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
    anchor_ = 0;
    caret_ = static_cast<int>(textBeforeEdit_.size());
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
    // The next cell the grid lets the current cell go to; past the first or
    // last cell: no move.
    int col = col_;
    int row = row_;
    for (;;) {
        col += backwards ? -1 : 1;
        if (col >= colCount_) {
            col = fixedCols_;
            ++row;
        } else if (col < fixedCols_) {
            col = colCount_ - 1;
            --row;
        }
        if (row < fixedRows_ || row >= rowCount_ || MoveCurrent(col, row)) {
            return;
        }
    }
}

// ---- the cell editor ---------------------------------------------------------

void TCustomGrid::Select(int anchor, int caret) {
    const int size = static_cast<int>(GetEditText(col_, row_).size());
    anchor = std::clamp(anchor, 0, size);
    caret = std::clamp(caret, 0, size);
    if (anchor != anchor_ || caret != caret_) {
        anchor_ = anchor;
        caret_ = caret;
        NotifyChange(this, ChangeKind::Selection, col_, row_);
    }
}

void TCustomGrid::ReplaceSelection(rtl::StringView text) {
    rtl::String value = GetEditText(col_, row_);
    const int size = static_cast<int>(value.size());
    const int start = std::min(SelStart(), size);
    const int length = std::min(SelLength(), size - start);
    value.replace(start, length, text);
    anchor_ = caret_ = start + static_cast<int>(text.size());
    SetEditText(col_, row_, value);
    NotifyChange(this, ChangeKind::Selection, col_, row_);
}

void TCustomGrid::Paste() {
    const rtl::String text = Services().Clipboard().Text();
    std::vector<rtl::String> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\n' || text[i] == u'\r') {
            lines.emplace_back(text.substr(start, i - start));
            if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    if (lines.size() > 1 && lines.back().empty()) {
        lines.pop_back();
    }
    ReplaceSelection(lines.front());
    // Further lines go down the column, a line per row, while it is editable.
    for (size_t k = 1; k < lines.size(); ++k) {
        const int row = row_ + static_cast<int>(k);
        if (row >= rowCount_ || !CanEditCell(col_, row)) {
            break;
        }
        SetEditText(col_, row, lines[k]);
    }
}

// The keys the open editor takes; false for those the grid handles.
bool TCustomGrid::EditorKeyDown(uint16_t key, TShiftState shift) {
    const bool extend = shift.Contains(ssShift);
    const int size = static_cast<int>(GetEditText(col_, row_).size());
    switch (key) {
        case VK_LEFT:
        case VK_RIGHT: {
            if (shift.Contains(ssCtrl)) {
                return false;
            }
            const int step = key == VK_LEFT ? -1 : 1;
            if (extend) {
                Select(anchor_, caret_ + step);
            } else if (SelLength() > 0) {
                const int to = step < 0 ? SelStart() : SelStart() + SelLength();
                Select(to, to);
            } else if (step < 0 ? caret_ > 0 : caret_ < size) {
                Select(caret_ + step, caret_ + step);
            } else {
                // At the end of the text: on to the next cell, when there is one.
                const int col = col_ + step;
                return !(col >= fixedCols_ && col < colCount_);
            }
            return true;
        }
        case VK_HOME:
        case VK_END: {
            if (shift.Contains(ssCtrl)) {
                return false;
            }
            const int to = key == VK_HOME ? 0 : size;
            Select(extend ? anchor_ : to, to);
            return true;
        }
        case VK_DELETE:
            if (SelLength() == 0 && caret_ < size) {
                Select(caret_, caret_ + 1);
            }
            ReplaceSelection(u"");
            return true;
        default:
            return false;
    }
}

void TCustomGrid::KeyDownDefault(uint16_t& key, TShiftState shift) {
    const bool ctrl = shift.Contains(ssCtrl);
    if (editing_ && EditorKeyDown(key, shift)) {
        return;
    }
    switch (key) {
        case VK_PRIOR:
        case VK_NEXT: {
            HideEditor();
            const int page = VisibleRowCount() * (key == VK_NEXT ? 1 : -1);
            const int row = std::clamp(row_ + page, fixedRows_, rowCount_ - 1);
            SetTopRow(topRow_ + page);
            MoveCurrent(col_, row);
            break;
        }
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
    if (key == 3) {  // Ctrl+C
        const rtl::String text = GetEditText(col_, row_);
        Services().Clipboard().SetText(editing_ ? text.substr(SelStart(), SelLength()) : text);
        return;
    }
    if (!CanEditCell(col_, row_)) {
        return;
    }
    switch (key) {
        case VK_ESCAPE:
            if (editing_) {
                SetEditText(col_, row_, textBeforeEdit_);
                SetEditing(false);
            }
            return;
        case VK_RETURN:
            // As in a spreadsheet: the edit ends and the next row is current.
            if (editing_) {
                HideEditor();
                MoveBy(0, 1);
            } else {
                ShowEditor();
            }
            return;
        case 26:  // Ctrl+Z: the text from before the edit, still editing
            if (editing_) {
                SetEditText(col_, row_, textBeforeEdit_);
                Select(0, static_cast<int>(textBeforeEdit_.size()));
            }
            return;
        case 1:  // Ctrl+A
            if (editing_) {
                Select(0, static_cast<int>(GetEditText(col_, row_).size()));
            }
            return;
        case 24:  // Ctrl+X
            if (editing_ && SelLength() > 0) {
                const rtl::String text = GetEditText(col_, row_);
                Services().Clipboard().SetText(text.substr(SelStart(), SelLength()));
                ReplaceSelection(u"");
            }
            return;
        default:
            break;
    }
    if (key < 32 && key != VK_BACK && key != 22) {
        return;  // Tab and other control characters do not edit
    }
    ShowEditor();     // with its text selected: the first key replaces it
    if (key == 22) {  // Ctrl+V
        Paste();
    } else if (key == VK_BACK) {
        if (SelLength() == 0 && caret_ > 0) {
            Select(caret_, caret_ - 1);
        }
        ReplaceSelection(u"");
    } else {
        ReplaceSelection(rtl::StringView(&key, 1));
    }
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
    if (rtl::SameText(name, u"OnTitleClick")) {
        return TEventRef::To(OnTitleClick);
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
