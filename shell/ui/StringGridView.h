// A string grid drawn as the platform draws it: the fixed rows and columns
// in the button face colour stay in place, the other cells scroll by whole
// rows and columns from the model's TopRow and LeftCol, the current cell is
// highlighted (strongly while the grid has the focus), and an open cell
// editor shows its text with the selection and the caret. It only draws the
// model: keys reach the model through the presenter, clicks and scrolling
// through the input entry points.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <functional>
#include <vector>

#include "platform/rtl/Api.h"
#include "platform/vcl/Control.h"

namespace vcl {
class TStringGrid;
}

namespace shell::ui {

class RRHH_API StringGridView : public QAbstractScrollArea {
  public:
    // `scaled` turns design pixels into screen pixels.
    StringGridView(vcl::TStringGrid& grid, std::function<int(int)> scaled, QWidget* parent);

    // The model changed: draw again and follow its scroll position.
    void Refresh();
    // The grid is gone.
    void Detach();
    // The grid shown; nullptr once it is gone.
    vcl::TStringGrid* Grid() const { return grid_; }
    // Tells screen readers what changed in the grid (StringGridAccessible).
    void Announce(vcl::ChangeKind kind, int col, int row);

    // Where a cell is drawn in the viewport; empty when it is not shown.
    QRect CellRect(int col, int row) const;
    // The cell under a viewport point; false when there is none.
    bool CellAt(const QPoint& point, int& col, int& row) const;
    // The first cell row drawn below the fixed rows (the model's TopRow).
    int FirstScrolledRow() const;
    // The text drawn in a cell; empty when the cell is not shown.
    QString ShownText(int col, int row) const;
    // Where the editor's caret is drawn in the viewport (a vertical line);
    // empty while no editor is open.
    QRect CaretRect() const;
    // The colours a cell is drawn in: its background and its text.
    struct CellColors {
        QColor back, fore;
    };
    CellColors ColorsOf(int col, int row) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    struct Span {
        int index, start, size;
    };
    std::vector<Span> Columns() const;
    std::vector<Span> Rows() const;
    void SyncScrollBars();
    void DrawCell(class QPainter& painter, const QRect& rect, int col, int row);

    vcl::TStringGrid* grid_;
    std::function<int(int)> scaled_;
    int syncing_ = 0;
};

}  // namespace shell::ui
