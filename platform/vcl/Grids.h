// Grids: the geometry, options, current cell, keyboard navigation and cell
// editor shared by grids (TCustomGrid), and the grid of text cells
// (TStringGrid).
#pragma once

#include <vector>

#include "rtl/Api.h"
#include "vcl/Control.h"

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
// never lies there and the user cannot edit them. A grid always keeps one
// row and one column that are not fixed.
//
// Keys (through the input entry points): arrows move the current cell,
// Home/End go to the first/last column, Tab/Shift+Tab to the next/previous
// cell when goTabs is set; every move ends an edit. F2 opens the editor.
// A character typed into an editable cell (goEditing, not fixed) opens the
// editor with the text selected, so the first character replaces the text
// (Backspace as first key empties it); later characters append and
// Backspace removes the last one. The cell text follows every keystroke.
// Enter ends the edit, Escape ends it and restores the text from before.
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

    // The cell editor.
    bool EditorMode() const { return editing_; }
    // Opens the editor on the current cell when it is editable.
    void ShowEditor();
    // Ends the edit, keeping the text.
    void HideEditor();

    TSelectCellEvent OnSelectCell;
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
    friend struct InputDispatch;

  private:
    void ClampCurrent();
    void SetEditing(bool editing);
    void MoveBy(int dcol, int drow);
    void MoveTab(bool backwards);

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

    bool editing_ = false;
    bool replaceOnType_ = false;  // the editor's text is still selected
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
