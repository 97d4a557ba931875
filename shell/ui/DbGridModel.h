// A Qt table model over a data-aware grid: one view row per record, one
// view column per visible grid column. It asks the grid only for the cells
// the view shows, so a long dataset costs what is on the screen.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "platform/rtl/Api.h"

namespace db {
class TDBGrid;
}

namespace shell::ui {

class RRHH_API DbGridModel : public QAbstractTableModel {
  public:
    DbGridModel(db::TDBGrid& grid, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Between view and grid coordinates; -1 when there is no such place.
    int GridColumn(int viewColumn) const;
    int ViewColumn(int gridColumn) const;
    int GridRow(int viewRow) const;
    int ViewRow(int gridRow) const;

    // The grid's contents changed: columns and record count read again,
    // the shown cells marked for a fresh read.
    void Refresh();
    // The grid is gone: the model shows nothing from now on.
    void Detach();

  private:
    std::vector<int> VisibleColumns() const;

    db::TDBGrid* grid_;
    std::vector<int> columns_;  // grid column of each view column
    int rows_ = 0;
};

}  // namespace shell::ui
