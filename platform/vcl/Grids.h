// Grids: the geometry, options, current cell, keyboard navigation and cell
// editor shared by grids (TCustomGrid), and the grid of text cells
// (TStringGrid).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/rtl/Api.h"
#include "platform/vcl/Control.h"

namespace vcl {

enum TGridOption {
    goFixedVertLine,
    goFixedHorzLine,
    goVertLine,
    goHorzLine,
    goRangeSelect,
    goDrawFocusSelected,
    goRowSizing,
    goColSizing,
    goRowSelect,
    goEditing,
    goTabs,
    goAlwaysShowEditor,
};
using TGridOptions = TSet<TGridOption>;

// Rows and columns below the fixed counts are headers: the current cell
// never lies there and the user cannot edit them, and they stay in place
// while the other rows and columns scroll (TopRow, LeftCol). A grid always
// keeps one row and one column that are not fixed.
//
// Keys (through the input entry points): arrows move the current cell,
// Home/End go to the first/last column, Ctrl+Home/Ctrl+End to the first/
// last cell, PgUp/PgDn a screenful of rows (VisibleRowCount) up or down,
// Tab/Shift+Tab to the next/previous cell when goTabs is set; every move
// ends an edit and scrolls the new current cell into view.
//
// The cell editor (goEditing, cells that are not fixed) opens with F2,
// Enter or the first character typed, its text selected, so that typing
// replaces it. Inside it Left/Right move the caret (with Shift they extend
// the selection; at either end of the text, with nothing selected, they
// move to the next cell), Home/End go to the start/end of the text,
// Backspace and Delete remove the selection or the character before/after
// the caret, Ctrl+A selects everything, Ctrl+C/Ctrl+X copy/cut the
// selection and Ctrl+V pastes the clipboard's text at the caret (a text of
// several lines goes down the column, a line per row); Ctrl+Z puts back the
// text from before the edit and goes on editing. The cell text follows
// every change. Enter ends the edit and moves to the next row, Escape ends
// it and restores the text from before.
class RRHH_API TCustomGrid : public TWinControl {
  public:
    explicit TCustomGrid(TComponent* owner);

    int RowCount() const { return rowCount_; }
    // At least 1; fixed rows drop to keep one row that is not fixed.
    void SetRowCount(int rows);
    int ColCount() const { return colCount_; }
    void SetColCount(int cols);
    int FixedRows() const { return fixedRows_; }
    // An error unless 0 <= rows < RowCount.
    void SetFixedRows(int rows);
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int cols);

    int DefaultColWidth() const { return defaultColWidth_; }
    // Sets every column to `width`.
    void SetDefaultColWidth(int width);
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int height);
    int ColWidth(int col) const;
    void SetColWidth(int col, int width);

    TGridOptions Options() const { return options_; }
    void SetOptions(TGridOptions options);

    // The current cell. Moving it by code also asks OnSelectCell; a cell
    // outside the grid or in a fixed row or column is an error.
    int Col() const { return col_; }
    int Row() const { return row_; }
    void SetCol(int col);
    void SetRow(int row);
    // Whether the user may edit (col, row): goEditing and not fixed.
    virtual bool CanEditCell(int col, int row) const;

    // Scrolling: the first row and column shown after the fixed ones, and
    // how many rows and columns fit wholly in the client area after them
    // (at least 1). Setting them keeps the last row or column in view.
    int TopRow() const { return topRow_; }
    int LeftCol() const { return leftCol_; }
    void SetTopRow(int row);
    void SetLeftCol(int col);
    int VisibleRowCount() const;
    int VisibleColCount() const;
    static constexpr int GridLineWidth() { return 1; }
    // Inside the sunken 2-pixel border and the scroll bars that show.
    int ClientWidth() const override;
    int ClientHeight() const override;
    static constexpr int ScrollBarSize() { return 16; }

    // The cell editor.
    bool EditorMode() const { return editing_; }
    // Its caret and the selected part of its text (from SelStart, SelLength
    // characters); the caret lies at one end of the selection.
    int EditorCaret() const { return caret_; }
    int SelStart() const { return std::min(anchor_, caret_); }
    int SelLength() const { return std::abs(caret_ - anchor_); }
    // Opens the editor on the current cell when it is editable.
    void ShowEditor();
    // Ends the edit, keeping the text.
    void HideEditor();

    TSelectCellEvent OnSelectCell;
    // A click on the title of column `col` (a cell of the first fixed row).
    TTitleClickEvent OnTitleClick;
    TEventRef FindEvent(rtl::StringView name) override;

  protected:
    // The text the editor shows and stores; a grid of stored cells keeps it,
    // a data-aware grid takes it from its data.
    virtual rtl::String GetEditText(int col, int row) const = 0;
    virtual void SetEditText(int col, int row, rtl::StringView text) = 0;
    // Row or column count changed; fixed counts and the current cell are
    // already adjusted.
    virtual void SizeChanged() {}
    // Whether the current cell may move to (col, row): raises OnSelectCell.
    virtual bool CanSelectCell(int col, int row);
    // After the current cell moved (a data-aware grid moves its dataset).
    virtual void CurrentCellChanged(int /*oldCol*/, int /*oldRow*/) {}

    // Moves the current cell to a cell that is not fixed; false when out
    // of range, fixed or refused.
    bool MoveCurrent(int col, int row);
    // Closes the editor without restoring its text, if it is on (col, row).
    void EndEditOn(int col, int row);

    void KeyDownDefault(uint16_t& key, TShiftState shift) override;
    void KeyPressDefault(char16_t& key) override;
    // A cell edit by the user: moves there and stores the text; false when
    // the cell is not editable or the move is refused.
    bool UserSetCellText(int col, int row, rtl::StringView text);

    void BoundsChanged() override { ClampScroll(); }
    friend struct InputDispatch;

  private:
    void ClampCurrent();
    void ClampScroll();
    void ScrollInView();
    bool NeedsScrollBar(bool vertical) const;
    int RowsThatFit(int height) const;
    int ColsThatFit(int width) const;
    void SetEditing(bool editing);
    void MoveBy(int dcol, int drow);
    void MoveTab(bool backwards);
    // Editor.
    bool EditorKeyDown(uint16_t key, TShiftState shift);
    void Select(int anchor, int caret);
    void ReplaceSelection(rtl::StringView text);
    void Paste();

    int rowCount_ = 5;
    int colCount_ = 5;
    int fixedRows_ = 1;
    int fixedCols_ = 1;
    int defaultColWidth_ = 64;
    int defaultRowHeight_ = 24;
    std::vector<int> colWidths_;
    TGridOptions options_{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
    int col_ = 1;
    int row_ = 1;

    int topRow_ = 1;
    int leftCol_ = 1;

    bool editing_ = false;
    int anchor_ = 0;
    int caret_ = 0;
    rtl::String textBeforeEdit_;
};

// A grid of text cells.
class RRHH_API TStringGrid : public TCustomGrid {
  public:
    explicit TStringGrid(TComponent* owner);

    // Cells outside the grid read as empty; writing one is an error. Writing
    // the cell being edited ends the edit.
    const rtl::String& Cell(int col, int row) const;
    void SetCell(int col, int row, rtl::StringView text);

  protected:
    rtl::String GetEditText(int col, int row) const override { return Cell(col, row); }
    void SetEditText(int col, int row, rtl::StringView text) override;
    void SizeChanged() override;

  private:
    void StoreCell(int col, int row, rtl::StringView text);
    std::vector<std::vector<rtl::String>> cells_;  // [row][col]
};

}  // namespace vcl
