/*
 * Connects an edit and a grid to a dataset through data links. Each control owns a Link that turns
 * dataset events into DataChanged, which reloads the shown text or the grid's layout and position.
 * In the other direction, typed text is converted by WriteFieldText and stored in the field, and a
 * row change in the grid moves the dataset. The flags writing_ and following_ mark which side
 * started a change, so that it does not echo back. The grid keeps the texts of rows it has read
 * and drops them on any change of data, columns or options.
 */
#include "platform/db/DataAwareControls.h"

#include <algorithm>

#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace db {

namespace {

// Sets a flag for the life of a scope, also when it ends by an exception.
class FlagScope {
  public:
    // The destructor sets the flag to false rather than to its earlier value, so two scopes on the
    // same flag must not be nested.
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    bool& flag_;
};

bool IsText(FieldType type) {
    return type == FieldType::String || type == FieldType::FixedChar;
}

bool IsEditing(DataSetState state) {
    return state == DataSetState::Edit || state == DataSetState::Insert;
}

// Whether a control may write `field` typed by the user (blobs show only a
// marker, calculated values are not the user's).
bool TypedInto(const TField* field) {
    return field != nullptr && field->IsDataField() && field->DataType() != FieldType::Blob;
}

// Reads `digits` decimal digits of `text` at `pos`; false when they are not.
bool ReadNumber(rtl::StringView text, size_t& pos, size_t digits, int& out) {
    if (pos + digits > text.size()) {
        return false;
    }
    out = 0;
    for (size_t i = 0; i < digits; ++i) {
        const char16_t c = text[pos + i];
        if (c < u'0' || c > u'9') {
            return false;
        }
        out = out * 10 + (c - u'0');
    }
    // The position moves on success alone. On failure out may hold the digits read so far, so
    // callers must look at the result first. For "12" out goes from 0 to 1 to 12.
    pos += digits;
    return true;
}

bool ReadChar(rtl::StringView text, size_t& pos, char16_t expected) {
    if (pos < text.size() && text[pos] == expected) {
        ++pos;
        return true;
    }
    return false;
}

// "dd/mm/yyyy", optionally followed by " hh:nn" or " hh:nn:ss": the form
// DisplayText shows.
rtl::DateTime ParseDateTime(rtl::StringView text) {
    const rtl::String trimmed = rtl::Trim(text);
    const rtl::StringView t = trimmed;
    size_t pos = 0;
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    // Each part has a fixed width: "05/03/2024" is accepted, while "5/3/2024" fails because the
    // second character is not a digit. The chain stops at the first mismatch.
    bool ok = ReadNumber(t, pos, 2, day) && ReadChar(t, pos, u'/') &&
              ReadNumber(t, pos, 2, month) && ReadChar(t, pos, u'/') && ReadNumber(t, pos, 4, year);
    // A time may follow the date, but once begun it needs hours and minutes; "05/03/2024 14:30"
    // gives second 0.
    if (ok && pos < t.size()) {
        ok = ReadChar(t, pos, u' ') && ReadNumber(t, pos, 2, hour) && ReadChar(t, pos, u':') &&
             ReadNumber(t, pos, 2, minute);
        if (ok && pos < t.size()) {
            ok = ReadChar(t, pos, u':') && ReadNumber(t, pos, 2, second);
        }
    }
    // The position must have reached the end, which rejects trailing characters. The month is
    // checked before it is used as an index into kDays.
    ok = ok && pos == t.size() && month >= 1 && month <= 12 && day >= 1 && hour < 24 &&
         minute < 60 && second < 60;
    if (ok) {
        static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        // For February 2024 the limit is 28 + 1, so the 29th is accepted; in 2023 it stays 28 and
        // the 29th is refused.
        ok = day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    }
    if (!ok) {
        throw rtl::EConvertError(rtl::QuotedValue(text) + u" no es una fecha válida");
    }
    return rtl::DateTime::FromParts(year, month, day, hour, minute, second);
}

// Writes text as typed by the user into `field`: empty text clears a field
// that is not text; otherwise the field converts it as it converts any
// value (numbers in the regional format), dates as DisplayText shows them.
void WriteFieldText(TField& field, rtl::StringView text) {
    if (IsText(field.DataType())) {
        // Text goes to the field as typed, outer spaces included, and an empty text is passed on
        // as such instead of clearing the field.
        field.SetAsString(text);
    } else if (rtl::Trim(text).empty()) {
        field.Clear();
    } else if (field.DataType() == FieldType::DateTime) {
        field.SetAsDateTime(ParseDateTime(text));
    } else {
        field.SetAsString(rtl::Trim(text));
    }
}

}  // namespace

// ---- TDBEdit -----------------------------------------------------------------

class TDBEdit::Link : public TDataLink {
  public:
    explicit Link(TDBEdit& edit) : edit_(edit) {}

  protected:
    // All three events reload the whole text. A change of editing state does so too, which brings
    // back the field's value after a cancelled edit.
    void ActiveChanged() override { edit_.DataChanged(); }
    void RecordChanged(TField* /*field*/) override { edit_.DataChanged(); }
    void EditingChanged() override { edit_.DataChanged(); }

  private:
    TDBEdit& edit_;
};

// The link is made while the edit is still under construction; this works because Link just stores
// the reference.
TDBEdit::TDBEdit(vcl::TComponent* owner)
    : vcl::TEdit(owner), link_(std::make_unique<Link>(*this)) {}

// Defined here because destroying link_ needs the complete Link class.
TDBEdit::~TDBEdit() = default;

TDataSource* TDBEdit::DataSource() const {
    return link_->DataSource();
}

void TDBEdit::SetDataSource(TDataSource* source) {
    link_->SetDataSource(source);
}

void TDBEdit::SetDataField(rtl::StringView name) {
    if (name == dataField_) {
        return;
    }
    dataField_ = rtl::String(name);
    DataChanged();
}

// Looks the field up by name at each call and keeps no pointer, so closing or reopening the
// dataset leaves nothing stale. Null means no field name, no active link or no such field.
TField* TDBEdit::Field() const {
    if (dataField_.empty() || !link_->Active()) {
        return nullptr;
    }
    return link_->DataSet()->FindField(dataField_);
}

void TDBEdit::DataChanged() {
    // Storing typed text changes the field, which notifies this edit in turn. Reloading then would
    // replace what the user is typing with the field's formatted text.
    if (writing_) {
        return;
    }
    const TField* field = Field();
    SetText(field != nullptr ? field->DisplayText() : rtl::String());
}

// Tells whether the user may change the text now, putting the dataset into edit state if the
// source allows that. A field was found, so the link is active and the source can be used without
// a null check.
bool TDBEdit::BeginEditing() {
    if (ReadOnly() || !TypedInto(Field())) {
        return false;
    }
    TDataSource* source = DataSource();
    if (source->State() == DataSetState::Browse && source->AutoEdit()) {
        source->Edit();
    }
    // State and field are both read again, because the call to Edit need not have led to an
    // editing state.
    return IsEditing(source->State()) && TypedInto(Field());
}

void TDBEdit::WriteField() {
    TField* field = Field();
    if (field == nullptr) {
        return;
    }
    // The flag is also released when the conversion throws; the edit then still shows the typed
    // text.
    FlagScope writing(writing_);
    WriteFieldText(*field, Text());
}

void TDBEdit::KeyPressDefault(char16_t& key) {
    // Backspace and characters from 32 up alter the text. Other control characters, such as Enter
    // (13) or Escape (27), go to the base class without starting an edit.
    const bool edits = key == vcl::VK_BACK || key >= 32;
    if (!edits) {
        vcl::TEdit::KeyPressDefault(key);
        return;
    }
    // A refused key ends here and does not reach the base class, so the shown text stays equal to
    // the field's.
    if (!BeginEditing()) {
        return;
    }
    // Taken after BeginEditing, since entering the edit state can reload the text. A key without
    // effect, such as Backspace in an empty edit, leaves both texts equal and the field is not
    // written.
    const rtl::String before = Text();
    vcl::TEdit::KeyPressDefault(key);
    if (Text() != before) {
        WriteField();
    }
}

bool TDBEdit::UserSetText(rtl::StringView text) {
    if (!BeginEditing()) {
        return false;
    }
    vcl::TEdit::UserSetText(text);
    WriteField();
    return true;
}

// ---- TColumn / TDBGridColumns ------------------------------------------------

int TColumn::Index() const {
    // The position is searched for rather than stored, so it stays right after other columns are
    // deleted. The result is -1 for a column that is not in the list.
    const auto& list = owner_.columns_;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == this) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TColumn::SetFieldName(rtl::StringView name) {
    if (name != fieldName_) {
        fieldName_ = rtl::String(name);
        Changed();
    }
}

TField* TColumn::Field() const {
    TDataSet* ds = owner_.grid_.OpenDataSet();
    return ds != nullptr && !fieldName_.empty() ? ds->FindField(fieldName_) : nullptr;
}

// A title set explicitly wins, even an empty one. Next comes the field's label, and with no field
// to ask, for example while the dataset is closed, the field name.
rtl::String TColumn::Title() const {
    if (hasTitle_) {
        return title_;
    }
    if (const TField* field = Field()) {
        return field->DisplayLabel();
    }
    return fieldName_;
}

// Unlike the other setters this one does not compare first: setting an empty title must still turn
// hasTitle_ on.
void TColumn::SetTitle(rtl::StringView caption) {
    title_ = rtl::String(caption);
    hasTitle_ = true;
    Changed();
}

void TColumn::SetWidth(int width) {
    if (width != width_) {
        width_ = width;
        Changed();
    }
}

void TColumn::SetVisible(bool visible) {
    if (visible != visible_) {
        visible_ = visible;
        Changed();
    }
}

void TColumn::SetExpanded(bool expanded) {
    if (expanded != expanded_) {
        expanded_ = expanded;
        Changed();
    }
}

void TColumn::SetSortMark(TSortMark mark) {
    if (mark != sortMark_) {
        sortMark_ = mark;
        Changed();
    }
}

void TColumn::Changed() {
    owner_.grid_.ColumnsChanged();
}

TColumn& TDBGridColumns::operator[](int index) const {
    if (index < 0 || index >= Count()) {
        throw rtl::EListError(u"Índice de columna fuera de rango (" + rtl::IntToStr(index) + u")");
    }
    return *columns_[static_cast<size_t>(index)];
}

TColumn& TDBGridColumns::Append() {
    // Columns are held by pointer, so a reference handed out earlier stays valid when the vector
    // grows.
    columns_.push_back(std::unique_ptr<TColumn>(new TColumn(*this)));
    return *columns_.back();
}

TColumn& TDBGridColumns::Add() {
    // The first explicit column replaces the whole default set: a grid showing five default
    // columns has one column after the first call. From then on DataChanged leaves the columns
    // alone.
    if (!customized_) {
        columns_.clear();
        customized_ = true;
    }
    TColumn& column = Append();
    grid_.ColumnsChanged();
    return column;
}

void TDBGridColumns::Delete(int index) {
    (*this)[index];  // range check
    columns_.erase(columns_.begin() + index);
    grid_.ColumnsChanged();
}

void TDBGridColumns::Clear() {
    // With the flag off, DataChanged again rebuilds the columns from the dataset's visible fields.
    customized_ = false;
    BuildDefaults();
    grid_.ColumnsChanged();
}

// Leaves the list empty when no dataset is open. The name is written straight to the member,
// because SetFieldName would refresh the grid once per column; callers refresh once at the end.
void TDBGridColumns::BuildDefaults() {
    columns_.clear();
    if (TDataSet* ds = grid_.OpenDataSet()) {
        for (const TField* field : ds->Fields()) {
            if (field->Visible()) {
                Append().fieldName_ = field->FieldName();
            }
        }
    }
}

// ---- TDBGrid -----------------------------------------------------------------

class TDBGrid::Link : public TDataLink {
  public:
    explicit Link(TDBGrid& grid) : grid_(grid) {}

  protected:
    // Opening or closing passes true, which rebuilds default columns even if the field names are
    // the same.
    void ActiveChanged() override { grid_.DataChanged(true); }
    void RecordChanged(TField* /*field*/) override { grid_.DataChanged(false); }
    void EditingChanged() override { grid_.DataChanged(false); }

  private:
    TDBGrid& grid_;
};

TDBGrid::TDBGrid(vcl::TComponent* owner)
    : vcl::TCustomGrid(owner), link_(std::make_unique<Link>(*this)) {
    // SetOptions lays the grid out and asks for the open dataset, so link_ must exist by now; the
    // initializer list has made it.
    SetFixedCols(0);
    SetOptions({dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines});
}

TDBGrid::~TDBGrid() = default;

TDataSource* TDBGrid::DataSource() const {
    return link_->DataSource();
}

void TDBGrid::SetDataSource(TDataSource* source) {
    link_->SetDataSource(source);
}

// Null unless the link is active, so callers need one check for both a missing and a closed
// dataset.
TDataSet* TDBGrid::OpenDataSet() const {
    return link_->Active() ? link_->DataSet() : nullptr;
}

void TDBGrid::SetOptions(TDBGridOptions options) {
    if (options == dbOptions_) {
        return;
    }
    dbOptions_ = options;
    vcl::TGridOptions grid;
    // Each line option covers the fixed cells and the record cells together. Titles have no
    // counterpart among the base grid's options; they take effect through the layout below.
    if (options.Contains(dgColLines)) {
        grid.Include(vcl::goFixedVertLine).Include(vcl::goVertLine);
    }
    if (options.Contains(dgRowLines)) {
        grid.Include(vcl::goFixedHorzLine).Include(vcl::goHorzLine);
    }
    if (options.Contains(dgRowSelect)) {
        grid.Include(vcl::goRowSelect);
    }
    if (options.Contains(dgEditing)) {
        grid.Include(vcl::goEditing);
    }
    if (options.Contains(dgAlwaysShowEditor)) {
        grid.Include(vcl::goAlwaysShowEditor);
    }
    if (options.Contains(dgTabs)) {
        grid.Include(vcl::goTabs);
    }
    if (options.Contains(dgColumnResize)) {
        grid.Include(vcl::goColSizing);
    }
    if (options.Contains(dgAlwaysShowSelection)) {
        grid.Include(vcl::goDrawFocusSelected);
    }
    vcl::TCustomGrid::SetOptions(grid);
    // Titles on or off shift every record row.
    DropRows();
    UpdateLayout();
    FollowDataSet();
    vcl::NotifyChange(this, vcl::ChangeKind::Contents);
}

int TDBGrid::RecordCount() const {
    const TDataSet* ds = OpenDataSet();
    return ds != nullptr ? ds->RecordCount() : 0;
}

// With one title row, row 1 is record 1 and row 3 is 3 - 1 + 1 = 3. Title rows give 0, and so does
// the blank row of an empty dataset, since record 1 is then above the count of 0.
int TDBGrid::RecNoOfRow(int row) const {
    const int recNo = row - TitleRows() + 1;
    return row >= TitleRows() && recNo <= RecordCount() ? recNo : 0;
}

rtl::String TDBGrid::CellText(int col, int row) const {
    if (col < 0 || col >= columns_.Count() || row < 0 || row >= RowCount()) {
        return rtl::String();
    }
    if (row < TitleRows()) {
        return columns_[col].Title();
    }
    const int recNo = RecNoOfRow(row);
    if (recNo == 0) {
        return rtl::String();
    }
    return ReadRow(recNo)[static_cast<size_t>(col)];
}

// Needs an open dataset and a valid record number, which callers get from RecNoOfRow. A stored row
// has one text per column, so whatever changes the columns must call DropRows. The returned
// reference lasts until the row is evicted or dropped.
const std::vector<rtl::String>& TDBGrid::ReadRow(int recNo) const {
    auto found = rows_.find(recNo);
    if (found != rows_.end()) {
        return found->second;
    }
    std::vector<rtl::String> texts;
    texts.reserve(static_cast<size_t>(columns_.Count()));
    OpenDataSet()->WithRecord(recNo, [&] {
        for (int c = 0; c < columns_.Count(); ++c) {
            const TField* field = columns_[c].Field();
            texts.push_back(field != nullptr ? field->DisplayText() : rtl::String());
        }
    });
    // The row read first goes first; using a stored row again does not renew its place. rows_ and
    // rowOrder_ must hold the same record numbers, so they are changed together.
    if (rows_.size() >= kCachedRows) {
        rows_.erase(rowOrder_.front());
        rowOrder_.pop_front();
    }
    rowOrder_.push_back(recNo);
    return rows_.emplace(recNo, std::move(texts)).first->second;
}

void TDBGrid::DropRows() const {
    rows_.clear();
    rowOrder_.clear();
}

void TDBGrid::RefreshRows() {
    DropRows();
    vcl::NotifyChange(this, vcl::ChangeKind::Contents);
}

void TDBGrid::UpdateLayout() {
    // The grid keeps one column even when columns_ is empty. With one title row, ten records make
    // 11 rows and no records make 2.
    SetColCount(std::max(1, columns_.Count()));
    for (int c = 0; c < columns_.Count(); ++c) {
        SetColWidth(c, columns_[c].Width());
    }
    // A grid keeps one row below the titles even with no record.
    SetRowCount(TitleRows() + std::max(1, RecordCount()));
    SetFixedRows(TitleRows());
}

// Moves the grid to the dataset's record: record 4 under one title row is row 1 + 4 - 1 = 4. A
// record number of 0 goes to the first row below the titles.
void TDBGrid::FollowDataSet() {
    const TDataSet* ds = OpenDataSet();
    const int recNo = ds != nullptr ? ds->RecNo() : 0;
    // While set, CanSelectCell accepts the move and CurrentCellChanged does not send it back to
    // the dataset.
    FlagScope following(following_);
    // The column is clamped because the layout may have fewer columns than before. UpdateLayout's
    // minimum of one column, with no fixed columns, keeps the bounds in order.
    MoveCurrent(std::clamp(Col(), FixedCols(), ColCount() - 1),
                TitleRows() + std::max(recNo, 1) - 1);
}

void TDBGrid::DataChanged(bool activeChanged) {
    DropRows();
    if (!columns_.Customized()) {
        // Default columns follow the fields of the dataset open now.
        std::vector<rtl::String> names;
        if (const TDataSet* ds = OpenDataSet()) {
            for (const TField* field : ds->Fields()) {
                if (field->Visible()) {
                    names.push_back(field->FieldName());
                }
            }
        }
        bool same = static_cast<int>(names.size()) == columns_.Count();
        for (int c = 0; same && c < columns_.Count(); ++c) {
            same = columns_[c].FieldName() == names[static_cast<size_t>(c)];
        }
        // Moving or editing within the same fields keeps the column objects, and with them widths
        // and titles set on default columns.
        if (!same || activeChanged) {
            columns_.BuildDefaults();
        }
    }
    // The layout comes first, since the row to move to must already exist when the grid follows
    // the dataset.
    UpdateLayout();
    FollowDataSet();
    vcl::NotifyChange(this, vcl::ChangeKind::Contents);
}

void TDBGrid::ColumnsChanged() {
    // Stored texts are arranged by column index and would show under the wrong column after a
    // change.
    DropRows();
    UpdateLayout();
    vcl::NotifyChange(this, vcl::ChangeKind::Contents);
}

// Editing needs a real record and a field the user may type into, and is refused while the grid is
// following the dataset. A record number other than 0 implies an open dataset, so the source is
// present below.
bool TDBGrid::CanEditCell(int col, int row) const {
    if (!dbOptions_.Contains(dgEditing) || following_ || col < 0 || col >= columns_.Count() ||
        RecNoOfRow(row) == 0 || !TypedInto(columns_[col].Field())) {
        return false;
    }
    const TDataSource* source = DataSource();
    // Without AutoEdit a cell can be edited just while the dataset is already in edit or insert
    // state.
    return source->AutoEdit() || IsEditing(source->State());
}

void TDBGrid::SetEditText(int col, int row, rtl::StringView text) {
    TDataSet* ds = OpenDataSet();
    // Text for a row other than the dataset's current record is ignored, because the fields write
    // to the current record and it would land in the wrong one.
    if (ds == nullptr || !CanEditCell(col, row) || RecNoOfRow(row) != ds->RecNo()) {
        return;
    }
    DataSource()->Edit();
    // The field is fetched after the call to Edit and the state checked again, as in TDBEdit.
    TField* field = columns_[col].Field();
    if (IsEditing(ds->State()) && field != nullptr) {
        WriteFieldText(*field, text);
    }
}

void TDBGrid::KeyDownDefault(uint16_t& key, vcl::TShiftState shift) {
    if ((key == vcl::VK_HOME || key == vcl::VK_END) && shift.Contains(vcl::ssCtrl)) {
        HideEditor();
        // Keeps the column and goes to the first or last record row: with one title row and 11
        // rows, that is row 1 or row 10.
        MoveCurrent(Col(), key == vcl::VK_HOME ? FixedRows() : RowCount() - 1);
        return;
    }
    vcl::TCustomGrid::KeyDownDefault(key, shift);
}

bool TDBGrid::CanSelectCell(int col, int row) {
    // The dataset has already moved when the grid follows it, so the base class's rules must not
    // hold the grid back.
    return following_ || vcl::TCustomGrid::CanSelectCell(col, row);
}

void TDBGrid::CurrentCellChanged(int /*oldCol*/, int oldRow) {
    // A move within the same row concerns the column alone and leaves the dataset where it is.
    if (following_ || Row() == oldRow) {
        return;
    }
    TDataSet* ds = OpenDataSet();
    const int recNo = RecNoOfRow(Row());
    if (ds == nullptr || recNo == 0) {
        return;
    }
    try {
        // The dataset's notification may come back through the link and call FollowDataSet; its
        // following_ flag keeps that from starting another move.
        ds->SetRecNo(recNo);
    } catch (...) {
        // The dataset stayed where it was: so does the grid.
        FollowDataSet();
        throw;
    }
}

}  // namespace db
