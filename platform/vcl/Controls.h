// Controls of the component model: properties and events, no toolkit.
#pragma once

#include <vector>

#include "vcl/Component.h"

namespace vcl {

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner) : TComponent(owner) {}

    TControl* Parent() const { return parent_; }
    void SetParent(TControl* parent) { parent_ = parent; }
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetBounds(int left, int top, int width, int height);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    const rtl::String& Caption() const { return caption_; }
    void SetCaption(rtl::StringView caption) { caption_ = rtl::String(caption); }

private:
    TControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool enabled_ = true;
    bool visible_ = true;
    rtl::String caption_;
};

class TPanel : public TControl {
public:
    using TControl::TControl;
};

// A grid of text cells. Rows and columns below the fixed counts are headers
// the user cannot edit.
class TStringGrid : public TControl {
public:
    explicit TStringGrid(TComponent* owner);

    int RowCount() const { return rowCount_; }
    void SetRowCount(int rows);
    int ColCount() const { return colCount_; }
    void SetColCount(int cols);
    int FixedRows() const { return fixedRows_; }
    // A grid keeps at least one row that is not fixed.
    void SetFixedRows(int rows);
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int cols);

    // Cells outside the grid read as empty; writing one is an error.
    const rtl::String& Cell(int col, int row) const;
    void SetCell(int col, int row, rtl::StringView text);

private:
    void Resize();

    int rowCount_ = 5;
    int colCount_ = 5;
    int fixedRows_ = 1;
    int fixedCols_ = 1;
    std::vector<std::vector<rtl::String>> cells_;  // [row][col]
};

}  // namespace vcl
