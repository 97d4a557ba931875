// Data-aware controls: an edit that shows one field of the current record,
// a grid that lists the records of a dataset, and a navigator that moves
// through them. Each follows its data source through a data link.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/db/DataSource.h"
#include "platform/rtl/Api.h"
#include "platform/rtl/StringList.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"

namespace db {

// ---- edit --------------------------------------------------------------------

// Shows DataField of the data source's current record (its DisplayText) and
// follows every data change; OnChange fires only when the text shown
// changes. Typing is taken only when the field can be written: the dataset
// is in Edit or Insert, or it is browsing and the source's AutoEdit puts it
// in Edit; otherwise the keys are refused and the text stays as shown.
// Typed text is written to the field at once (empty text clears a field
// that is not text); a text the field cannot take raises and stays shown.
class RRHH_API TDBEdit : public vcl::TEdit {
  public:
    explicit TDBEdit(vcl::TComponent* owner);
    ~TDBEdit() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    const rtl::String& DataField() const { return dataField_; }
    void SetDataField(rtl::StringView name);
    // The bound field while the source's dataset is open, nullptr otherwise
    // (also when the dataset has no such field).
    TField* Field() const;

  protected:
    void KeyPressDefault(char16_t& key) override;
    bool UserSetText(rtl::StringView text) override;

  private:
    class Link;
    void DataChanged();
    bool BeginEditing();
    void WriteField();

    std::unique_ptr<Link> link_;
    rtl::String dataField_;
    bool writing_ = false;  // our own write: its echo must not replace the typed text
};

// ---- grid --------------------------------------------------------------------

class TDBGrid;
class TDBGridColumns;

// The mark a column's title shows for the order of the records.
enum class TSortMark { None, Ascending, Descending };

// One column of a data-aware grid: the field it shows and how.
class RRHH_API TColumn {
  public:
    TColumn(const TColumn&) = delete;
    TColumn& operator=(const TColumn&) = delete;

    int Index() const;
    const rtl::String& FieldName() const { return fieldName_; }
    void SetFieldName(rtl::StringView name);
    // The field named FieldName in the grid's open dataset, or nullptr.
    TField* Field() const;
    // The title caption: the one set, else the field's DisplayLabel, else
    // the field name.
    rtl::String Title() const;
    void SetTitle(rtl::StringView caption);
    bool TitleIsDefault() const { return !hasTitle_; }
    int Width() const { return width_; }
    void SetWidth(int width);
    // A hidden column keeps its place; the presenter leaves it out.
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    // Stored for the resource only: the grid shows no nested columns.
    bool Expanded() const { return expanded_; }
    void SetExpanded(bool expanded);
    // Set by whoever orders the records; the grid does not sort.
    TSortMark SortMark() const { return sortMark_; }
    void SetSortMark(TSortMark mark);

  private:
    friend class TDBGridColumns;
    explicit TColumn(TDBGridColumns& owner) : owner_(owner) {}
    void Changed();

    TDBGridColumns& owner_;
    rtl::String fieldName_;
    rtl::String title_;
    bool hasTitle_ = false;
    int width_ = 64;
    bool visible_ = true;
    bool expanded_ = false;
    TSortMark sortMark_ = TSortMark::None;
};

// The columns of a grid, in display order. Until a column is added they are
// the defaults: one per visible field of the open dataset, built again at
// each open; the first Add replaces them with the ones the caller gives.
class RRHH_API TDBGridColumns {
  public:
    TDBGridColumns(const TDBGridColumns&) = delete;
    TDBGridColumns& operator=(const TDBGridColumns&) = delete;

    int Count() const { return static_cast<int>(columns_.size()); }
    TColumn& operator[](int index) const;  // EListError when out of range
    TColumn& Add();
    void Delete(int index);
    void Clear();
    // Whether the columns were given (not the defaults).
    bool Customized() const { return customized_; }
    TDBGrid& Grid() const { return grid_; }

  private:
    friend class TDBGrid;
    friend class TColumn;
    explicit TDBGridColumns(TDBGrid& grid) : grid_(grid) {}
    TColumn& Append();
    void BuildDefaults();

    TDBGrid& grid_;
    std::vector<std::unique_ptr<TColumn>> columns_;
    bool customized_ = false;
};

enum TDBGridOption {
    dgEditing,
    dgAlwaysShowEditor,
    dgTitles,
    dgIndicator,
    dgColumnResize,
    dgColLines,
    dgRowLines,
    dgTabs,
    dgRowSelect,
    dgAlwaysShowSelection,
};
using TDBGridOptions = vcl::TSet<TDBGridOption>;

// A grid over the records of a data source: with titles, row 0 holds the
// column titles and rows 1..RecordCount the records (one empty row when
// there is none); grid column c is Columns()[c]. The indicator is drawn by
// the presenter in a margin, it is no grid column.
//
// Cells are read on demand through the dataset's WithRecord, so only the
// rows asked for are read (calculated fields included); the rows last read
// are kept until the next data change. The current row follows the
// dataset's record; the user moving the current cell to another row moves
// the dataset there (SetRecNo). Cells are read-only unless dgEditing is set;
// an edit then writes the field at once.
//
// Every data change is reported to observers as Contents (plus RowCount and
// CurrentCell when they change).
class RRHH_API TDBGrid : public vcl::TCustomGrid {
  public:
    explicit TDBGrid(vcl::TComponent* owner);
    ~TDBGrid() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TDBGridColumns& Columns() { return columns_; }
    const TDBGridColumns& Columns() const { return columns_; }

    // Also sets the matching options of the grid itself (lines, row select,
    // editing, tabs, column sizing) that a presenter reads as TCustomGrid.
    TDBGridOptions Options() const { return dbOptions_; }
    void SetOptions(TDBGridOptions options);

    // The records shown: the open dataset's RecordCount, 0 otherwise.
    int RecordCount() const;
    // Rows above the records: 1 with titles, 0 without.
    int TitleRows() const { return dbOptions_.Contains(dgTitles) ? 1 : 0; }
    // The record shown in a grid row (1-based), 0 for the title row and rows
    // past the records.
    int RecNoOfRow(int row) const;
    // The text shown in (col, row): a title or a field's DisplayText; empty
    // outside the grid. Raises what the dataset's calculation raises.
    rtl::String CellText(int col, int row) const;
    // Forgets the rows read and tells observers that every cell may have
    // changed (e.g. after a change the dataset did not report).
    void RefreshRows();

  protected:
    rtl::String GetEditText(int col, int row) const override { return CellText(col, row); }
    void SetEditText(int col, int row, rtl::StringView text) override;
    bool CanEditCell(int col, int row) const override;
    bool CanSelectCell(int col, int row) override;
    void CurrentCellChanged(int oldCol, int oldRow) override;
    // Ctrl+Home and Ctrl+End go to the first and last record in the same
    // column: a list's columns are fields, not cells to run to the end of.
    void KeyDownDefault(uint16_t& key, vcl::TShiftState shift) override;

  private:
    class Link;
    friend class TDBGridColumns;
    friend class TColumn;

    TDataSet* OpenDataSet() const;
    void DataChanged(bool activeChanged);
    void ColumnsChanged();
    void UpdateLayout();
    void FollowDataSet();
    void DropRows() const;
    const std::vector<rtl::String>& ReadRow(int recNo) const;

    std::unique_ptr<Link> link_;
    TDBGridColumns columns_{*this};
    TDBGridOptions dbOptions_;
    bool following_ = false;  // moving the current cell to the dataset's record

    // Rows read since the last data change: texts per column, by RecNo.
    static constexpr size_t kCachedRows = 128;
    mutable std::unordered_map<int, std::vector<rtl::String>> rows_;
    mutable std::deque<int> rowOrder_;  // oldest first
};

// ---- navigator ---------------------------------------------------------------

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbRefresh };
using TNavButtonSet = vcl::TSet<TNavigateBtn>;
using TNavClickEvent = std::function<void(vcl::TComponent* sender, TNavigateBtn button)>;

class TDBNavigator;

// The hints of a navigator's buttons, one per button in TNavigateBtn order;
// a button past the end of the list has no hint. Changes reach the buttons
// at once.
class RRHH_API TNavigatorHints {
  public:
    TNavigatorHints(const TNavigatorHints&) = delete;
    TNavigatorHints& operator=(const TNavigatorHints&) = delete;

    int Count() const { return list_.Count(); }
    const rtl::String& operator[](int index) const { return list_[index]; }
    void Set(int index, rtl::StringView hint);
    int Add(rtl::StringView hint);
    void Delete(int index);
    void Clear();
    void SetText(rtl::StringView text);
    const rtl::StringList& List() const { return list_; }

  private:
    friend class TDBNavigator;
    explicit TNavigatorHints(TDBNavigator& navigator) : navigator_(navigator) {}
    void Changed();

    TDBNavigator& navigator_;
    rtl::StringList list_;
};

// Buttons that move a data source's dataset: child speed buttons named
// "First", "Prior", "Next", "Last" and "Refresh" (glyph names "first",
// "prior", "next", "last", "refresh"), laid out side by side over the
// navigator's width. First and Prior are enabled while the dataset is open
// and not at Bof, Next and Last while not at Eof, Refresh while open.
// Refresh posts a pending edit, re-opens the dataset and goes back to the
// same record number (the last record when there are fewer); a client
// dataset with changes not yet applied refuses it.
class RRHH_API TDBNavigator : public vcl::TWinControl {
  public:
    explicit TDBNavigator(vcl::TComponent* owner);
    ~TDBNavigator() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TNavButtonSet VisibleButtons() const { return visibleButtons_; }
    void SetVisibleButtons(TNavButtonSet buttons);
    TNavigatorHints& Hints() { return hints_; }
    vcl::TSpeedButton* Button(TNavigateBtn button) const;

    // Runs a button's action: BeforeAction (which may raise to stop it),
    // the move, then OnNavClick. Nothing happens while the dataset is
    // closed. Errors are raised; a click on the child button goes through
    // vcl::Click, which shows them.
    void BtnClick(TNavigateBtn button);

    TNavClickEvent BeforeAction;
    TNavClickEvent OnNavClick;
    vcl::TEventRef FindEvent(rtl::StringView name) override;

  protected:
    void BoundsChanged() override;

  private:
    class Link;
    class NavButton;
    friend class TNavigatorHints;
    static constexpr int kButtonCount = nbRefresh + 1;

    void UpdateButtons();
    void ApplyHints();
    void LayoutButtons();
    void Refresh(TDataSet& dataSet);

    std::unique_ptr<Link> link_;
    NavButton* buttons_[kButtonCount] = {};
    TNavButtonSet visibleButtons_{nbFirst, nbPrior, nbNext, nbLast, nbRefresh};
    TNavigatorHints hints_{*this};
};

}  // namespace db
