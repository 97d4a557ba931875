/*
 * Presents a StringGridView to screen readers as a table of cells, using Qt's accessibility
 * interfaces. Once the factory is installed, Qt asks it for the view's interface and gets a
 * GridTable, which enters itself in a map by view and creates cells as they are asked for. Cells
 * store only their column and row and read the grid at each question. The view reports its changes
 * through the Announce functions, which look the table up and do nothing if no one ever asked for
 * it. The table remembers the last announced cell and its text, so it can tell readers what
 * changed.
 */
#include "shell/ui/StringGridAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "platform/vcl/Grids.h"
#include "shell/ui/QtText.h"
#include "shell/ui/StringGridView.h"

namespace shell::ui {

namespace {

class GridTable;

// The tables a screen reader (or a test) asked for, by view.
QHash<const StringGridView*, GridTable*>& Tables() {
    // The map does not own the tables: each adds itself on construction and removes itself on
    // destruction. The view pointers serve as keys and are not dereferenced through it.
    static QHash<const StringGridView*, GridTable*> tables;
    return tables;
}

// One cell, by its place in the grid; a cell of a fixed row is a column
// header. It reads the grid whenever it is asked, so it is never stale;
// cells that left the grid are no longer valid.
class GridCell final : public QAccessibleInterface,
                       public QAccessibleTableCellInterface,
                       public QAccessibleTextInterface {
  public:
    // Stores a place without checking it; GridTable::Cell does the range check before it creates a
    // cell.
    GridCell(StringGridView* view, int col, int row) : view_(view), col_(col), row_(row) {}

    int Col() const { return col_; }
    int Row() const { return row_; }
    bool Header() const { return Grid() != nullptr && row_ < Grid()->FixedRows(); }
    bool Current() const {
        const vcl::TStringGrid* grid = Grid();
        return grid != nullptr && col_ == grid->Col() && row_ == grid->Row();
    }
    // Current() is false without a grid, so the right-hand side is evaluated only when there is
    // one.
    bool Editing() const { return Current() && Grid()->EditorMode(); }
    QString Text() const { return Grid() != nullptr ? ToQString(Grid()->Cell(col_, row_)) : ""; }

    // QAccessibleInterface.
    bool isValid() const override {
        // The place is checked again at each call, because the grid may have shrunk since the cell
        // was created. A cell in row 5 is invalid once only 5 rows are left.
        const vcl::TStringGrid* grid = Grid();
        return grid != nullptr && col_ < grid->ColCount() && row_ < grid->RowCount();
    }
    // A cell has no QObject behind it. That is why it must be registered with Qt to get an id, and
    // why it names its window itself.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return view_ != nullptr ? view_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // The parent is whatever interface Qt holds for the view, which is the GridTable made by the
    // factory.
    QAccessibleInterface* parent() const override {
        return view_ != nullptr ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    // The cell's content serves as its name; the other kinds of text are empty. This is why
    // CellChanged reports a change of name.
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? Text() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (view_ == nullptr) {
            return {};
        }
        // The view gives the rectangle in viewport coordinates and readers expect screen
        // coordinates. A null rectangle stays null; state() reports such a cell as invisible.
        const QRect cell = view_->CellRect(col_, row_);
        return cell.isNull() ? QRect()
                             : QRect(view_->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override {
        return Header() ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        const vcl::TStringGrid* grid = Grid();
        if (grid == nullptr) {
            state.invalid = true;
            return state;
        }
        // Cells in a fixed column have the role of ordinary cells but can be neither focused nor
        // selected, just like those in a fixed row.
        const bool fixed = row_ < grid->FixedRows() || col_ < grid->FixedCols();
        state.disabled = !view_->isEnabled();
        state.focusable = !fixed;
        state.selectable = !fixed;
        state.selected = Current();
        state.focused = Current() && view_->hasFocus();
        state.editable = grid->CanEditCell(col_, row_);
        state.readOnly = !state.editable;
        if (view_->CellRect(col_, row_).isNull()) {
            state.invisible = true;
            state.offscreen = true;
        }
        return state;
    }
    // Each pointer is cast to the exact interface before it becomes void*, since the base classes
    // lie at different addresses within the object. Header cells do not offer the table-cell
    // interface, but they do offer their text.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableCellInterface && !Header()) {
            return static_cast<QAccessibleTableCellInterface*>(this);
        }
        if (t == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return nullptr;
    }

    // QAccessibleTableCellInterface.
    bool isSelected() const override { return Current(); }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    int columnIndex() const override { return col_; }
    // Counts from the first row below the fixed ones: with 1 fixed row, grid row 3 is index 2.
    // cellAt applies the opposite shift.
    int rowIndex() const override { return Grid() != nullptr ? row_ - Grid()->FixedRows() : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // QAccessibleTextInterface: the cell's text; the editor's caret and
    // selection while it is edited. Moving them belongs to the keys.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // A count of 1 means the cell is being edited, so the grid exists here. In any other case
        // both offsets stay 0.
        if (selectionIndex == 0 && selectionCount() == 1) {
            *startOffset = Grid()->SelStart();
            *endOffset = Grid()->SelStart() + Grid()->SelLength();
        }
    }
    int selectionCount() const override { return Editing() && Grid()->SelLength() > 0 ? 1 : 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return Editing() ? Grid()->EditorCaret() : 0; }
    void setCursorPosition(int) override {}
    // A negative end means the end of the text, and the end is never taken before the start. For
    // "abc", (1, -1) gives "bc" and (2, 1) gives an empty string.
    QString text(int startOffset, int endOffset) const override {
        const QString all = Text();
        const int start = std::clamp(startOffset, 0, static_cast<int>(all.size()));
        const int end = endOffset < 0 ? static_cast<int>(all.size())
                                      : std::clamp(endOffset, start, static_cast<int>(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(Text().size()); }
    // The left edge is the width of the text before the character, measured in the view's font. An
    // offset equal to the length has no character and gives an empty rectangle.
    QRect characterRect(int offset) const override {
        const QRect cell = rect();
        if (cell.isNull() || offset < 0 || offset >= characterCount()) {
            return {};
        }
        const QFontMetrics metrics = view_->fontMetrics();
        const QString all = Text();
        // The text starts two design pixels into the cell (StringGridView).
        const int left = cell.left() + 2 + metrics.horizontalAdvance(all.left(offset));
        return QRect(left, cell.top(), metrics.horizontalAdvance(all.at(offset)), cell.height());
    }
    // Tests the characters from the left with the same rectangles as characterRect, so both agree.
    // A point beside the text gives -1.
    int offsetAtPoint(const QPoint& point) const override {
        for (int i = 0; i < characterCount(); ++i) {
            if (characterRect(i).contains(point)) {
                return i;
            }
        }
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = offset;
        *endOffset = offset;
        return {};
    }

  private:
    // Null once the view is gone or while it has no grid, so callers test the result before using
    // it.
    vcl::TStringGrid* Grid() const { return view_ != nullptr ? view_->Grid() : nullptr; }

    // A reader may keep a cell longer than the view lives; QPointer then turns null by itself.
    QPointer<StringGridView> view_;
    int col_;
    int row_;
};

// The grid: children are the data cells row by row, then the header cells,
// so that a child's index is row * columns + column as the readers count.
class GridTable final : public QAccessibleWidget, public QAccessibleTableInterface {
  public:
    // From the insertion on, AnnounceGridChange finds this table. Remember takes the starting
    // state, so the first change is compared with what the grid held when the reader arrived.
    explicit GridTable(StringGridView* view)
        : QAccessibleWidget(view, QAccessible::Table), key_(view), view_(view) {
        Tables().insert(key_, this);
        Remember();
    }
    // Removal goes by key_, because view_ may already be null. The cells are registered with Qt
    // one by one and would outlive the table without Forget.
    ~GridTable() override {
        Tables().remove(key_);
        Forget();
    }

    vcl::TStringGrid* Grid() const { return view_ != nullptr ? view_->Grid() : nullptr; }

    // The cell at a grid place (created on first use); nullptr outside.
    GridCell* Cell(int col, int row) const {
        const vcl::TStringGrid* grid = Grid();
        if (grid == nullptr || col < 0 || row < 0 || col >= grid->ColCount() ||
            row >= grid->RowCount()) {
            return nullptr;
        }
        // Returning the known cell keeps one object per place, so a reader that asks twice gets
        // the same one. The range check comes first, which hides a known cell whose place has left
        // the grid.
        if (GridCell* known = Known(col, row)) {
            return known;
        }
        auto* cell = new GridCell(view_, col, row);
        // From registration on, Qt holds the cell, and only its id is kept here. It has to be
        // deleted by that id, as Forget does.
        cells_.insert(Key(col, row), QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    // The cell at a grid place if a reader was ever given it.
    GridCell* Known(int col, int row) const {
        // The static_cast relies on cells_ holding ids of GridCells only; Cell is the one place
        // that inserts.
        auto it = cells_.constFind(Key(col, row));
        return it != cells_.constEnd()
                   ? static_cast<GridCell*>(QAccessible::accessibleInterface(*it))
                   : nullptr;
    }
    // A grid with nothing below its fixed rows has no current cell, whatever its Col and Row say.
    GridCell* CurrentCell() const {
        const vcl::TStringGrid* grid = Grid();
        return grid != nullptr && grid->RowCount() > grid->FixedRows()
                   ? Cell(grid->Col(), grid->Row())
                   : nullptr;
    }

    // The model changed.
    void Changed(vcl::ChangeKind kind, int col, int row) {
        using vcl::ChangeKind;
        switch (kind) {
            case ChangeKind::Cell:
                CellChanged(col, row);
                break;
            case ChangeKind::CurrentCell:
                CurrentChanged();
                break;
            case ChangeKind::EditorMode:
            case ChangeKind::Selection:
                // The caret and the selection belong to the current cell. Remember takes its text
                // at this moment, so the next CellChanged compares the typed text with what the
                // cell held now.
                if (GridCell* cell = CurrentCell()) {
                    Remember();
                    QAccessibleTextCursorEvent caret(cell, cell->cursorPosition());
                    QAccessible::updateAccessibility(&caret);
                    QAccessibleEvent selection(cell, QAccessible::TextSelectionChanged);
                    QAccessible::updateAccessibility(&selection);
                }
                break;
            case ChangeKind::RowCount:
            case ChangeKind::ColCount:
            case ChangeKind::FixedRows:
            case ChangeKind::FixedCols:
            case ChangeKind::Destroyed: {
                // When the shape changes, a place may turn from data into header or disappear, so
                // all cells are deleted and readers are told to start afresh. No GridCell pointer
                // obtained earlier may be used after this. Remember then reads the new shape.
                Forget();
                Remember();
                QAccessibleTableModelChangeEvent reset(
                    view_.data(), QAccessibleTableModelChangeEvent::ModelReset);
                QAccessible::updateAccessibility(&reset);
                break;
            }
            default:
                break;
        }
    }
    void FocusIn() {
        // Reported only while the view itself has the keyboard, so a cell that changes in an
        // unfocused grid does not draw the reader away from where the user is.
        if (GridCell* cell = CurrentCell(); cell != nullptr && view_->hasFocus()) {
            QAccessibleEvent focus(cell, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    }

    // QAccessibleInterface.
    int childCount() const override {
        // Counts the header cells as well, unlike rowCount, which leaves the fixed rows out.
        const vcl::TStringGrid* grid = Grid();
        return grid != nullptr ? grid->RowCount() * grid->ColCount() : 0;
    }
    QAccessibleInterface* child(int index) const override {
        int col = 0, row = 0;
        return Place(index, col, row) ? Cell(col, row) : nullptr;
    }
    // The inverse of Place. With 3 columns, 4 rows and 1 fixed row there are 9 data cells: column
    // 1, row 2 gives (2 - 1) * 3 + 1 = 4, and the header in column 2 gives 9 + 0 + 2 = 11.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* cell = dynamic_cast<const GridCell*>(child);
        const vcl::TStringGrid* grid = Grid();
        // Refuses interfaces that are not grid cells, cells whose place has left the grid, and
        // cells of another grid.
        if (cell == nullptr || grid == nullptr || !cell->isValid() || cell->parent() != this) {
            return -1;
        }
        const int cols = grid->ColCount();
        const int fixed = grid->FixedRows();
        const int dataCells = (grid->RowCount() - fixed) * cols;
        return cell->Row() >= fixed ? (cell->Row() - fixed) * cols + cell->Col()
                                    : dataCells + cell->Row() * cols + cell->Col();
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (view_ == nullptr) {
            return nullptr;
        }
        int col = 0, row = 0;
        // Readers ask in screen coordinates, while CellAt is given a point within the viewport.
        const QPoint point = view_->viewport()->mapFromGlobal(QPoint(x, y));
        return view_->CellAt(point, col, row) ? Cell(col, row) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        return view_ != nullptr && view_->hasFocus() ? CurrentCell() : nullptr;
    }
    // Adds the table interface and leaves every other request to the widget's base class.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) {
            return static_cast<QAccessibleTableInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    // QAccessibleTableInterface: rows below the fixed ones, every column.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // Row 0 is the first row below the fixed ones. A negative row is refused here, because after
    // adding the fixed rows it could land on a header: with 1 fixed row, -1 would become row 0.
    // Cell checks the column and the upper end.
    QAccessibleInterface* cellAt(int row, int column) const override {
        const vcl::TStringGrid* grid = Grid();
        return grid != nullptr && row >= 0 ? Cell(column, grid->FixedRows() + row) : nullptr;
    }
    // The current cell counts as the selection, in line with GridCell::isSelected. Whole rows and
    // columns are not selectable, so the methods for them answer empty or false.
    int selectedCellCount() const override { return CurrentCell() != nullptr ? 1 : 0; }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        if (GridCell* cell = CurrentCell()) {
            cells.append(cell);
        }
        return cells;
    }
    // Joins the titles of the fixed rows from top to bottom: "A" above "B" reads as "A B". Without
    // fixed rows the description is empty.
    QString columnDescription(int column) const override {
        const vcl::TStringGrid* grid = Grid();
        QStringList titles;
        for (int row = 0; grid != nullptr && row < grid->FixedRows(); ++row) {
            titles << ToQString(grid->Cell(column, row));
        }
        return titles.join(u' ');
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return Grid() != nullptr ? Grid()->ColCount() : 0; }
    int rowCount() const override {
        return Grid() != nullptr ? Grid()->RowCount() - Grid()->FixedRows() : 0;
    }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

  private:
    // The row fills the upper 32 bits and the column the lower ones: column 3, row 2 gives 2 *
    // 2^32 + 3. The column goes through an unsigned 32-bit type so that its sign cannot spread
    // into the row's half.
    static quint64 Key(int col, int row) {
        return (static_cast<quint64>(row) << 32) | static_cast<quint32>(col);
    }
    bool Place(int index, int& col, int& row) const {
        const vcl::TStringGrid* grid = Grid();
        // This also rules out a grid without columns, whose child count is 0, so the division
        // below has a divisor above zero.
        if (grid == nullptr || index < 0 || index >= childCount()) {
            return false;
        }
        const int cols = grid->ColCount();
        const int fixed = grid->FixedRows();
        const int dataCells = (grid->RowCount() - fixed) * cols;
        // The number of data cells is a multiple of the columns, so the remainder gives the column
        // for data and header cells alike. In a grid of 3 columns, 4 rows and 1 fixed row, index 4
        // is column 1, row 2, and index 11 is column 2, row 0.
        col = index % cols;
        row = index < dataCells ? fixed + index / cols : (index - dataCells) / cols;
        return true;
    }

    // What the readers were last told of the current cell.
    void Remember() {
        // CellChanged and CurrentChanged compare against these two values and not against the
        // grid, which has already moved on when they are called. Without a grid the place is (-1,
        // -1), for which Cell returns nullptr.
        const vcl::TStringGrid* grid = Grid();
        current_ = grid != nullptr ? QPoint(grid->Col(), grid->Row()) : QPoint(-1, -1);
        currentText_ = grid != nullptr ? ToQString(grid->Cell(grid->Col(), grid->Row())) : "";
    }
    void Forget() {
        // Deleting by id also destroys the GridCell, so pointers handed out before are dead
        // afterwards.
        for (QAccessible::Id id : std::as_const(cells_)) {
            QAccessible::deleteAccessibleInterface(id);
        }
        cells_.clear();
    }

    // A cell no reader was given needs no news of it (a rebuilt grid
    // writes every cell); the current one is where the reader is.
    void CellChanged(int col, int row) {
        const bool current = QPoint(col, row) == current_;
        // The current cell is created if need be, so typing is reported even when no reader has
        // asked for that cell yet.
        GridCell* cell = current ? Cell(col, row) : Known(col, row);
        if (cell == nullptr) {
            return;
        }
        QAccessibleEvent name(cell, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&name);
        if (current) {
            // Typing into the editor: what went and what came, at the change.
            const QString now = cell->Text();
            const QString& before = currentText_;
            // The change is what remains between the common start and the common end. From "1200"
            // to "1250" the start is 2 and the end 1, so "0" was removed and "5" inserted at
            // offset 2.
            int start = 0;
            while (start < now.size() && start < before.size() && now[start] == before[start]) {
                ++start;
            }
            // The end may not reach back into the start already matched. From "aa" to "aaa" the
            // start is 2 and no old text is left to compare, so one "a" is inserted at offset 2;
            // without this limit the lengths below could turn negative.
            int end = 0;
            while (end < now.size() - start && end < before.size() - start &&
                   now[now.size() - 1 - end] == before[before.size() - 1 - end]) {
                ++end;
            }
            QAccessibleTextUpdateEvent text(cell, start,
                                            before.mid(start, before.size() - start - end),
                                            now.mid(start, now.size() - start - end));
            QAccessible::updateAccessibility(&text);
            // Must come last: before is a reference to currentText_, and the event above is built
            // from it.
            currentText_ = now;
        }
    }

    void CurrentChanged() {
        // A selection event carries the cell's selected state as it now is;
        // the reader's focus leaves the old cell with the focus event.
        if (GridCell* old = Cell(current_.x(), current_.y())) {
            QAccessibleEvent left(old, QAccessible::Selection);
            QAccessible::updateAccessibility(&left);
        }
        // Until here current_ still named the cell being left. It moves on now, so that typing in
        // the new cell is compared with that cell's own text.
        Remember();
        if (GridCell* cell = CurrentCell()) {
            QAccessibleEvent selection(cell, QAccessible::Selection);
            QAccessible::updateAccessibility(&selection);
        }
        // The selection is announced in any case, the focus only if the view has it.
        FocusIn();
    }

    const StringGridView* key_;  // the view may be gone before its table
    QPointer<StringGridView> view_;
    // Mutable because Cell is const, as Qt's const queries need it, yet creates cells on first
    // use.
    mutable QHash<quint64, QAccessible::Id> cells_;
    QPoint current_{-1, -1};
    QString currentText_;
};

// Defined below GridTable because it needs the complete class. If the view is gone, the lookup
// finds no table and the list is empty. Several fixed rows give their headers from top to bottom.
QList<QAccessibleInterface*> GridCell::columnHeaderCells() const {
    QList<QAccessibleInterface*> headers;
    GridTable* table = Tables().value(view_.data());
    for (int row = 0; table != nullptr && Grid() != nullptr && row < Grid()->FixedRows(); ++row) {
        headers.append(table->Cell(col_, row));
    }
    return headers;
}

// The other cells of the fixed columns in the row: the unit's code and name
// for its percentage.
QList<QAccessibleInterface*> GridCell::rowHeaderCells() const {
    QList<QAccessibleInterface*> headers;
    GridTable* table = Tables().value(view_.data());
    for (int col = 0; table != nullptr && Grid() != nullptr && col < Grid()->FixedCols(); ++col) {
        // A cell in a fixed column is not its own header, but the other fixed cells of its row
        // are.
        if (col != col_) {
            headers.append(table->Cell(col, row_));
        }
    }
    return headers;
}

// StringGridView has no meta-object of its own: Qt asks by its base's name.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
    // Any other scroll area fails the cast and gets nullptr, which leaves it to Qt's other
    // factories. A returned table belongs to Qt, which deletes it.
    if (className == QLatin1String("QAbstractScrollArea")) {
        if (auto* view = dynamic_cast<StringGridView*>(object)) {
            return new GridTable(view);
        }
    }
    return nullptr;
}

}  // namespace

// The static initialiser runs once, so repeated calls install the factory a single time. It has to
// run before Qt first asks for a grid's interface, or the view is served without this table.
void InstallStringGridAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}

// Without a table this costs one lookup and nothing is sent, so the view can report every change
// whether or not a reader is running.
void AnnounceGridChange(const StringGridView& view, vcl::ChangeKind kind, int col, int row) {
    if (GridTable* table = Tables().value(&view)) {
        table->Changed(kind, col, row);
    }
}

// For the view to call when it gains the keyboard focus; FocusIn checks that it really has it and
// then names the current cell.
void AnnounceGridFocus(const StringGridView& view) {
    if (GridTable* table = Tables().value(&view)) {
        table->FocusIn();
    }
}

}  // namespace shell::ui
