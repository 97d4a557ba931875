/*
 * Lays out and paints the cells of a grid model and turns clicks, double clicks and scroll bar
 * moves into calls on that model, keeping no copy of its cells. Columns and Rows work out the
 * spans on show afresh at each call; painting, hit testing and cell rectangles share them and so
 * agree. Scroll positions go both ways: SyncScrollBars copies the model's to the bars,
 * scrollContentsBy hands the bars' to the model, and syncing_ keeps the first from setting off the
 * second. Once Detach has cleared grid_, the view paints only an empty background.
 */
#include "shell/ui/StringGridView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <algorithm>

#include "platform/vcl/Graphics.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Input.h"
#include "shell/ui/QtText.h"
#include "shell/ui/StringGridAccessible.h"

namespace shell::ui {

namespace {

// Lies between one cell and the next and is not part of a span's size: a column at 0 that is 64
// wide puts its neighbour at 65.
constexpr int kLine = 1;  // grid lines, in screen pixels
const QColor kLineColor(160, 160, 160);
// The current cell of a grid without the focus: still visible, but plainly
// not where keys go.
const QColor kInactiveCurrent(205, 205, 205);

}  // namespace

// The view keeps only the address of `grid` and does not own it, so Detach has to be called before
// the grid goes away.
StringGridView::StringGridView(vcl::TStringGrid& grid, std::function<int(int)> scaled,
                               QWidget* parent)
    : QAbstractScrollArea(parent), grid_(&grid), scaled_(std::move(scaled)) {
    setFocusPolicy(Qt::StrongFocus);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // paintEvent fills the whole viewport itself, so Qt need not clear it first.
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::ArrowCursor);
    SyncScrollBars();
    InstallStringGridAccessibility();
}

void StringGridView::Detach() {
    // Cleared before the announcement, so that code reached from it already finds Grid() null.
    grid_ = nullptr;
    Announce(vcl::ChangeKind::Destroyed, -1, -1);
    viewport()->update();
}

void StringGridView::Announce(vcl::ChangeKind kind, int col, int row) {
    AnnounceGridChange(*this, kind, col, row);
}

void StringGridView::Refresh() {
    SyncScrollBars();
    viewport()->update();
}

void StringGridView::SyncScrollBars() {
    if (grid_ == nullptr) {
        return;
    }
    // Setting a range or a value can call scrollContentsBy at once. While this count is above zero
    // that call only repaints; otherwise bars that are half set would be written back into the
    // model.
    ++syncing_;
    QScrollBar* v = verticalScrollBar();
    // The bar counts rows, not pixels. With 1 fixed row, 20 rows and 5 visible the range is 1 to
    // 15, and 15 shows rows 15 to 19. When all rows fit, both ends are equal and the bar hides.
    v->setRange(grid_->FixedRows(),
                std::max(grid_->FixedRows(), grid_->RowCount() - grid_->VisibleRowCount()));
    v->setPageStep(grid_->VisibleRowCount());
    // The value follows the range because a scroll bar clamps its value to the range it has at
    // that moment.
    v->setValue(grid_->TopRow());
    QScrollBar* h = horizontalScrollBar();
    int lastLeft = grid_->FixedCols();
    // Walks back from the last column for as long as the present count of visible columns still
    // reaches the end. With 10 columns and 3 visible, 9, 8 and 7 pass and 6 stops the walk (6 + 3
    // < 10), so lastLeft is 7.
    for (int left = grid_->ColCount() - 1; left >= grid_->FixedCols(); --left) {
        if (left + grid_->VisibleColCount() < grid_->ColCount()) {
            break;
        }
        lastLeft = left;
    }
    // The model keeps LeftCol at most where the last column shows whole.
    h->setRange(grid_->FixedCols(),
                std::max(grid_->FixedCols(), std::max(lastLeft, grid_->LeftCol())));
    h->setPageStep(1);
    h->setValue(grid_->LeftCol());
    --syncing_;
}

// Lays out the fixed columns from x = 0 and then those from LeftCol on. With widths 50 and 64, one
// fixed column and LeftCol 3, column 0 starts at 0, column 3 at 51 and column 4 at 116. Callers
// check grid_ first, here and in Rows.
std::vector<StringGridView::Span> StringGridView::Columns() const {
    std::vector<Span> out;
    int x = 0;
    const int width = viewport()->width();
    auto add = [&](int col) {
        const int w = scaled_(grid_->ColWidth(col));
        out.push_back({col, x, w});
        x += w + kLine;
    };
    for (int c = 0; c < grid_->FixedCols(); ++c) {
        add(c);
    }
    // Tests where the column starts, not where it ends, so the last one may be cut off by the
    // viewport's edge.
    for (int c = grid_->LeftCol(); c < grid_->ColCount() && x < width; ++c) {
        add(c);
    }
    return out;
}

std::vector<StringGridView::Span> StringGridView::Rows() const {
    std::vector<Span> out;
    int y = 0;
    const int height = viewport()->height();
    // One height serves all rows, fixed ones included.
    const int h = scaled_(grid_->DefaultRowHeight());
    for (int r = 0; r < grid_->FixedRows(); ++r) {
        out.push_back({r, y, h});
        y += h + kLine;
    }
    for (int r = grid_->TopRow(); r < grid_->RowCount() && y < height; ++r) {
        out.push_back({r, y, h});
        y += h + kLine;
    }
    return out;
}

QRect StringGridView::CellRect(int col, int row) const {
    if (grid_ == nullptr) {
        return {};
    }
    QRect rect;
    for (const Span& c : Columns()) {
        if (c.index == col) {
            // setLeft leaves the right edge where it was, so the width must be set after it; the
            // same goes for top and height below.
            rect.setLeft(c.start);
            rect.setWidth(c.size);
        }
    }
    // Still null when the column is not on show. A row that is not found returns a fresh empty
    // rectangle, not this half-filled one.
    if (rect.isNull()) {
        return {};
    }
    for (const Span& r : Rows()) {
        if (r.index == row) {
            rect.setTop(r.start);
            rect.setHeight(r.size);
            return rect;
        }
    }
    return {};
}

// A grid line counts with the cell to its left or above it: a column at 51 that is 64 wide takes x
// from 51 to 115. Fixed cells are found too. On a miss, whichever of `col` and `row` was not found
// is -1; without a grid both stay untouched.
bool StringGridView::CellAt(const QPoint& point, int& col, int& row) const {
    if (grid_ == nullptr) {
        return false;
    }
    col = row = -1;
    for (const Span& c : Columns()) {
        if (point.x() >= c.start && point.x() < c.start + c.size + kLine) {
            col = c.index;
        }
    }
    for (const Span& r : Rows()) {
        if (point.y() >= r.start && point.y() < r.start + r.size + kLine) {
            row = r.index;
        }
    }
    return col >= 0 && row >= 0;
}

int StringGridView::FirstScrolledRow() const {
    return grid_ != nullptr ? grid_->TopRow() : -1;
}

QString StringGridView::ShownText(int col, int row) const {
    // Covers a missing grid as well, since CellRect is then empty.
    if (CellRect(col, row).isNull()) {
        return {};
    }
    return ToQString(grid_->Cell(col, row));
}

QRect StringGridView::CaretRect() const {
    if (grid_ == nullptr || !grid_->EditorMode()) {
        return {};
    }
    const QRect cell = CellRect(grid_->Col(), grid_->Row());
    if (cell.isNull()) {
        return {};
    }
    // The caret stands after the width of the text before it, from the same inset and font that
    // DrawCell uses for the text; a change to one needs the other.
    const QString text = ToQString(grid_->Cell(grid_->Col(), grid_->Row()));
    const int x =
        cell.left() + scaled_(2) + fontMetrics().horizontalAdvance(text.left(grid_->EditorCaret()));
    return QRect(x, cell.top() + 2, 1, cell.height() - 4);
}

StringGridView::CellColors StringGridView::ColorsOf(int col, int row) const {
    CellColors colors{ToQColor(vcl::clWindow), ToQColor(vcl::clWindowText)};
    if (grid_ == nullptr) {
        return colors;
    }
    const bool fixed = col < grid_->FixedCols() || row < grid_->FixedRows();
    const bool current = !fixed && col == grid_->Col() && row == grid_->Row();
    colors.back = ToQColor(fixed ? vcl::clBtnFace : grid_->Color());
    // A cell being edited keeps the grid's plain colours, so that the selection inside it stands
    // out.
    if (current && !grid_->EditorMode()) {
        colors.back = hasFocus() ? ToQColor(vcl::clHighlight) : kInactiveCurrent;
        colors.fore = hasFocus() ? ToQColor(vcl::clHighlightText) : colors.fore;
    }
    return colors;
}

void StringGridView::DrawCell(QPainter& painter, const QRect& rect, int col, int row) {
    const bool fixed = col < grid_->FixedCols() || row < grid_->FixedRows();
    const bool current = !fixed && col == grid_->Col() && row == grid_->Row();
    const bool editing = current && grid_->EditorMode();
    const auto [back, fore] = ColorsOf(col, row);
    painter.fillRect(rect, back);
    if (fixed) {
        // A raised face, as header cells are drawn.
        painter.setPen(Qt::white);
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
    }
    const QString text = ToQString(grid_->Cell(col, row));
    const QRect textRect = rect.adjusted(scaled_(2), 0, -scaled_(2), 0);
    painter.setPen(fore);
    if (!editing) {
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
        if (current && hasFocus()) {
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = rect;
            option.backgroundColor = back;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
        }
        return;
    }
    // The editor: a framed white cell with the selection and the caret.
    painter.setPen(ToQColor(vcl::clHighlight));
    // An outline drawn with a one pixel pen reaches one pixel past the rectangle's width and
    // height; the adjustment keeps it inside the cell.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    const QFontMetrics metrics = fontMetrics();
    const int start = grid_->SelStart();
    const int length = grid_->SelLength();
    const int x0 = textRect.left();
    // Measured from the text before the selection: for "12345" with start 1 and length 2 it begins
    // after "1" and is as wide as "23".
    const int selLeft = x0 + metrics.horizontalAdvance(text.left(start));
    const int selWidth = metrics.horizontalAdvance(text.mid(start, length));
    if (length > 0) {
        painter.fillRect(QRect(selLeft, rect.top() + 2, selWidth, rect.height() - 4),
                         ToQColor(vcl::clHighlight));
    }
    painter.setPen(fore);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
    if (length > 0) {
        // The whole text is drawn again in the highlight colour, clipped to the selection, so the
        // letters fall exactly on those below. Without the restore the clip would also cut the
        // caret and the cells painted later.
        painter.save();
        painter.setClipRect(QRect(selLeft, rect.top(), selWidth, rect.height()));
        painter.setPen(ToQColor(vcl::clHighlightText));
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
        painter.restore();
    }
    if (hasFocus()) {
        painter.fillRect(CaretRect(), fore);
    }
}

void StringGridView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(),
                     ToQColor(grid_ != nullptr ? grid_->Color() : vcl::clWindow));
    if (grid_ == nullptr) {
        return;
    }
    painter.setFont(font());
    const std::vector<Span> cols = Columns();
    const std::vector<Span> rows = Rows();
    for (const Span& r : rows) {
        for (const Span& c : cols) {
            DrawCell(painter, QRect(c.start, r.start, c.size, r.size), c.index, r.index);
        }
    }
    // Grid lines to the right of and below each cell.
    const vcl::TGridOptions options = grid_->Options();
    painter.setPen(kLineColor);
    // The lines end with the last cell shown and do not run on into the empty background.
    const int bottom = rows.empty() ? 0 : rows.back().start + rows.back().size;
    const int right = cols.empty() ? 0 : cols.back().start + cols.back().size;
    for (const Span& c : cols) {
        const bool fixed = c.index < grid_->FixedCols();
        // The options decide only for the scrolled columns; the line beside a fixed column is
        // drawn in any case.
        if (options.Contains(fixed ? vcl::goFixedVertLine : vcl::goVertLine) || fixed) {
            painter.drawLine(c.start + c.size, 0, c.start + c.size, bottom);
        }
    }
    for (const Span& r : rows) {
        const bool fixed = r.index < grid_->FixedRows();
        if (options.Contains(fixed ? vcl::goFixedHorzLine : vcl::goHorzLine) || fixed) {
            painter.drawLine(0, r.start + r.size, right, r.start + r.size);
        }
    }
}

void StringGridView::mousePressEvent(QMouseEvent* event) {
    // Any button takes the focus, even where no cell is hit; only the left one selects.
    setFocus(Qt::MouseFocusReason);
    int col = 0, row = 0;
    if (grid_ != nullptr && event->button() == Qt::LeftButton &&
        CellAt(event->position().toPoint(), col, row)) {
        vcl::SelectCell(grid_, col, row);
    }
}

void StringGridView::mouseDoubleClickEvent(QMouseEvent* event) {
    int col = 0, row = 0;
    // The first press of the double click has already made its selection, so this asks whether the
    // cell under the pointer is the current one before sending F2.
    if (grid_ != nullptr && CellAt(event->position().toPoint(), col, row) && col == grid_->Col() &&
        row == grid_->Row()) {
        vcl::KeyDown(grid_, vcl::VK_F2);
    }
}

void StringGridView::scrollContentsBy(int, int) {
    if (syncing_ == 0 && grid_ != nullptr) {
        // Passes the bars' absolute values, not the pixel deltas, then reads back the position the
        // model settled on.
        vcl::ScrollGrid(grid_, horizontalScrollBar()->value(), verticalScrollBar()->value());
        SyncScrollBars();
    }
    viewport()->update();
}

void StringGridView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    SyncScrollBars();
}

// The repaint is needed because the current cell's colours, the focus frame and the caret depend
// on the focus. The timer is bound to this view, so it does not fire once the view is destroyed.
void StringGridView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
    // After Qt has told the readers the grid took the focus: the cell has it.
    QTimer::singleShot(0, this, [this] { AnnounceGridFocus(*this); });
}

void StringGridView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

}  // namespace shell::ui
