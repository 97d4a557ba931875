#include "shell/ui/DbGridModel.h"

#include <exception>

#include "platform/db/DataAwareControls.h"
#include "shell/ui/QtText.h"

namespace shell::ui {

namespace {

bool IsNumeric(const db::TField* field) {
    if (field == nullptr) {
        return false;
    }
    switch (field->DataType()) {
        case db::FieldType::SmallInt:
        case db::FieldType::Integer:
        case db::FieldType::LargeInt:
        case db::FieldType::Float:
            return true;
        default:
            return false;
    }
}

}  // namespace

DbGridModel::DbGridModel(db::TDBGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(&grid) {
    columns_ = VisibleColumns();
    rows_ = grid.RecordCount();
}

std::vector<int> DbGridModel::VisibleColumns() const {
    std::vector<int> visible;
    if (grid_ == nullptr) {
        return visible;
    }
    const db::TDBGridColumns& columns = grid_->Columns();
    for (int c = 0; c < columns.Count(); ++c) {
        if (columns[c].Visible()) {
            visible.push_back(c);
        }
    }
    return visible;
}

int DbGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int DbGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

int DbGridModel::GridColumn(int viewColumn) const {
    return viewColumn >= 0 && viewColumn < static_cast<int>(columns_.size())
               ? columns_[static_cast<size_t>(viewColumn)]
               : -1;
}

int DbGridModel::ViewColumn(int gridColumn) const {
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i] == gridColumn) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int DbGridModel::GridRow(int viewRow) const {
    return grid_ != nullptr && viewRow >= 0 && viewRow < rows_ ? grid_->TitleRows() + viewRow : -1;
}

int DbGridModel::ViewRow(int gridRow) const {
    if (grid_ == nullptr) {
        return -1;
    }
    const int row = gridRow - grid_->TitleRows();
    return row >= 0 && row < rows_ ? row : -1;
}

QVariant DbGridModel::data(const QModelIndex& index, int role) const {
    if (grid_ == nullptr || !index.isValid()) {
        return QVariant();
    }
    const int col = GridColumn(index.column());
    const int row = GridRow(index.row());
    if (col < 0 || row < 0) {
        return QVariant();
    }
    if (role == Qt::DisplayRole) {
        try {
            return ToQString(grid_->CellText(col, row));
        } catch (const std::exception&) {
            // A calculation that fails for one record must not stop the
            // view from painting the others.
            return QStringLiteral("#¡Error!");
        }
    }
    if (role == Qt::TextAlignmentRole) {
        const bool right = IsNumeric(grid_->Columns()[col].Field());
        return QVariant::fromValue(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft));
    }
    return QVariant();
}

QVariant DbGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (grid_ == nullptr || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) {
        return QVariant();
    }
    if (role == Qt::AccessibleTextRole) {
        // The indicator's mark, as a screen reader says it.
        return orientation == Qt::Vertical && GridRow(section) == grid_->Row()
                   ? QVariant(QStringLiteral("Registro actual"))
                   : QVariant();
    }
    if (orientation == Qt::Horizontal) {
        const int col = GridColumn(section);
        return col >= 0 ? QVariant(ToQString(grid_->Columns()[col].Title())) : QVariant();
    }
    // The indicator margin marks the current record.
    return GridRow(section) == grid_->Row() ? QStringLiteral("▶") : QString();
}

Qt::ItemFlags DbGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void DbGridModel::Refresh() {
    if (grid_ == nullptr) {
        return;
    }
    std::vector<int> columns = VisibleColumns();
    const int rows = grid_->RecordCount();
    if (columns != columns_) {
        beginResetModel();
        columns_ = std::move(columns);
        rows_ = rows;
        endResetModel();
        return;
    }
    if (rows > rows_) {
        beginInsertRows(QModelIndex(), rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows(QModelIndex(), rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
    if (rows_ > 0 && !columns_.empty()) {
        // The view repaints what it shows; nothing is read for the rest.
        emit dataChanged(index(0, 0), index(rows_ - 1, static_cast<int>(columns_.size()) - 1));
    }
    if (!columns_.empty()) {
        emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(columns_.size()) - 1);
    }
    if (rows_ > 0) {
        emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
    }
}

void DbGridModel::Detach() {
    beginResetModel();
    grid_ = nullptr;
    columns_.clear();
    rows_ = 0;
    endResetModel();
}

}  // namespace shell::ui
