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
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "db/DBCtrls.h"
#include "shell/ui/DbGridModel.h"
#include "shell/ui/Glyphs.h"
#include "shell/ui/Keys.h"
#include "shell/ui/QtText.h"
#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Grids.h"
#include "vcl/Input.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

#include "shell/ui/PresenterSupport.h"

namespace shell::ui {

using namespace presenter;
using vcl::ChangeKind;

QWidget* FormPresenter::CreateStringGrid(vcl::TStringGrid* grid, QWidget* parentHost) {
    auto* table = new QTableWidget(parentHost);
    // Fixed rows and columns are cells of the model's grid, drawn as headers.
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->horizontalHeader()->setMinimumSectionSize(1);
    table->verticalHeader()->setMinimumSectionSize(1);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The model's editor edits; the view only shows its text.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setTabKeyNavigation(false);
    table->setWordWrap(false);
    connect(table, &QTableWidget::currentCellChanged, this,
            [this, grid](int row, int col, int, int) { UserMovedCurrent(grid, row, col); });
    // A double click opens the model's editor, as F2 does.
    connect(table, &QTableWidget::cellDoubleClicked, this, [this, grid](int row, int col) {
        if (Find(grid) != nullptr && grid->Col() == col && grid->Row() == row) {
            vcl::KeyDown(grid, vcl::VK_F2);
        }
    });
    return table;
}

QWidget* FormPresenter::CreateDbGrid(db::TDBGrid* grid, QWidget* parentHost, Entry& entry) {
    auto* view = new QTableView(parentHost);
    auto* model = new DbGridModel(*grid, view);
    view->setModel(model);
    entry.dbModel = model;
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setTabKeyNavigation(false);
    view->setWordWrap(false);
    view->horizontalHeader()->setMinimumSectionSize(1);
    view->verticalHeader()->setMinimumSectionSize(1);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->horizontalHeader()->setHighlightSections(false);
    view->verticalHeader()->setHighlightSections(false);
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, grid](const QModelIndex& current, const QModelIndex&) {
                if (current.isValid()) {
                    UserMovedCurrent(grid, current.row(), current.column());
                }
            });
    return view;
}

// ---- grids -------------------------------------------------------------------

void FormPresenter::FillStringGrid(vcl::TStringGrid* grid, const Entry& entry) {
    ResizeStringGrid(grid, entry);
    for (int row = 0; row < grid->RowCount(); ++row) {
        for (int col = 0; col < grid->ColCount(); ++col) {
            ApplyStringCell(grid, entry, col, row);
        }
    }
}

void FormPresenter::ResizeStringGrid(vcl::TStringGrid* grid, const Entry& entry) {
    auto* table = static_cast<QTableWidget*>(entry.widget.data());
    Syncing syncing(syncing_);
    // No cell text is read here: the grid tells its new size before its
    // cells are resized, and cells it adds are empty.
    table->setRowCount(grid->RowCount());
    table->setColumnCount(grid->ColCount());
    for (int row = 0; row < grid->RowCount(); ++row) {
        for (int col = 0; col < grid->ColCount(); ++col) {
            QTableWidgetItem* item = table->item(row, col);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                table->setItem(row, col, item);
            }
            ApplyCellLook(grid, item, col, row);
        }
    }
    table->setSelectionBehavior(grid->Options().Contains(vcl::goRowSelect)
                                    ? QAbstractItemView::SelectRows
                                    : QAbstractItemView::SelectItems);
    table->setShowGrid(grid->Options().Contains(vcl::goVertLine) ||
                       grid->Options().Contains(vcl::goHorzLine));
    ApplyGridGeometry(grid, entry);
    SyncCurrentCell(grid, entry);
}

void FormPresenter::ApplyStringCell(vcl::TStringGrid* grid, const Entry& entry, int col, int row) {
    auto* table = static_cast<QTableWidget*>(entry.widget.data());
    QTableWidgetItem* item = table->item(row, col);
    if (item == nullptr) {
        return;
    }
    Syncing syncing(syncing_);
    item->setText(ToQString(grid->Cell(col, row)));
    ApplyCellLook(grid, item, col, row);
}

void FormPresenter::ApplyCellLook(vcl::TStringGrid* grid, QTableWidgetItem* item, int col,
                                  int row) {
    const bool fixed = row < grid->FixedRows() || col < grid->FixedCols();
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (!fixed) {
        flags |= Qt::ItemIsSelectable;
    }
    if (grid->CanEditCell(col, row)) {
        flags |= Qt::ItemIsEditable;
    }
    item->setFlags(flags);
    if (fixed) {
        item->setBackground(ToQColor(vcl::clBtnFace));
    } else {
        item->setData(Qt::BackgroundRole, QVariant());
    }
    // The cell under the model's editor stands out from the selection.
    const bool editing = grid->EditorMode() && col == grid->Col() && row == grid->Row();
    QFont font = item->font();
    font.setUnderline(editing);
    item->setFont(font);
}

void FormPresenter::ApplyGridGeometry(vcl::TControl* control, const Entry& entry) {
    auto* grid = AsGrid(control);
    auto* view = static_cast<QTableView*>(entry.widget.data());
    view->verticalHeader()->setDefaultSectionSize(Scaled(grid->DefaultRowHeight()));
    if (entry.kind == Kind::StringGrid) {
        for (int col = 0; col < grid->ColCount(); ++col) {
            view->setColumnWidth(col, Scaled(grid->ColWidth(col)));
        }
        return;
    }
    auto* dbGrid = static_cast<db::TDBGrid*>(control);
    const DbGridModel* model = entry.dbModel;
    for (int viewCol = 0; viewCol < model->columnCount(); ++viewCol) {
        view->setColumnWidth(viewCol,
                             Scaled(dbGrid->Columns()[model->GridColumn(viewCol)].Width()));
    }
    view->horizontalHeader()->setVisible(dbGrid->TitleRows() > 0);
    view->verticalHeader()->setVisible(dbGrid->Options().Contains(db::dgIndicator));
    view->setSelectionBehavior(dbGrid->Options().Contains(db::dgRowSelect)
                                   ? QAbstractItemView::SelectRows
                                   : QAbstractItemView::SelectItems);
}

void FormPresenter::SyncCurrentCell(vcl::TControl* control, const Entry& entry) {
    auto* grid = AsGrid(control);
    Syncing syncing(syncing_);
    if (entry.kind == Kind::StringGrid) {
        static_cast<QTableWidget*>(entry.widget.data())->setCurrentCell(grid->Row(), grid->Col());
        return;
    }
    auto* view = static_cast<QTableView*>(entry.widget.data());
    const DbGridModel* model = entry.dbModel;
    const int row = model->ViewRow(grid->Row());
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
    if (entry->kind == Kind::DbGrid) {
        col = entry->dbModel->GridColumn(viewCol);
        row = entry->dbModel->GridRow(viewRow);
    }
    if (col != grid->Col() || row != grid->Row()) {
        vcl::SelectCell(grid, col, row);
    }
    // The model may have refused or moved elsewhere: show where it is.
    if (const Entry* now = Find(control)) {
        SyncCurrentCell(control, *now);
    }
}

void FormPresenter::PageGrid(vcl::TControl* control, int direction) {
    const Entry* entry = Find(control);
    auto* grid = AsGrid(control);
    auto* view = static_cast<QTableView*>(entry->widget.data());
    const int rowHeight = std::max(1, view->verticalHeader()->defaultSectionSize());
    const int page = std::max(1, view->viewport()->height() / rowHeight - 1);
    const int row =
        std::clamp(grid->Row() + direction * page, grid->FixedRows(), grid->RowCount() - 1);
    if (row != grid->Row()) {
        vcl::SelectCell(grid, grid->Col(), row);
    }
}

}  // namespace shell::ui
