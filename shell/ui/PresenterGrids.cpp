/*
 * Builds the Qt views for string grids and database grids and keeps their sizes and current cell
 * in step with the component model. A string grid leaves most of this to StringGridView; a
 * database grid goes through DbGridModel, which translates between the view's rows and columns and
 * the grid's. A move by the user runs from UserMovedCurrent to vcl::SelectCell, and
 * SyncCurrentCell then shows where the grid really is. The syncing_ counter keeps that last step
 * from being taken for another move by the user.
 */
#include "shell/ui/FormPresenter.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "platform/db/DataAwareControls.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/ui/DbGridModel.h"
#include "shell/ui/Glyphs.h"
#include "shell/ui/Keys.h"
#include "shell/ui/QtText.h"

#include "shell/ui/PresenterSupport.h"
#include "shell/ui/StringGridView.h"

namespace shell::ui {

using namespace presenter;
using vcl::ChangeKind;

QWidget* FormPresenter::CreateStringGrid(vcl::TStringGrid* grid, QWidget* parentHost) {
    // The lambda holds this presenter, so the view must not scale anything once the presenter is
    // gone.
    return new StringGridView(
        *grid, [this](int pixels) { return Scaled(pixels); }, parentHost);
}

QWidget* FormPresenter::CreateDbGrid(db::TDBGrid* grid, QWidget* parentHost, Entry& entry) {
    auto* view = new QTableView(parentHost);
    // The view is the model's parent and deletes it, so entry.dbModel is of use just as long as
    // the view exists.
    auto* model = new DbGridModel(*grid, view);
    view->setModel(model);
    entry.dbModel = model;
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab goes on to the next control instead of the next cell.
    view->setTabKeyNavigation(false);
    view->setWordWrap(false);
    // A minimum of 1 lets narrow columns and low rows keep the size the grid asks for; the style's
    // own minimum could enlarge them.
    view->horizontalHeader()->setMinimumSectionSize(1);
    view->verticalHeader()->setMinimumSectionSize(1);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->horizontalHeader()->setHighlightSections(false);
    view->verticalHeader()->setHighlightSections(false);
    // A click on a title goes to the grid's title click (the form sorts);
    // the mark shows the order the grid's columns say.
    view->horizontalHeader()->setSectionsClickable(true);
    view->horizontalHeader()->setSortIndicatorShown(true);
    // No section is marked until ApplyGridGeometry reads the columns' sort marks.
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this, grid](int section) {
                const Entry* e = Find(grid);
                const int col = e != nullptr ? e->dbModel->GridColumn(section) : -1;
                if (col >= 0) {
                    vcl::ClickTitle(grid, col);
                }
                // Looked up again because the title click runs the form's code, which may have
                // changed or removed the grid. The geometry is applied even when no sort took
                // place: Qt moves the sort mark by itself on a click, and this puts back the one
                // the columns say.
                if (const Entry* now = Find(grid)) {
                    ApplyGridGeometry(grid, *now);
                }
            });
    // Rows scrolled into view may need wider columns.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, grid] {
        if (const Entry* e = Find(grid)) {
            ApplyGridGeometry(grid, *e);
        }
    });
    // Connected after setModel, which gives the view a new selection model; a connection made
    // earlier would stay with the old one.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, grid](const QModelIndex& current, const QModelIndex&) {
                if (current.isValid()) {
                    UserMovedCurrent(grid, current.row(), current.column());
                }
            });
    return view;
}

// ---- grids -------------------------------------------------------------------

void FormPresenter::RefreshStringGrid(const Entry& entry) {
    // The cast is unchecked, so the entry must be of kind StringGrid.
    static_cast<StringGridView*>(entry.widget.data())->Refresh();
}

void FormPresenter::ApplyGridGeometry(vcl::TControl* control, const Entry& entry) {
    if (entry.kind == Kind::StringGrid) {
        RefreshStringGrid(entry);
        return;
    }
    auto* dbGrid = static_cast<db::TDBGrid*>(control);
    auto* view = static_cast<QTableView*>(entry.widget.data());
    view->verticalHeader()->setDefaultSectionSize(Scaled(dbGrid->DefaultRowHeight()));
    const DbGridModel* model = entry.dbModel;
    // A column is as wide as the model says, or wider when its title or a
    // value shown needs it; what it grew to stays when the list is read
    // again or scrolls.
    // Only the rows on the screen are read: a long list costs what it shows.
    std::vector<int>& fitted = fittedWidths_[dbGrid];
    // Widths already reached are kept, and columns that are new start at 0. The index is the
    // view's column, not the grid's.
    fitted.resize(static_cast<size_t>(model->columnCount()), 0);
    const QFontMetrics metrics(view->font());
    const QFontMetrics titleMetrics(view->horizontalHeader()->font());
    // At least 1, since the row count below divides by it.
    const int rowHeight = std::max(1, view->verticalHeader()->defaultSectionSize());
    // rowAt gives -1 when there is no row at the top, as in an empty list; reading then starts at
    // 0.
    const int first = std::max(0, view->rowAt(0));
    // An exclusive end, with one row more for a part-shown one at the bottom: from row 30, a
    // viewport of 205 and rows of 20 give 30 + 10 + 1 = 41, or 35 if the list has just 35 rows.
    const int last =
        std::min(model->rowCount(), first + view->viewport()->height() / rowHeight + 1);
    int sorted = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    for (int viewCol = 0; viewCol < model->columnCount(); ++viewCol) {
        const db::TSortMark mark = dbGrid->Columns()[model->GridColumn(viewCol)].SortMark();
        if (mark != db::TSortMark::None) {
            // The view can mark one column; if several carry a mark, the last one wins.
            sorted = viewCol;
            order = mark == db::TSortMark::Descending ? Qt::DescendingOrder : Qt::AscendingOrder;
        }
        int width = titleMetrics.horizontalAdvance(
            model->headerData(viewCol, Qt::Horizontal, Qt::DisplayRole).toString());
        if (mark != db::TSortMark::None) {
            width += Scaled(14);  // room for the mark beside the title
        }
        for (int row = first; row < last; ++row) {
            width = std::max(
                width, metrics.horizontalAdvance(
                           model->data(model->index(row, viewCol), Qt::DisplayRole).toString()));
        }
        int& fit = fitted[static_cast<size_t>(viewCol)];
        // Grows and never shrinks. With a scale of 1, a title 60 wide and a value of 70 give 70 +
        // 12 = 82: a column set to 50 is shown at 82, one set to 100 stays at 100. If the value
        // scrolls away, fit remains 82.
        fit = std::max(fit, width + Scaled(12));
        view->setColumnWidth(
            viewCol, std::max(Scaled(dbGrid->Columns()[model->GridColumn(viewCol)].Width()), fit));
    }
    view->horizontalHeader()->setSortIndicator(sorted, order);
    view->horizontalHeader()->setVisible(dbGrid->TitleRows() > 0);
    view->verticalHeader()->setVisible(dbGrid->Options().Contains(db::dgIndicator));
    view->setSelectionBehavior(dbGrid->Options().Contains(db::dgRowSelect)
                                   ? QAbstractItemView::SelectRows
                                   : QAbstractItemView::SelectItems);
}

void FormPresenter::SyncCurrentCell(vcl::TControl* control, const Entry& entry) {
    auto* grid = AsGrid(control);
    // Held to the end of the function: setCurrentIndex emits currentChanged, and UserMovedCurrent
    // must ignore it while the view is being moved from here.
    Syncing syncing(syncing_);
    if (entry.kind == Kind::StringGrid) {
        RefreshStringGrid(entry);
        return;
    }
    auto* view = static_cast<QTableView*>(entry.widget.data());
    const DbGridModel* model = entry.dbModel;
    const int row = model->ViewRow(grid->Row());
    // A current column that the view doesn't show falls back to the first one, so the row can
    // still be marked. A row without a counterpart in the view clears the current cell instead.
    const int col = std::max(0, model->ViewColumn(grid->Col()));
    if (row < 0 || model->columnCount() == 0) {
        view->selectionModel()->clearCurrentIndex();
        return;
    }
    const QModelIndex index = model->index(row, col);
    view->setCurrentIndex(index);
    view->scrollTo(index);
}

void FormPresenter::UserMovedCurrent(vcl::TControl* control, int viewRow, int viewCol) {
    const Entry* entry = Find(control);
    if (syncing_ > 0 || entry == nullptr) {
        return;
    }
    auto* grid = AsGrid(control);
    int col = viewCol;
    int row = viewRow;
    // A string grid's view already reports the grid's own cells; a database grid's numbers have to
    // be translated first.
    if (entry->kind == Kind::DbGrid) {
        col = entry->dbModel->GridColumn(viewCol);
        row = entry->dbModel->GridRow(viewRow);
    }
    // A cell that is already current isn't selected again. If the user clicks row 5 and the grid
    // stays on row 3, the step below moves the view back to 3. The entry is looked up anew there,
    // since selecting a cell may change what the presenter holds.
    if (col != grid->Col() || row != grid->Row()) {
        vcl::SelectCell(grid, col, row);
    }
    // The model may have refused or moved elsewhere: show where it is.
    if (const Entry* now = Find(control)) {
        SyncCurrentCell(control, *now);
    }
}

}  // namespace shell::ui
