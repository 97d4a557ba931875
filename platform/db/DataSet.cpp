#include "db/DataSet.h"

#include <algorithm>
#include <unordered_map>

#include "db/DataSource.h"
#include "db/Filter.h"
#include "db/FirstFailure.h"
#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"

namespace db {

namespace {

const rtl::Variant kNull{rtl::Null{}};

bool IsBlank(rtl::StringView text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= u' '; });
}

// "a;b" -> {"a", "b"}, blanks around each name dropped.
std::vector<rtl::String> SplitNames(rtl::StringView names) {
    std::vector<rtl::String> out;
    size_t start = 0;
    for (;;) {
        const size_t end = names.find(u';', start);
        const rtl::String name = rtl::Trim(names.substr(start, end - start));
        if (!name.empty()) {
            out.push_back(name);
        }
        if (end == rtl::StringView::npos) {
            return out;
        }
        start = end + 1;
    }
}

bool IsText(FieldType t) {
    return t == FieldType::String || t == FieldType::FixedChar;
}

// Counts nested notification loops so that removals during one only clear
// the slot; the list is compacted once the outermost loop ends.
class NotifyDepth {
  public:
    NotifyDepth(int& depth, bool& removed, std::vector<TDataSource*>& list)
        : depth_(depth), removed_(removed), list_(list) {
        ++depth_;
    }
    ~NotifyDepth() {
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
        field->dataSet_ = nullptr;
    }
    fields_.clear();
    for (TField* field : lookupUsers_) {
        field->lookupDataSet_ = nullptr;
    }
    lookupUsers_.clear();
}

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
        fields_.swap(spareFields_);
        for (size_t i = 0; i < fields_.size(); ++i) {
            TField* field = fields_[i];
            field->spareOf_ = nullptr;
            field->dataSet_ = this;
            field->column_ = static_cast<int>(i);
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
        row.packed = normalized.Store(values);
    }
    storage_ = std::move(normalized);
    currentPacked_ = nullptr;
}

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
            NormalizeRows();
            AssignCalcSlots();
            state_ = DataSetState::Browse;
            ApplyFilter();
            SetCursor(VisibleCount() > 0 ? 0 : -1);
            bof_ = true;
            eof_ = VisibleCount() == 0;
            CalculateFields();
        } catch (...) {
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
    Fire(BeforeClose);
    CloseCursor();
    Notify(DataEvent::ActiveChanged);
    Fire(AfterClose);
}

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
    int to = from + distance;
    eof_ = bof_ = false;
    if (to >= count) {
        to = count - 1;
        eof_ = true;
    }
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
    const int target = std::clamp(recNo, 1, count) - 1;
    if (target == cursor_) {
        return;
    }
    Fire(BeforeScroll);
    SetCursor(target);
    bof_ = eof_ = false;
    RefreshCurrent();
    Fire(AfterScroll);
}

// ---- filter ---------------------------------------------------------------

void TDataSet::SetFilter(rtl::StringView text) {
    std::unique_ptr<FilterExpression> parsed;
    if (!IsBlank(text)) {
        parsed = FilterExpression::Parse(text);
    }
    const bool reapply = Active() && filtered_;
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
        filtered_ = !filtered;
        ApplyFilter();
        throw;
    }
    First();
}

void TDataSet::BindFilter() {
    filter_->Bind([this](rtl::StringView name) -> int {
        if (TField* field = FindField(name)) {
            if (!field->IsDataField()) {
                Fail(u"El campo '" + field->FieldName() +
                     u"' no se puede usar en la expresión de filtro '" + filterText_ + u"'");
            }
            return field->column_;
        }
        for (size_t c = 0; c < columns_.size(); ++c) {
            if (rtl::SameText(columns_[c].name, name)) {
                return static_cast<int>(c);
            }
        }
        Fail(u"No se encontró el campo '" + rtl::String(name) + u"' de la expresión de filtro '" +
             filterText_ + u"'");
    });
}

void TDataSet::ApplyFilter() {
    filtering_ = false;
    visible_.clear();
    ++version_;
    if (!filtered_ || filter_ == nullptr) {
        return;
    }
    BindFilter();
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
    if (VisibleCount() > 16) {
        return LookupRecord(keys, probes);
    }
    const int count = VisibleCount();
    for (int v = 0; v < count; ++v) {
        const auto& row = ValuesOf(static_cast<size_t>(RowOfVisible(v)), scan_);
        bool match = true;
        for (size_t k = 0; k < keys.size() && match; ++k) {
            const rtl::Variant& value = row[static_cast<size_t>(keys[k]->column_)];
            match = probes[k].IsNull() ? value.IsEmpty() : (!value.IsEmpty() && value == probes[k]);
        }
        if (match) {
            return v;
        }
    }
    return -1;
}

struct TDataSet::LookupIndex {
    std::vector<int> columns;
    uint64_t version = 0;
    std::unordered_multimap<size_t, int> entries;  // hash of the keys -> visible index
};

namespace {

// Equal values hash alike: numbers of any kind by their value, no value
// (unassigned or null) as one.
size_t HashValue(const rtl::Variant& v) {
    const auto& raw = v.Raw();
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
        return 0x7Fu;
    }
    return std::hash<double>()(v.AsDouble());
}

size_t Combine(size_t seed, size_t h) {
    return seed ^ (h + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

}  // namespace

int TDataSet::LookupRecord(const std::vector<TField*>& keys,
                           const std::vector<rtl::Variant>& probes) const {
    std::vector<int> columns;
    for (const TField* key : keys) {
        columns.push_back(key->column_);
    }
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
        lookupIndex_ = std::move(index);
    }
    size_t h = 0;
    for (const rtl::Variant& probe : probes) {
        h = Combine(h, HashValue(probe));
    }
    int found = -1;
    auto [first, last] = lookupIndex_->entries.equal_range(h);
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
    std::fill(calcValues_.begin(), calcValues_.end(), kNull);
    if (activeRow_ < 0) {
        return;
    }
    const DataSetState saved = state_;
    state_ = DataSetState::CalcFields;
    try {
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
    if (source == nullptr || !source->Active()) {
        return;
    }
    std::vector<rtl::Variant> keyValues;
    for (const rtl::String& name : SplitNames(field.KeyFields())) {
        keyValues.push_back(FieldByName(name)->Value());
    }
    rtl::Variant value =
        source->Lookup(field.LookupKeyFields(), keyValues, field.LookupResultField());
    field.Normalize(value);
    calcValues_[static_cast<size_t>(field.calcSlot_)] = std::move(value);
}

TDataSet::RecordScope::RecordScope(TDataSet& dataSet, int recNo)
    : ds_(dataSet), savedRow_(dataSet.activeRow_) {
    ds_.CheckActive();
    if (recNo < 1 || recNo > ds_.VisibleCount()) {
        throw rtl::EListError(u"El registro " + rtl::IntToStr(recNo) + u" está fuera de rango");
    }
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
    if (!ds_.Active()) {
        ds_.activeRow_ = -1;
        return;
    }
    ds_.activeRow_ = savedRow_;
    if (ds_.hasCalcFields_ && savedCalc_.size() == ds_.calcValues_.size()) {
        ds_.calcValues_ = std::move(savedCalc_);
    }
}

// ---- editing --------------------------------------------------------------

void TDataSet::InsertRowAt(int rowIndex, int visibleIndex) {
    Row row;
    row.change = std::make_unique<RowChange>();
    row.change->values.assign(columns_.size(), kNull);
    rows_.insert(rows_.begin() + rowIndex, std::move(row));
    ++version_;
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
    StartInsert(activeRow_, cursor_, /*atEnd=*/false);
}

void TDataSet::StartInsert(int rowIndex, int visibleIndex, bool atEnd) {
    InsertRowAt(rowIndex, visibleIndex);
    SetCursor(visibleIndex);
    bof_ = false;
    eof_ = atEnd;
    editOriginal_.clear();
    SetState(DataSetState::Insert);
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
    for (TField* field : fields_) {
        if (field->IsDataField() && field->Required() && field->IsNull()) {
            Fail(u"El campo '" + field->FieldName() + u"' debe tener un valor");
        }
    }
    const std::vector<rtl::Variant>& values = Writable(static_cast<size_t>(activeRow_));
    RowChange& row = *rows_[static_cast<size_t>(activeRow_)].change;
    if (state_ == DataSetState::Insert) {
        row.status = RowStatus::Inserted;
        row.logSeq = ++logSeq_;
        ++changeCount_;
    } else if (values != editOriginal_ && row.status == RowStatus::Unchanged) {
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
    if (state_ == DataSetState::Edit) {
        Writable(static_cast<size_t>(activeRow_)) = std::move(editOriginal_);
        editOriginal_.clear();
    }
    Writable(static_cast<size_t>(activeRow_));
    RowChange& row = *rows_[static_cast<size_t>(activeRow_)].change;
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
        row.change->status = RowStatus::Unchanged;
        row.change->original.reset();
        --changeCount_;
    }
}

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
    SetCursor(count == 0 ? -1 : std::clamp(cursor_, 0, count - 1));
    if (count == 0) {
        bof_ = eof_ = true;
    }
    RefreshCurrent();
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
        sourcesRemoved_ = true;
    } else {
        sources_.erase(it);
    }
}

void TDataSet::Notify(DataEvent event, TField* field) {
    if (disableCount_ > 0 || sources_.empty()) {
        return;
    }
    NotifyDepth depth(notifying_, sourcesRemoved_, sources_);
    FirstFailure failure;
    for (size_t i = 0; i < sources_.size(); ++i) {
        if (TDataSource* source = sources_[i]) {
            failure.Run([&] { source->DataEvent(event, field); });
        }
    }
    failure.Rethrow();
}

void TDataSet::ScanRecords(const std::vector<const TField*>& fields,
                           const std::function<void(const std::vector<rtl::Variant>&)>& fn) const {
    if (!Active()) {
        return;
    }
    std::vector<rtl::Variant> values(fields.size());
    const int count = VisibleCount();
    for (int v = 0; v < count; ++v) {
        const auto& row = ValuesOf(static_cast<size_t>(RowOfVisible(v)), scan_);
        for (size_t f = 0; f < fields.size(); ++f) {
            const int column = fields[f]->IsDataField() ? fields[f]->column_ : -1;
            values[f] = column >= 0 && static_cast<size_t>(column) < row.size()
                            ? row[static_cast<size_t>(column)]
                            : kNull;
        }
        fn(values);
    }
}

void TDataSet::DisableControls() {
    if (disableCount_++ == 0) {
        stateAtDisable_ = state_;
    }
}

void TDataSet::EnableControls() {
    if (disableCount_ == 0 || --disableCount_ > 0) {
        return;
    }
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
