/*
 * Holds the records of an open dataset in memory, moves a cursor over them and tells the attached
 * data sources what changed. Open fetches a packet, binds the fields to its columns, takes over
 * the packed rows and applies the filter; CloseCursor drops all of that again. The cursor is a
 * position among the rows the filter lets through, and activeRow_ is the matching index into
 * rows_, from which field values are read. A row stays packed until it is first written, and from
 * then on its RowChange holds the values. The cursor moves post a pending edit first, then
 * recalculate and notify.
 */
#include "platform/db/DataSet.h"

#include <algorithm>

#include "platform/db/DataSource.h"
#include "platform/db/Filter.h"
#include "platform/db/FirstFailure.h"
#include "platform/db/detail/DataSetHelpers.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace db {

using detail::IsText;
using detail::kNull;

namespace {

// Counts nested notification loops so that removals during one only clear
// the slot; the list is compacted once the outermost loop ends.
class NotifyDepth {
  public:
    NotifyDepth(int& depth, bool& removed, std::vector<TDataSource*>& list)
        : depth_(depth), removed_(removed), list_(list) {
        ++depth_;
    }
    ~NotifyDepth() {
        // Only the outermost loop may compact: doing it in an inner one would shift the entries
        // under the index of a loop still running.
        if (--depth_ == 0 && removed_) {
            list_.erase(std::remove(list_.begin(), list_.end(), nullptr), list_.end());
            removed_ = false;
        }
    }
    NotifyDepth(const NotifyDepth&) = delete;
    NotifyDepth& operator=(const NotifyDepth&) = delete;

  private:
    int& depth_;
    bool& removed_;
    std::vector<TDataSource*>& list_;
};

}  // namespace

TDataSet::TDataSet(vcl::TComponent* owner) : vcl::TComponent(owner) {}

TDataSet::~TDataSet() {
    // No events while being destroyed: their handlers may belong to an owner
    // that is going away too.
    if (Active()) {
        // Also moves default fields to the spare list, so it must come before DeleteSpareFields.
        CloseCursor();
    }
    DeleteSpareFields();
    for (TDataSource* source : sources_) {
        if (source != nullptr) {
            source->DataSetDestroyed();
        }
    }
    sources_.clear();
    for (TField* field : fields_) {
        // Fields still in the list are detached, not deleted, so that none keeps a pointer to the
        // dataset that is going away. The same holds for the lookup fields of other datasets
        // below.
        field->dataSet_ = nullptr;
    }
    fields_.clear();
    for (TField* field : lookupUsers_) {
        field->lookupDataSet_ = nullptr;
    }
    lookupUsers_.clear();
}

// Never returns. The message starts with the component's name when it has one.
void TDataSet::Fail(rtl::StringView message) const {
    if (Name().empty()) {
        throw rtl::EDatabaseError(rtl::String(message));
    }
    throw rtl::EDatabaseError(Name() + u": " + rtl::String(message));
}

// ---- fields ---------------------------------------------------------------

TField* TDataSet::Field(int index) const {
    if (index < 0 || index >= FieldCount()) {
        throw rtl::EListError(u"Índice de lista fuera de los límites (" + rtl::IntToStr(index) +
                              u")");
    }
    return fields_[static_cast<size_t>(index)];
}

TField* TDataSet::FindField(rtl::StringView name) const {
    // The first match wins, without regard to case.
    for (TField* field : fields_) {
        if (rtl::SameText(field->FieldName(), name)) {
            return field;
        }
    }
    return nullptr;
}

TField* TDataSet::FieldByName(rtl::StringView name) const {
    TField* field = FindField(name);
    if (field == nullptr) {
        Fail(u"No se encontró el campo '" + rtl::String(name) + u"'");
    }
    return field;
}

void TDataSet::AddField(TField* field) {
    fields_.push_back(field);
    field->dataSet_ = this;
}

void TDataSet::RemoveField(TField* field) {
    auto it = std::find(fields_.begin(), fields_.end(), field);
    if (it == fields_.end()) {
        return;
    }
    fields_.erase(it);
    field->dataSet_ = nullptr;
    if (Active() && !field->IsDataField()) {
        // Slots are numbered without gaps, so the remaining calculated fields are renumbered. This
        // also sets their values to null until the next calculation.
        AssignCalcSlots();
    }
}

void TDataSet::AddLookupUser(TField* field) {
    lookupUsers_.push_back(field);
}

void TDataSet::RemoveLookupUser(TField* field) {
    lookupUsers_.erase(std::remove(lookupUsers_.begin(), lookupUsers_.end(), field),
                       lookupUsers_.end());
}

// Compares position by position, so the same columns in another order do not fit. Size counts for
// text only; a field of another type must have size 0.
bool TDataSet::SpareFieldsFit() const {
    if (spareFields_.size() != columns_.size()) {
        return false;
    }
    for (size_t i = 0; i < columns_.size(); ++i) {
        const ColumnInfo& c = columns_[i];
        const TField& f = *spareFields_[i];
        if (f.FieldName() != c.name || f.DataType() != c.type ||
            f.Size() != (IsText(c.type) ? c.size : 0)) {
            return false;
        }
    }
    return true;
}

void TDataSet::CreateDefaultFields() {
    defaultFields_ = true;
    // The same query opened again gets the same fields back.
    if (SpareFieldsFit()) {
        // BindFields comes here only with fields_ empty, so the swap also empties the spare list.
        // The field objects stay the same, and pointers to them remain good across a close and an
        // open.
        fields_.swap(spareFields_);
        for (size_t i = 0; i < fields_.size(); ++i) {
            TField* field = fields_[i];
            field->spareOf_ = nullptr;
            field->dataSet_ = this;
            field->column_ = static_cast<int>(i);
            // Label, required and visible may have been changed during the last open; a reused
            // field starts again like a new one.
            field->displayLabel_.clear();
            field->required_ = false;
            field->visible_ = true;
        }
        return;
    }
    DeleteSpareFields();
    for (size_t i = 0; i < columns_.size(); ++i) {
        const ColumnInfo& c = columns_[i];
        TField* field = CreateField(this, this, c.type, c.name, c.size, FieldKind::Data, u"");
        field->column_ = static_cast<int>(i);
    }
}

void TDataSet::RetireDefaultFields() {
    // The old spares must go first, or the swap would put them into fields_.
    DeleteSpareFields();
    spareFields_.swap(fields_);
    for (TField* field : spareFields_) {
        field->dataSet_ = nullptr;
        field->spareOf_ = this;
    }
    defaultFields_ = false;
}

void TDataSet::DeleteSpareFields() {
    std::vector<TField*> spares;
    // The member list is emptied before anything is deleted, so a call to ForgetSpareField during
    // a deletion cannot disturb the loop.
    spares.swap(spareFields_);
    for (TField* field : spares) {
        field->spareOf_ = nullptr;
        delete field;
    }
}

void TDataSet::ForgetSpareField(TField* field) {
    spareFields_.erase(std::remove(spareFields_.begin(), spareFields_.end(), field),
                       spareFields_.end());
}

void TDataSet::BindFields() {
    // No fields of its own means one default field per column. Otherwise each data field must find
    // its column by name, and a missing one makes the open fail.
    if (fields_.empty()) {
        CreateDefaultFields();
        return;
    }
    DeleteSpareFields();
    const int columnCount = static_cast<int>(columns_.size());
    for (TField* field : fields_) {
        if (!field->IsDataField()) {
            continue;
        }
        // The column of the last open is the usual answer.
        int hint = field->column_;
        if (hint < 0 || hint >= columnCount ||
            !rtl::SameText(columns_[static_cast<size_t>(hint)].name, field->FieldName())) {
            // The columns have changed since the last open, or the field was never bound, so
            // search them all by name.
            hint = -1;
            for (int c = 0; c < columnCount; ++c) {
                if (rtl::SameText(columns_[static_cast<size_t>(c)].name, field->FieldName())) {
                    hint = c;
                    break;
                }
            }
            if (hint < 0) {
                Fail(u"No se encontró el campo '" + field->FieldName() + u"'");
            }
        }
        field->column_ = hint;
    }
}

void TDataSet::NormalizeRows() {
    // Default fields are made from the columns themselves, so type and size already agree.
    if (defaultFields_) {
        return;
    }
    // Only fields whose column differs from them in type, or may hold longer
    // text, need their values brought into shape.
    std::vector<TField*> pending;
    for (TField* field : fields_) {
        if (!field->IsDataField() || field->DataType() == FieldType::Unknown) {
            continue;
        }
        const ColumnInfo& c = columns_[static_cast<size_t>(field->column_)];
        const bool sameType =
            c.type == field->DataType() || (IsText(c.type) && IsText(field->DataType()));
        // A field of size 20 over a column of size 50, or of unknown size (0 or less), may meet
        // text that is too long; over a column of size 10 it cannot.
        const bool mayBeLonger = IsText(field->DataType()) && field->Size() > 0 &&
                                 (c.size <= 0 || c.size > field->Size());
        if (!sameType || mayBeLonger) {
            pending.push_back(field);
        }
    }
    if (pending.empty()) {
        return;
    }
    // Packed again, into storage of their own.
    PackedRows normalized;
    normalized.SetWidth(columns_.size());
    std::vector<rtl::Variant> values;
    for (Row& row : rows_) {
        values = ValuesOf(static_cast<size_t>(&row - rows_.data()), values);
        for (TField* field : pending) {
            field->Normalize(values[static_cast<size_t>(field->column_)]);
        }
        // The row now refers to storage inside normalized, so the move into storage_ below has to
        // keep these references valid.
        row.packed = normalized.Store(values);
    }
    storage_ = std::move(normalized);
    // The cache in ReadValue is recognised by this pointer alone. The old storage is gone, and a
    // new row could sit at the same address and be taken for the cached one.
    currentPacked_ = nullptr;
}

// Returns either the row's changed values or scratch itself, so the result may be overwritten when
// scratch is used again.
const std::vector<rtl::Variant>& TDataSet::ValuesOf(size_t rowIndex,
                                                    std::vector<rtl::Variant>& scratch) const {
    const Row& row = rows_[rowIndex];
    if (row.change) {
        return row.change->values;
    }
    storage_.Unpack(row.packed, scratch);
    return scratch;
}

std::vector<rtl::Variant>& TDataSet::Writable(size_t rowIndex) {
    Row& row = rows_[rowIndex];
    ++version_;
    // The first write unpacks the row into a RowChange; later reads and writes use that copy and
    // the packed form stays as it was.
    if (!row.change) {
        auto change = std::make_unique<RowChange>();
        storage_.Unpack(row.packed, change->values);
        row.change = std::move(change);
    }
    return row.change->values;
}

void TDataSet::AssignCalcSlots() {
    int slots = 0;
    for (TField* field : fields_) {
        // Fields of kind data, calculated, data, lookup get the slots -1, 0, -1, 1, and
        // calcValues_ gets two entries.
        field->calcSlot_ = field->IsDataField() ? -1 : slots++;
    }
    calcValues_.assign(static_cast<size_t>(slots), kNull);
    hasCalcFields_ = slots > 0;
}

const rtl::Variant& TDataSet::ReadValue(const TField& field) const {
    if (activeRow_ < 0 || static_cast<size_t>(activeRow_) >= rows_.size()) {
        return kNull;
    }
    if (field.IsDataField()) {
        const Row& row = rows_[static_cast<size_t>(activeRow_)];
        // One packed row is kept unpacked in current_, so reading many fields of a record unpacks
        // it once. The reference returned may point into it and does not outlast a read from
        // another packed row. Changed rows bypass this cache.
        if (!row.change && row.packed != currentPacked_) {
            storage_.Unpack(row.packed, current_);
            currentPacked_ = row.packed;
        }
        const auto& values = row.change ? row.change->values : current_;
        const int column = field.column_;
        return column >= 0 && static_cast<size_t>(column) < values.size()
                   ? values[static_cast<size_t>(column)]
                   : kNull;
    }
    const int slot = field.calcSlot_;
    return slot >= 0 && static_cast<size_t>(slot) < calcValues_.size()
               ? calcValues_[static_cast<size_t>(slot)]
               : kNull;
}

void TDataSet::WriteValue(TField& field, rtl::Variant&& value) {
    if (field.IsDataField()) {
        if (activeRow_ < 0 || field.column_ < 0) {
            Fail(u"No hay registro actual");
        }
        Writable(static_cast<size_t>(activeRow_))[static_cast<size_t>(field.column_)] =
            std::move(value);
        // Sent after the value is stored, so that a source reading the field in response sees the
        // new one. Calculated values are stored below without a notification.
        Notify(DataEvent::FieldChanged, &field);
        return;
    }
    if (field.calcSlot_ >= 0) {
        calcValues_[static_cast<size_t>(field.calcSlot_)] = std::move(value);
    }
}

// ---- open and close -------------------------------------------------------

void TDataSet::SetActive(bool active) {
    if (active) {
        Open();
    } else {
        Close();
    }
}

void TDataSet::Open() {
    if (Active()) {
        return;
    }
    Fire(BeforeOpen);
    OpenScope([this] {
        DataPacket packet;
        // Outside the try block: when fetching fails, no member has been changed yet and there is
        // nothing to undo.
        FetchPacket(packet);
        try {
            columns_ = std::move(packet.columns);
            BindFields();
            storage_ = std::move(packet.rows);
            storage_.SetWidth(columns_.size());
            rows_.resize(storage_.size());
            for (size_t i = 0; i < rows_.size(); ++i) {
                rows_[i].packed = storage_.Packed(i);
            }
            storage_.ReleaseIndex();
            currentPacked_ = nullptr;
            ++version_;
            // Needs the bound columns and the packed rows, so it follows both, and it precedes the
            // filter so that this sees values in the fields' own types.
            NormalizeRows();
            AssignCalcSlots();
            // Set directly rather than through SetState: sources learn of the opening from
            // ActiveChanged below, once everything is in place.
            state_ = DataSetState::Browse;
            ApplyFilter();
            // An open without visible rows has cursor -1 and is at Bof and Eof together; with rows
            // it stands on the first one and only Bof is set.
            SetCursor(VisibleCount() > 0 ? 0 : -1);
            bof_ = true;
            eof_ = VisibleCount() == 0;
            CalculateFields();
        } catch (...) {
            // A failure at any step leaves the dataset fully closed, so that Open can be tried
            // again.
            CloseCursor();
            throw;
        }
    });
    Notify(DataEvent::ActiveChanged);
    Notify(DataEvent::DataSetChanged);
    Fire(AfterOpen);
    Fire(AfterScroll);
}

void TDataSet::Close() {
    if (!Active()) {
        return;
    }
    // A pending edit is not posted here; a caller that wants to keep it must post before closing.
    Fire(BeforeClose);
    CloseCursor();
    Notify(DataEvent::ActiveChanged);
    Fire(AfterClose);
}

// Fires no events and notifies nobody, which lets the destructor and a failed Open use it as well
// as Close.
void TDataSet::CloseCursor() {
    state_ = DataSetState::Inactive;
    rows_.clear();
    storage_.clear();
    currentPacked_ = nullptr;
    current_.clear();
    lookupIndex_.reset();
    ++version_;
    deleted_.clear();
    changeCount_ = 0;
    visible_.clear();
    filtering_ = false;
    cursor_ = -1;
    activeRow_ = -1;
    eof_ = bof_ = true;
    editOriginal_.clear();
    // Leaves fields_ empty, which is how the next open knows that it has to supply default fields
    // again.
    if (defaultFields_) {
        RetireDefaultFields();
    }
    columns_.clear();
}

void TDataSet::CheckActive() const {
    if (!Active()) {
        Fail(u"No se puede realizar esta operación con el conjunto de datos cerrado");
    }
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        // If Post raises, the move that called this stops before the cursor changes.
        Post();
    }
}

void TDataSet::SetState(DataSetState state) {
    if (state != state_) {
        state_ = state;
        Notify(DataEvent::StateChanged);
    }
}

// ---- cursor ---------------------------------------------------------------

int TDataSet::VisibleCount() const {
    return static_cast<int>(filtering_ ? visible_.size() : rows_.size());
}

int TDataSet::RowOfVisible(int visibleIndex) const {
    if (visibleIndex < 0) {
        return -1;
    }
    // With visible_ holding 2, 5, 7, position 1 is row 5. Without a filter, position and row are
    // the same.
    return filtering_ ? visible_[static_cast<size_t>(visibleIndex)] : visibleIndex;
}

void TDataSet::SetCursor(int visibleIndex) {
    cursor_ = visibleIndex;
    activeRow_ = RowOfVisible(visibleIndex);
}

void TDataSet::RefreshCurrent() {
    activeRow_ = RowOfVisible(cursor_);
    // The cursor has moved even when a calculation fails: the controls
    // show the record it stands on (its calculated fields empty), then the
    // first failure is reported.
    FirstFailure failure;
    failure.Run([&] { CalculateFields(); });
    failure.Run([&] { Notify(DataEvent::DataSetChanged); });
    failure.Rethrow();
}

int TDataSet::RecNo() const {
    // Counts from 1 among the visible records; 0 means closed or no current record.
    return Active() && cursor_ >= 0 ? cursor_ + 1 : 0;
}

int TDataSet::RecordCount() const {
    return Active() ? VisibleCount() : 0;
}

void TDataSet::First() {
    CheckBrowseMode();
    Fire(BeforeScroll);
    SetCursor(VisibleCount() > 0 ? 0 : -1);
    bof_ = true;
    eof_ = VisibleCount() == 0;
    RefreshCurrent();
    Fire(AfterScroll);
}

void TDataSet::Last() {
    CheckBrowseMode();
    Fire(BeforeScroll);
    // An empty dataset gives -1 here, the value for no record.
    SetCursor(VisibleCount() - 1);
    eof_ = true;
    bof_ = VisibleCount() == 0;
    RefreshCurrent();
    Fire(AfterScroll);
}

int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    Fire(BeforeScroll);
    if ((distance > 0 && eof_) || (distance < 0 && bof_) || distance == 0) {
        return 0;
    }
    const int count = VisibleCount();
    const int from = cursor_;
    // With 10 records and the cursor at 8, a distance of 5 aims at 13, stops at 9, sets Eof and
    // returns 1. Stepping forward from 9 sets Eof too, but the record stays the same, so no
    // DataSetChanged goes out and 0 is returned.
    int to = from + distance;
    eof_ = bof_ = false;
    if (to >= count) {
        to = count - 1;
        eof_ = true;
    }
    // Not an else branch: with no records the block above has just made the target -1, and this
    // one then sets both flags.
    if (to < 0) {
        to = count > 0 ? 0 : -1;
        bof_ = true;
        eof_ = count == 0;
    }
    if (to != from) {
        SetCursor(to);
        RefreshCurrent();
    }
    Fire(AfterScroll);
    return to - from;
}

void TDataSet::SetRecNo(int recNo) {
    CheckBrowseMode();
    const int count = VisibleCount();
    if (count == 0) {
        return;
    }
    // Out-of-range numbers go to the nearest record: with 10 records, 15 becomes position 9 and 0
    // becomes position 0.
    const int target = std::clamp(recNo, 1, count) - 1;
    if (target == cursor_) {
        return;
    }
    Fire(BeforeScroll);
    SetCursor(target);
    // Going to a record by number clears both flags, even on the first or last record; Bof and Eof
    // are set by First, Last, Open or a MoveBy that runs into an end.
    bof_ = eof_ = false;
    RefreshCurrent();
    Fire(AfterScroll);
}

// ---- data sources ---------------------------------------------------------

void TDataSet::AddDataSource(TDataSource* source) {
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) {
        sources_.push_back(source);
    }
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    auto it = std::find(sources_.begin(), sources_.end(), source);
    if (it == sources_.end()) {
        return;
    }
    if (notifying_ > 0) {
        *it = nullptr;
        // Tells NotifyDepth to remove the empty slot when the outermost loop ends.
        sourcesRemoved_ = true;
    } else {
        sources_.erase(it);
    }
}

void TDataSet::Notify(DataEvent event, TField* field) {
    // Events are dropped while controls are disabled, not queued; EnableControls sends a summary
    // instead.
    if (disableCount_ > 0 || sources_.empty()) {
        return;
    }
    NotifyDepth depth(notifying_, sourcesRemoved_, sources_);
    FirstFailure failure;
    // Uses an index and reads the size each time, because a source may attach another one during
    // the loop and make the vector reallocate. Every source gets the event even when an earlier
    // one raises; the first error is rethrown at the end.
    for (size_t i = 0; i < sources_.size(); ++i) {
        if (TDataSource* source = sources_[i]) {
            failure.Run([&] { source->DataEvent(event, field); });
        }
    }
    failure.Rethrow();
}

void TDataSet::DisableControls() {
    // Only the outermost call records the state; nested ones just count.
    if (disableCount_++ == 0) {
        stateAtDisable_ = state_;
    }
}

void TDataSet::EnableControls() {
    // A call without a matching DisableControls does nothing, and inner calls only count down.
    if (disableCount_ == 0 || --disableCount_ > 0) {
        return;
    }
    // Compares the state before and after, not the steps between: closed and opened again within
    // the pair counts as still active, so the sources get DataSetChanged and no ActiveChanged.
    const bool wasActive = stateAtDisable_ != DataSetState::Inactive;
    if (wasActive != Active()) {
        Notify(DataEvent::ActiveChanged);
    } else if (stateAtDisable_ != state_) {
        Notify(DataEvent::StateChanged);
    }
    if (Active()) {
        Notify(DataEvent::DataSetChanged);
    }
}

}  // namespace db
