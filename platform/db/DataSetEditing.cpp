// Editing a dataset's rows and keeping its change log.
#include <algorithm>

#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/detail/DataSetHelpers.h"
#include "platform/rtl/Exceptions.h"

namespace db {

using detail::kNull;

// ---- editing --------------------------------------------------------------

void TDataSet::InsertRowAt(int rowIndex, int visibleIndex) {
    // The new row starts unpacked, with null in each packet column and status Unchanged. It enters
    // the change count when Post marks it Inserted, so cancelling an insert has no counter to
    // undo.
    Row row;
    row.change = std::make_unique<RowChange>();
    row.change->values.assign(columns_.size(), kNull);
    rows_.insert(rows_.begin() + rowIndex, std::move(row));
    ++version_;
    // visible_ holds row indexes, so those at or past the insertion point move up before the new
    // one goes in. With visible_ {0, 2, 5}, rowIndex 2 and visibleIndex 1, the shift gives {0, 3,
    // 6} and the insertion {0, 2, 3, 6}.
    if (filtering_) {
        for (int& r : visible_) {
            if (r >= rowIndex) {
                ++r;
            }
        }
        visible_.insert(visible_.begin() + visibleIndex, rowIndex);
    }
}

void TDataSet::EraseRowAt(int rowIndex) {
    rows_.erase(rows_.begin() + rowIndex);
    ++version_;
    // The row leaves the list before the later indexes move down: erasing row 2 from {0, 2, 3, 6}
    // gives {0, 3, 6}, then {0, 2, 5}.
    if (filtering_) {
        visible_.erase(std::remove(visible_.begin(), visible_.end(), rowIndex), visible_.end());
        for (int& r : visible_) {
            if (r > rowIndex) {
                --r;
            }
        }
    }
}

void TDataSet::Append() {
    CheckBrowseMode();
    Fire(BeforeInsert);
    StartInsert(static_cast<int>(rows_.size()), VisibleCount(), /*atEnd=*/true);
}

void TDataSet::Insert() {
    CheckBrowseMode();
    if (VisibleCount() == 0) {
        Append();
        return;
    }
    Fire(BeforeInsert);
    // The new row takes the current record's index and pushes that record one place on.
    StartInsert(activeRow_, cursor_, /*atEnd=*/false);
}

void TDataSet::StartInsert(int rowIndex, int visibleIndex, bool atEnd) {
    InsertRowAt(rowIndex, visibleIndex);
    SetCursor(visibleIndex);
    bof_ = false;
    eof_ = atEnd;
    editOriginal_.clear();
    SetState(DataSetState::Insert);
    // If the handler raises, Cancel withdraws the half-made row before the exception goes on.
    // Cancel does nothing outside Edit and Insert, so the state has to be set before the event
    // runs.
    try {
        Fire(OnNewRecord);
    } catch (...) {
        Cancel();
        throw;
    }
    RefreshCurrent();
    Fire(AfterInsert);
}

void TDataSet::Edit() {
    CheckActive();
    // A repeated Edit must stop here: taking editOriginal_ again would replace the values Cancel
    // restores with half-edited ones.
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        return;
    }
    if (VisibleCount() == 0) {
        Insert();
        return;
    }
    Fire(BeforeEdit);
    editOriginal_ = ValuesOf(static_cast<size_t>(activeRow_), scan_);
    SetState(DataSetState::Edit);
    Fire(AfterEdit);
}

void TDataSet::Post() {
    CheckActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) {
        Fail(u"El conjunto de datos no está en modo de edición o inserción");
    }
    Fire(BeforePost);
    // Checked before the change is logged or the state leaves Edit or Insert, so a missing value
    // keeps the record open for correction.
    for (TField* field : fields_) {
        if (field->IsDataField() && field->Required() && field->IsNull()) {
            Fail(u"El campo '" + field->FieldName() + u"' debe tener un valor");
        }
    }
    // A row that was edited but not written to can still be packed; Writable gives it the
    // RowChange that the next line dereferences.
    const std::vector<rtl::Variant>& values = Writable(static_cast<size_t>(activeRow_));
    RowChange& row = *rows_[static_cast<size_t>(activeRow_)].change;
    if (state_ == DataSetState::Insert) {
        row.status = RowStatus::Inserted;
        row.logSeq = ++logSeq_;
        ++changeCount_;
    } else if (values != editOriginal_ && row.status == RowStatus::Unchanged) {
        // editOriginal_ stands for the fetched values just while the status is Unchanged. A later
        // edit of a Modified or Inserted row therefore keeps its first original, status and
        // sequence number and is not counted again. Posting without a difference logs nothing.
        row.original = std::make_unique<std::vector<rtl::Variant>>(std::move(editOriginal_));
        row.status = RowStatus::Modified;
        row.logSeq = ++logSeq_;
        ++changeCount_;
    }
    editOriginal_.clear();
    SetState(DataSetState::Browse);
    if (!RowMatchesFilter(activeRow_)) {
        visible_.erase(visible_.begin() + cursor_);
        if (cursor_ >= VisibleCount()) {
            SetCursor(VisibleCount() - 1);
        }
    }
    if (VisibleCount() == 0) {
        bof_ = eof_ = true;
    }
    RefreshCurrent();
    Fire(AfterPost);
}

void TDataSet::Cancel() {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) {
        return;
    }
    Fire(BeforeCancel);
    if (state_ == DataSetState::Insert) {
        EraseRowAt(activeRow_);
        // Cancelling an append after 3 records has cursor_ 3, so min(3, 2) selects the last one;
        // with no other record, min(0, -1) leaves no current record.
        SetCursor(std::min(cursor_, VisibleCount() - 1));
    } else {
        Writable(static_cast<size_t>(activeRow_)) = std::move(editOriginal_);
    }
    editOriginal_.clear();
    if (VisibleCount() == 0) {
        bof_ = eof_ = true;
    }
    SetState(DataSetState::Browse);
    RefreshCurrent();
    Fire(AfterCancel);
}

void TDataSet::Delete() {
    CheckActive();
    if (state_ == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (VisibleCount() == 0) {
        Fail(u"No se puede realizar esta operación con el conjunto de datos vacío");
    }
    Fire(BeforeDelete);
    Fire(BeforeScroll);
    // A pending edit is undone first, so the log receives the values from before it.
    if (state_ == DataSetState::Edit) {
        Writable(static_cast<size_t>(activeRow_)) = std::move(editOriginal_);
        editOriginal_.clear();
    }
    Writable(static_cast<size_t>(activeRow_));
    RowChange& row = *rows_[static_cast<size_t>(activeRow_)].change;
    // An Inserted row simply drops out of the log. A Modified row's entry turns into a deletion
    // with its fetched values and old sequence number, so the count stays the same. An Unchanged
    // row gets a new entry and raises the count.
    switch (row.status) {
        case RowStatus::Inserted:
            --changeCount_;
            break;
        case RowStatus::Modified:
            deleted_.push_back(DeletedRow{std::move(*row.original), activeRow_, row.logSeq});
            break;
        case RowStatus::Unchanged:
            deleted_.push_back(DeletedRow{std::move(row.values), activeRow_, ++logSeq_});
            ++changeCount_;
            break;
    }
    EraseRowAt(activeRow_);
    SetState(DataSetState::Browse);
    SetCursor(std::min(cursor_, VisibleCount() - 1));
    if (VisibleCount() == 0) {
        bof_ = eof_ = true;
    }
    RefreshCurrent();
    Fire(AfterDelete);
    Fire(AfterScroll);
}

// ---- change log -----------------------------------------------------------

void TDataSet::MergeRow(int rowIndex) {
    Row& row = rows_[static_cast<size_t>(rowIndex)];
    if (row.Status() != RowStatus::Unchanged) {
        // The current values stay and become the new baseline: the next changed edit saves them as
        // the original.
        row.change->status = RowStatus::Unchanged;
        row.change->original.reset();
        --changeCount_;
    }
}

// After a false result the following row has moved into rowIndex, so a caller walking upwards must
// look at the same index again.
bool TDataSet::RevertRow(int rowIndex) {
    Row& slot = rows_[static_cast<size_t>(rowIndex)];
    if (slot.Status() == RowStatus::Unchanged) {
        return true;
    }
    ++version_;
    RowChange& row = *slot.change;
    switch (row.status) {
        case RowStatus::Unchanged:
            return true;
        case RowStatus::Inserted:
            --changeCount_;
            // slot and row refer to the element erased here, so neither may be used afterwards.
            EraseRowAt(rowIndex);
            return false;
        case RowStatus::Modified:
            row.values = std::move(*row.original);
            row.original.reset();
            row.status = RowStatus::Unchanged;
            --changeCount_;
            return true;
    }
    return true;
}

void TDataSet::MergeDeleted(int deletedIndex) {
    deleted_.erase(deleted_.begin() + deletedIndex);
    --changeCount_;
}

// Positions date from the moment of deletion, so undo the latest deletion first. From A B C,
// deleting A and then B stores position 0 twice: restoring B and then A gives A B C, the other
// order B A C. visible_ is not updated here; ChangeLogUpdated rebuilds it.
void TDataSet::RevertDeleted(int deletedIndex) {
    DeletedRow& gone = deleted_[static_cast<size_t>(deletedIndex)];
    const int at = std::min(gone.position, static_cast<int>(rows_.size()));
    Row row;
    row.change = std::make_unique<RowChange>();
    row.change->values = std::move(gone.values);
    rows_.insert(rows_.begin() + at, std::move(row));
    ++version_;
    deleted_.erase(deleted_.begin() + deletedIndex);
    --changeCount_;
}

void TDataSet::ChangeLogUpdated() {
    if (!Active()) {
        return;
    }
    ApplyFilter();
    const int count = VisibleCount();
    // The visible position is kept rather than the row, so another record may become current. A
    // cursor of -1 from an empty set becomes 0 once there are records.
    SetCursor(count == 0 ? -1 : std::clamp(cursor_, 0, count - 1));
    if (count == 0) {
        bof_ = eof_ = true;
    }
    RefreshCurrent();
}

}  // namespace db
