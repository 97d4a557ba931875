/*
 * Keeps a control's bounds and a grid of text cells stored row by row. The row and column counts
 * are the limits for everything else: changing one clamps the matching fixed count and resizes the
 * cells, and cell access is checked against both.
 */
#include "vcl/Controls.h"

#include <algorithm>

#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"

namespace vcl {

void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

TStringGrid::TStringGrid(TComponent* owner) : TControl(owner) { Resize(); }

void TStringGrid::SetRowCount(int rows) {
    // After this call at least one row exists and at least one is not fixed: with 2 fixed rows, a
    // count of 2 leaves 1 fixed.
    rowCount_ = std::max(rows, 1);
    fixedRows_ = std::min(fixedRows_, rowCount_ - 1);
    Resize();
}

void TStringGrid::SetColCount(int cols) {
    colCount_ = std::max(cols, 1);
    fixedCols_ = std::min(fixedCols_, colCount_ - 1);
    Resize();
}

void TStringGrid::SetFixedRows(int rows) {
    if (rows < 0 || rows >= rowCount_) {
        throw rtl::EListError(u"Fixed row count must be less than row count");
    }
    fixedRows_ = rows;
}

void TStringGrid::SetFixedCols(int cols) {
    if (cols < 0 || cols >= colCount_) {
        throw rtl::EListError(u"Fixed column count must be less than column count");
    }
    fixedCols_ = cols;
}

const rtl::String& TStringGrid::Cell(int col, int row) const {
    // Static because the caller gets a reference, which must outlive the call.
    static const rtl::String empty;
    if (row < 0 || row >= rowCount_ || col < 0 || col >= colCount_) {
        return empty;
    }
    return cells_[row][col];
}

void TStringGrid::SetCell(int col, int row, rtl::StringView text) {
    if (row < 0 || row >= rowCount_ || col < 0 || col >= colCount_) {
        throw rtl::EListError(u"Grid index out of range (" + rtl::IntToStr(col) + u", " +
                              rtl::IntToStr(row) + u")");
    }
    cells_[row][col] = rtl::String(text);
}

void TStringGrid::Resize() {
    cells_.resize(rowCount_);
    // Cells that survive the resize keep their text; new ones start empty.
    for (auto& row : cells_) {
        row.resize(colCount_);
    }
}

}  // namespace vcl
