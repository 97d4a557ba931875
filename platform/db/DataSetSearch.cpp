// Filtering, searching and the calculated and lookup fields of a dataset.
#include <algorithm>
#include <unordered_map>

#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Filter.h"
#include "platform/db/detail/DataSetHelpers.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace db {

using detail::IsBlank;
using detail::IsText;
using detail::kNull;
using detail::SplitNames;

// ---- filter ---------------------------------------------------------------

void TDataSet::SetFilter(rtl::StringView text) {
    // Parsing comes before any member changes, so a syntax error leaves the old filter in place.
    // Field names are resolved later, by BindFilter, when the filter is applied.
    std::unique_ptr<FilterExpression> parsed;
    if (!IsBlank(text)) {
        parsed = FilterExpression::Parse(text);
    }
    const bool reapply = Active() && filtered_;
    // A pending edit is settled while the old filter still decides which records are visible.
    if (reapply) {
        CheckBrowseMode();
    }
    rtl::String previousText = std::move(filterText_);
    std::unique_ptr<FilterExpression> previous = std::move(filter_);
    filterText_ = rtl::String(text);
    filter_ = std::move(parsed);
    if (!reapply) {
        return;
    }
    // A failed ApplyFilter has already emptied visible_ and cleared filtering_. Putting the old
    // text and expression back is therefore not enough; the old filter must be run again to
    // rebuild the list.
    try {
        ApplyFilter();
    } catch (...) {
        filterText_ = std::move(previousText);
        filter_ = std::move(previous);
        ApplyFilter();
        throw;
    }
    First();
}

void TDataSet::SetFiltered(bool filtered) {
    if (filtered == filtered_) {
        return;
    }
    if (Active()) {
        CheckBrowseMode();
    }
    filtered_ = filtered;
    if (!Active()) {
        return;
    }
    try {
        ApplyFilter();
    } catch (...) {
        // The early return above ensures the old value was the opposite one, so negating the
        // argument restores it.
        filtered_ = !filtered;
        ApplyFilter();
        throw;
    }
    First();
}

void TDataSet::BindFilter() {
    // Names become packet column indexes, because the expression is evaluated on a row's values
    // and not through fields. A field of that name wins over a column, and a column without a
    // field can still be filtered on. Calculated and lookup fields are refused since they have no
    // column in the row.
    filter_->Bind([this](rtl::StringView name) -> int {
        if (TField* field = FindField(name)) {
            if (!field->IsDataField()) {
                Fail(u"El campo '" + field->FieldName() +
                     u"' no se puede usar en la expresión de filtro " +
                     rtl::QuotedValue(filterText_));
            }
            return field->column_;
        }
        for (size_t c = 0; c < columns_.size(); ++c) {
            if (rtl::SameText(columns_[c].name, name)) {
                return static_cast<int>(c);
            }
        }
        Fail(u"No se encontró el campo '" + rtl::String(name) + u"' de la expresión de filtro " +
             rtl::QuotedValue(filterText_));
    });
}

void TDataSet::ApplyFilter() {
    // filtering_ stays false until visible_ is complete, so an exception from binding or matching
    // cannot leave a partial list in use. The version changes even when no filter applies, because
    // visible positions may now mean other rows.
    filtering_ = false;
    visible_.clear();
    ++version_;
    if (!filtered_ || filter_ == nullptr) {
        return;
    }
    BindFilter();
    // Rows are visited in ascending order, so visible_ keeps the order of rows_.
    for (size_t r = 0; r < rows_.size(); ++r) {
        if (filter_->Matches(ValuesOf(r, scan_))) {
            visible_.push_back(static_cast<int>(r));
        }
    }
    filtering_ = true;
}

bool TDataSet::RowMatchesFilter(int rowIndex) const {
    return !filtering_ || filter_->Matches(ValuesOf(static_cast<size_t>(rowIndex), scan_));
}

// ---- search ---------------------------------------------------------------

std::vector<TField*> TDataSet::ResolveKeyFields(rtl::StringView names, size_t valueCount) const {
    std::vector<TField*> keys;
    for (const rtl::String& name : SplitNames(names)) {
        TField* field = FieldByName(name);
        if (!field->IsDataField()) {
            Fail(u"El campo '" + field->FieldName() + u"' no se puede usar como clave de búsqueda");
        }
        keys.push_back(field);
    }
    // Names and values pair up by position: "a;b" needs exactly two values, and an empty name list
    // is refused even with no values.
    if (keys.empty() || keys.size() != valueCount) {
        Fail(u"La búsqueda por '" + rtl::String(names) + u"' necesita un valor por campo");
    }
    return keys;
}

int TDataSet::FindRecord(const std::vector<TField*>& keys,
                         const std::vector<rtl::Variant>& values) const {
    // Each value in the form its field stores; one that cannot take that
    // form matches nothing.
    std::vector<rtl::Variant> probes(values);
    for (size_t k = 0; k < keys.size(); ++k) {
        rtl::Variant& probe = probes[k];
        if (probe.IsEmpty()) {
            probe = kNull;
        } else if (!(IsText(keys[k]->DataType()) &&
                     std::holds_alternative<rtl::String>(probe.Raw()))) {
            try {
                keys[k]->Normalize(probe);
            } catch (const rtl::Exception&) {
                return -1;
            }
        }
    }
    // Up to 16 visible records are compared directly, without building an index; from 17 on the
    // hash is used. Both paths must give the same answer: the lowest visible index that matches,
    // or -1.
    if (VisibleCount() > 16) {
        return LookupRecord(keys, probes);
    }
    const int count = VisibleCount();
    for (int v = 0; v < count; ++v) {
        const auto& row = ValuesOf(static_cast<size_t>(RowOfVisible(v)), scan_);
        bool match = true;
        for (size_t k = 0; k < keys.size() && match; ++k) {
            const rtl::Variant& value = row[static_cast<size_t>(keys[k]->column_)];
            // A null probe matches just an empty value, and an empty value matches no other probe.
            match = probes[k].IsNull() ? value.IsEmpty() : (!value.IsEmpty() && value == probes[k]);
        }
        if (match) {
            return v;
        }
    }
    return -1;
}

namespace {

// Equal values hash alike: numbers of any kind by their value, no value
// (unassigned or null) as one.
size_t HashValue(const rtl::Variant& v) {
    const auto& raw = v.Raw();
    // This test comes first so that unassigned and null share one hash, as the match rule treats
    // them as the same.
    if (v.IsEmpty()) {
        return 0x9E3779B9u;
    }
    if (const auto* s = std::get_if<rtl::String>(&raw)) {
        return std::hash<rtl::String>()(*s);
    }
    if (const auto* d = std::get_if<rtl::DateTime>(&raw)) {
        return std::hash<double>()(d->value) ^ 0x51u;
    }
    if (std::holds_alternative<rtl::Blob>(raw) || v.IsArray()) {
        // Blobs and arrays all share one hash; the value comparison in LookupRecord tells them
        // apart.
        return 0x7Fu;
    }
    return std::hash<double>()(v.AsDouble());
}

size_t Combine(size_t seed, size_t h) {
    // The result depends on the order of the keys, so probes must be combined in the same order as
    // the indexed columns.
    return seed ^ (h + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

}  // namespace

int TDataSet::LookupRecord(const std::vector<TField*>& keys,
                           const std::vector<rtl::Variant>& probes) const {
    std::vector<int> columns;
    for (const TField* key : keys) {
        columns.push_back(key->column_);
    }
    // The index stores visible positions, so it serves one version_ and one list of key columns in
    // one order. A single index is kept: switching between two key lists rebuilds it each time.
    if (!lookupIndex_ || lookupIndex_->version != version_ || lookupIndex_->columns != columns) {
        auto index = std::make_unique<LookupIndex>();
        index->columns = columns;
        index->version = version_;
        const int count = VisibleCount();
        index->entries.reserve(static_cast<size_t>(count));
        for (int v = 0; v < count; ++v) {
            const auto& row = ValuesOf(static_cast<size_t>(RowOfVisible(v)), scan_);
            size_t h = 0;
            for (int c : columns) {
                h = Combine(h, HashValue(row[static_cast<size_t>(c)]));
            }
            index->entries.emplace(h, v);
        }
        // Installed once complete, so an exception while building leaves the previous index as it
        // was.
        lookupIndex_ = std::move(index);
    }
    size_t h = 0;
    for (const rtl::Variant& probe : probes) {
        h = Combine(h, HashValue(probe));
    }
    int found = -1;
    auto [first, last] = lookupIndex_->entries.equal_range(h);
    // Different keys can share a hash, so the values are compared again. Entries with equal hashes
    // come in no useful order, hence the search for the lowest position: with matches at 7, 3 and
    // 9, found becomes 7, then 3, and 9 is skipped.
    for (auto it = first; it != last; ++it) {
        if (found >= 0 && it->second > found) {
            continue;
        }
        const auto& row = ValuesOf(static_cast<size_t>(RowOfVisible(it->second)), scan_);
        bool match = true;
        for (size_t k = 0; k < keys.size() && match; ++k) {
            const rtl::Variant& value = row[static_cast<size_t>(columns[k])];
            match = probes[k].IsNull() ? value.IsEmpty() : (!value.IsEmpty() && value == probes[k]);
        }
        if (match) {
            found = it->second;
        }
    }
    return found;
}

bool TDataSet::Locate(rtl::StringView keyFields, const std::vector<rtl::Variant>& values) {
    CheckBrowseMode();
    const std::vector<TField*> keys = ResolveKeyFields(keyFields, values.size());
    const int found = FindRecord(keys, values);
    // A miss leaves the cursor and both end flags alone and fires no scroll events.
    if (found < 0) {
        return false;
    }
    Fire(BeforeScroll);
    SetCursor(found);
    bof_ = eof_ = false;
    RefreshCurrent();
    Fire(AfterScroll);
    return true;
}

rtl::Variant TDataSet::Lookup(rtl::StringView keyFields, const std::vector<rtl::Variant>& values,
                              rtl::StringView resultField) {
    if (!Active()) {
        return kNull;
    }
    const std::vector<TField*> keys = ResolveKeyFields(keyFields, values.size());
    TField* result = FieldByName(resultField);
    const int found = FindRecord(keys, values);
    if (found < 0) {
        return kNull;
    }
    // A data field is read straight from the row, which avoids calculating the record. Other kinds
    // need their value computed for that record, so they go through WithRecord; its numbers start
    // at 1, hence found + 1.
    if (result->IsDataField()) {
        const auto& row = ValuesOf(static_cast<size_t>(RowOfVisible(found)), scan_);
        return row[static_cast<size_t>(result->column_)];
    }
    rtl::Variant value;
    WithRecord(found + 1, [&] { value = result->Value(); });
    return value;
}

// ---- calculated fields ----------------------------------------------------

void TDataSet::CalculateFields() {
    if (!hasCalcFields_) {
        return;
    }
    // Clearing first keeps values of the previous record from showing through. Fields that nothing
    // computes, and all of them when there is no current row, read as null.
    std::fill(calcValues_.begin(), calcValues_.end(), kNull);
    if (activeRow_ < 0) {
        return;
    }
    const DataSetState saved = state_;
    state_ = DataSetState::CalcFields;
    try {
        // Lookups run before the event, in field order, so OnCalcFields can use their results. The
        // reverse does not hold: a lookup keyed on a field that the event fills still finds null
        // there.
        for (TField* field : fields_) {
            if (field->FieldKind() == FieldKind::Lookup) {
                ComputeLookupField(*field);
            }
        }
        if (OnCalcFields) {
            OnCalcFields(this);
        }
    } catch (...) {
        state_ = saved;
        throw;
    }
    state_ = saved;
}

void TDataSet::ComputeLookupField(TField& field) {
    TDataSet* source = field.LookupDataSet();
    // With no open source the slot keeps the null that CalculateFields put there.
    if (source == nullptr || !source->Active()) {
        return;
    }
    std::vector<rtl::Variant> keyValues;
    for (const rtl::String& name : SplitNames(field.KeyFields())) {
        keyValues.push_back(FieldByName(name)->Value());
    }
    rtl::Variant value =
        source->Lookup(field.LookupKeyFields(), keyValues, field.LookupResultField());
    // The result takes the form this field stores, which may differ from that of the source field.
    // A failure here passes through CalculateFields, which restores the state.
    field.Normalize(value);
    calcValues_[static_cast<size_t>(field.calcSlot_)] = std::move(value);
}

TDataSet::RecordScope::RecordScope(TDataSet& dataSet, int recNo)
    : ds_(dataSet), savedRow_(dataSet.activeRow_) {
    ds_.CheckActive();
    if (recNo < 1 || recNo > ds_.VisibleCount()) {
        throw rtl::EListError(u"El registro " + rtl::IntToStr(recNo) + u" está fuera de rango");
    }
    // CalculateFields overwrites calcValues_, so the current record's values are copied before the
    // switch. cursor_ is not touched, and the scope changes just the row being read.
    if (ds_.hasCalcFields_) {
        savedCalc_ = ds_.calcValues_;
    }
    ds_.activeRow_ = ds_.RowOfVisible(recNo - 1);
    try {
        ds_.CalculateFields();
    } catch (...) {
        ds_.activeRow_ = savedRow_;
        if (ds_.hasCalcFields_) {
            ds_.calcValues_ = std::move(savedCalc_);
        }
        throw;
    }
}

TDataSet::RecordScope::~RecordScope() {
    // The callback may have closed the dataset, and then the saved row index no longer refers to
    // anything.
    if (!ds_.Active()) {
        ds_.activeRow_ = -1;
        return;
    }
    ds_.activeRow_ = savedRow_;
    // The sizes differ if the calculated fields changed meanwhile; the saved values would then not
    // fit their slots.
    if (ds_.hasCalcFields_ && savedCalc_.size() == ds_.calcValues_.size()) {
        ds_.calcValues_ = std::move(savedCalc_);
    }
}

void TDataSet::ScanRecords(const std::vector<const TField*>& fields,
                           const std::function<void(const std::vector<rtl::Variant>&)>& fn) const {
    if (!Active()) {
        return;
    }
    // One vector is refilled for each record, so fn must copy what it wants to keep. The record
    // count is taken once, so fn must not add or remove records.
    std::vector<rtl::Variant> values(fields.size());
    const int count = VisibleCount();
    for (int v = 0; v < count; ++v) {
        const auto& row = ValuesOf(static_cast<size_t>(RowOfVisible(v)), scan_);
        for (size_t f = 0; f < fields.size(); ++f) {
            // A field that is not a data field, or has no column in the row, yields null and keeps
            // its place, so values stay aligned with fields.
            const int column = fields[f]->IsDataField() ? fields[f]->column_ : -1;
            values[f] = column >= 0 && static_cast<size_t>(column) < row.size()
                            ? row[static_cast<size_t>(column)]
                            : kNull;
        }
        fn(values);
    }
}

}  // namespace db
