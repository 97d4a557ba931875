// The dataset: rows of a data packet held on the client, a cursor over the
// visible ones, fields that read and write the current record, calculated
// and lookup fields, filtering, searching, editing and a change log.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/AppServer.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Component.h"

namespace db {

class TDataSource;
class FilterExpression;

enum class DataSetState : uint8_t { Inactive, Browse, Edit, Insert, CalcFields };

using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;

// What a dataset tells its data sources.
enum class DataEvent : uint8_t {
    ActiveChanged,   // opened or closed
    StateChanged,    // Browse / Edit / Insert
    DataSetChanged,  // the whole current record (open, move, post, cancel, filter)
    FieldChanged,    // one field's value, by SetValue
};

class RRHH_API TDataSet : public vcl::TComponent {
  public:
    explicit TDataSet(vcl::TComponent* owner);
    ~TDataSet() override;

    // Fields in order: the declared ones, or, when none is declared, default
    // data fields built from the packet at open and freed at close.
    const std::vector<TField*>& Fields() const { return fields_; }
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField* Field(int index) const;                   // EListError when out of range
    TField* FieldByName(rtl::StringView name) const;  // EDatabaseError when absent
    TField* FindField(rtl::StringView name) const;    // case-insensitive

    // Opening fetches the packet; a failure leaves the dataset closed.
    void Open();
    void Close();
    bool Active() const { return state_ != DataSetState::Inactive; }
    void SetActive(bool active);
    DataSetState State() const { return state_; }

    // Navigation over the visible records. Moving posts a pending edit.
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);  // the distance actually moved
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    int RecNo() const;  // 1-based, 0 when closed or empty
    void SetRecNo(int recNo);
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }

    // Filter expression: comparisons (= <> < > <= >=) between fields and
    // number or quoted string literals, is [not] null, and/or/not and
    // parentheses. It is parsed when set: a bad one raises EDatabaseError
    // and the previous filter stays. Changing either on an open dataset
    // re-applies it and moves to the first visible record.
    const rtl::String& Filter() const { return filterText_; }
    void SetFilter(rtl::StringView text);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool filtered);

    // Exact, case-sensitive search over the visible records; keyFields is
    // "a;b" with one value per field. Locate moves to the match.
    bool Locate(rtl::StringView keyFields, const std::vector<rtl::Variant>& values);
    // The match's value of resultField without moving; Null when none (or
    // when the dataset is closed).
    rtl::Variant Lookup(rtl::StringView keyFields, const std::vector<rtl::Variant>& values,
                        rtl::StringView resultField);

    // Editing. Append adds at the end, Insert before the current record.
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    // Makes visible record recNo the current buffer, with its calculated
    // fields computed afresh, runs fn and puts the previous record back;
    // no scroll events, no notifications. fn must not move this dataset.
    template <class F>
    void WithRecord(int recNo, F&& fn) {
        RecordScope scope(*this, recNo);
        fn();
    }

    // Reads the data fields `fields` of every visible record, in order, and
    // hands them to fn, without making any record current: no events, no
    // calculated fields.
    void ScanRecords(const std::vector<const TField*>& fields,
                     const std::function<void(const std::vector<rtl::Variant>&)>& fn) const;

    // While disabled (counted), data sources hear nothing; re-enabling tells
    // them the whole record changed.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord;
    // Runs with state CalcFields each time a record becomes current or is
    // read through WithRecord; values are never kept between reads.
    TDataSetNotifyEvent OnCalcFields;

  protected:
    // Gives the rows to open with. Raises on failure.
    virtual void FetchPacket(DataPacket& packet) = 0;
    // Runs the open's reading and first calculation (open); a dataset may
    // put it inside something of its own.
    virtual void OpenScope(const std::function<void()>& open) { open(); }

    enum class RowStatus : uint8_t { Unchanged, Inserted, Modified };
    // A row once something has been written to it: its values unpacked.
    struct RowChange {
        std::vector<rtl::Variant> values;                     // one per packet column
        std::unique_ptr<std::vector<rtl::Variant>> original;  // as fetched, when Modified
        RowStatus status = RowStatus::Unchanged;
        uint64_t logSeq = 0;  // order of the first change
    };
    // Rows stay packed as fetched (PackedRows) until written.
    struct Row {
        const uint8_t* packed = nullptr;
        std::unique_ptr<RowChange> change;
        RowStatus Status() const { return change ? change->status : RowStatus::Unchanged; }
    };
    struct DeletedRow {
        std::vector<rtl::Variant> values;  // as fetched
        int position = 0;                  // where it stood, to put it back
        uint64_t logSeq = 0;
    };

    // The change log, for the client dataset.
    std::vector<Row>& Rows() { return rows_; }
    // A row's values; `scratch` holds them when the row is still packed.
    const std::vector<rtl::Variant>& ValuesOf(size_t rowIndex,
                                              std::vector<rtl::Variant>& scratch) const;
    std::vector<DeletedRow>& DeletedRows() { return deleted_; }
    int PendingChanges() const { return changeCount_; }
    const std::vector<ColumnInfo>& Columns() const { return columns_; }
    // The packet column a data field reads, while open.
    static int FieldColumn(const TField& field) { return field.column_; }
    // Forgets the change of a row (it now counts as fetched).
    void MergeRow(int rowIndex);
    // Undoes the change of a row: an inserted one is removed, a modified one
    // gets its fetched values back. Returns false when the row is removed.
    bool RevertRow(int rowIndex);
    void MergeDeleted(int deletedIndex);
    void RevertDeleted(int deletedIndex);
    // After log changes: removes merged deleted entries, re-applies the
    // filter, keeps the cursor in range and refreshes the current record.
    void ChangeLogUpdated();
    void CheckBrowseMode();
    void CheckActive() const;
    [[noreturn]] void Fail(rtl::StringView message) const;

  private:
    friend class TField;
    friend class TDataSource;

    class RecordScope {
      public:
        RecordScope(TDataSet& dataSet, int recNo);
        ~RecordScope();
        RecordScope(const RecordScope&) = delete;
        RecordScope& operator=(const RecordScope&) = delete;

      private:
        TDataSet& ds_;
        int savedRow_;
        std::vector<rtl::Variant> savedCalc_;
    };

    // Fields and their binding to the packet.
    void AddField(TField* field);
    void RemoveField(TField* field);
    void BindFields();
    void CreateDefaultFields();
    bool SpareFieldsFit() const;
    void RetireDefaultFields();
    void DeleteSpareFields();
    void ForgetSpareField(TField* field);
    void NormalizeRows();
    void AssignCalcSlots();
    const rtl::Variant& ReadValue(const TField& field) const;
    void WriteValue(TField& field, rtl::Variant&& value);
    // The row's values unpacked for writing.
    std::vector<rtl::Variant>& Writable(size_t rowIndex);
    int LookupRecord(const std::vector<TField*>& keys,
                     const std::vector<rtl::Variant>& probes) const;
    void AddLookupUser(TField* field);
    void RemoveLookupUser(TField* field);

    // Cursor and visible records.
    int VisibleCount() const;
    int RowOfVisible(int visibleIndex) const;
    void ApplyFilter();
    void BindFilter();
    bool RowMatchesFilter(int rowIndex) const;
    void SetCursor(int visibleIndex);
    void InsertRowAt(int rowIndex, int visibleIndex);
    // A new row at rowIndex, current and in Insert state, with its events.
    void StartInsert(int rowIndex, int visibleIndex, bool atEnd);
    void EraseRowAt(int rowIndex);
    void RefreshCurrent();
    void CalculateFields();
    void ComputeLookupField(TField& field);
    int FindRecord(const std::vector<TField*>& keys, const std::vector<rtl::Variant>& values) const;
    std::vector<TField*> ResolveKeyFields(rtl::StringView names, size_t valueCount) const;
    void CloseCursor();
    void SetState(DataSetState state);
    void Fire(const TDataSetNotifyEvent& event) {
        if (event) {
            event(this);
        }
    }

    // Data sources.
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    void Notify(DataEvent event, TField* field = nullptr);

    DataSetState state_ = DataSetState::Inactive;
    std::vector<TField*> fields_;
    bool defaultFields_ = false;
    // The default fields of the last open, out of Fields() while closed.
    std::vector<TField*> spareFields_;
    bool hasCalcFields_ = false;
    std::vector<ColumnInfo> columns_;
    PackedRows storage_;  // the bytes of the packed rows
    std::vector<Row> rows_;
    // The active row unpacked, while it stays packed and active.
    mutable std::vector<rtl::Variant> current_;
    mutable const uint8_t* currentPacked_ = nullptr;
    mutable std::vector<rtl::Variant> scan_;
    // Lookups on many records go through a hash of the key fields, rebuilt
    // when the data or the filter changed (version_).
    struct LookupIndex;
    mutable std::unique_ptr<LookupIndex> lookupIndex_;
    uint64_t version_ = 0;
    std::vector<DeletedRow> deleted_;
    int changeCount_ = 0;
    uint64_t logSeq_ = 0;
    std::vector<rtl::Variant> calcValues_;
    std::vector<rtl::Variant> editOriginal_;  // the record before Edit

    rtl::String filterText_;
    std::unique_ptr<FilterExpression> filter_;
    bool filtered_ = false;
    bool filtering_ = false;    // Filtered with a non-blank expression, while open
    std::vector<int> visible_;  // row indexes, when filtering
    int cursor_ = -1;           // visible index of the current record
    int activeRow_ = -1;        // row the fields read from
    bool eof_ = true;
    bool bof_ = true;

    std::vector<TDataSource*> sources_;
    int notifying_ = 0;
    bool sourcesRemoved_ = false;
    int disableCount_ = 0;
    DataSetState stateAtDisable_ = DataSetState::Inactive;
    std::vector<TField*> lookupUsers_;  // fields whose LookupDataSet is this
};

}  // namespace db
