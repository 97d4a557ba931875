// Data-aware controls: the edit, the grid and the navigator following a
// client dataset through a data source, and the input that moves it.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/db/ClientDataSet.h"
#include "platform/db/DataAwareControls.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Services.h"
#include "tests/support/FakeServer.h"

namespace {

using db::FieldKind;
using db::FieldType;

// Gives narrow strings that compare directly with plain literals in the expectations.
std::string U8(const rtl::String& s) {
    return rtl::ToUtf8(s);
}

// Contracts: two of employee 1001, one of 1002, one of 1003.
db::DataPacket ContractsPacket() {
    // The order matters to the tests: records 1 and 2 share an employee, so moving between them
    // leaves that field's text unchanged, and record 3 has a null sue_basi for the empty cell.
    return Packet({{u"cod_empl", FieldType::Integer, 0},
                   {u"nro_cont", FieldType::String, 10},
                   {u"sue_basi", FieldType::Float, 0}},
                  {{I(1001), T(u"C-1"), F(1500.5)},
                   {I(1001), T(u"C-2"), F(900)},
                   {I(1002), T(u"D-1"), N()},
                   {I(1003), T(u"E-1"), F(0.25)}});
}

// Fixture for the controls. SetUp wires connection, dataset and source but leaves the dataset
// closed, so a test can attach its controls first and watch what Open does to them.
class DBCtrlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server.packets[u"Contracts"] = ContractsPacket();
        ds->SetName(u"QryEmpleados");
        ds->SetProviderName(u"Contracts");
        ds->SetRemoteServer(conn);
        source->SetDataSet(ds);
        // Keeps the field pointer of each data change; a null entry means the whole record
        // changed.
        source->OnDataChange = [this](vcl::TComponent*, db::TField* field) {
            dataChanges.push_back(field);
        };
        form.AddObserver(&observer);
        // Pins the separators so number texts do not depend on the machine. The first of the pair
        // is the decimal one.
        rtl::OverrideRegionalSettings({u'.', u','});
    }
    void TearDown() override {
        // The observer is declared after the form and so is destroyed before it; left registered,
        // the form would keep a pointer to a dead object.
        form.RemoveObserver(&observer);
        // The error display is reached through shared services, so messages left there could show
        // up in a later test's Errors().
        vcl::Services().Reset();
        rtl::ResetRegionalSettings();
    }

    // Declares a field before the dataset opens. The component gets a name of its own, Qry plus
    // the field name, such as Qrycod_empl.
    db::TField* Declare(FieldType type, const char16_t* name, int size = 0,
                        FieldKind kind = FieldKind::Data) {
        return db::CreateField(ds, &owner, type, name, size, kind, rtl::String(u"Qry") + name);
    }
    // Failures during user input end up in the error display instead of reaching the test as
    // exceptions, so this is where tests look for them.
    std::vector<std::string> Errors() {
        std::vector<std::string> out;
        for (const rtl::String& m : vcl::Services().DefaultErrorDisplay().Messages()) {
            out.push_back(U8(m));
        }
        return out;
    }

    // What the form's presenter was told about one control.
    struct Observer : vcl::IChangeObserver {
        std::vector<std::tuple<vcl::TComponent*, vcl::ChangeKind>> changes;
        void OnControlChanged(vcl::TComponent* c, vcl::ChangeKind kind, int, int) override {
            changes.emplace_back(c, kind);
        }
        int Count(vcl::TComponent* c, vcl::ChangeKind kind) const {
            int n = 0;
            for (const auto& [who, what] : changes) {
                // The conditional binds more loosely than &&, so both parts of the pair must match
                // for an entry to count.
                n += who == c && what == kind ? 1 : 0;
            }
            return n;
        }
    };

    // Declaration order sets lifetimes: the form and its controls go first, then the owner with
    // dataset and source, and the server last.
    FakeServer server;
    vcl::TComponent owner{nullptr};
    TestConnection* conn = new TestConnection(&owner, server);
    db::TClientDataSet* ds = new db::TClientDataSet(&owner);
    db::TDataSource* source = new db::TDataSource(&owner);
    vcl::TForm form{nullptr};
    Observer observer;
    std::vector<db::TField*> dataChanges;
};

// ---- DisplayText -------------------------------------------------------------

TEST_F(DBCtrlsTest, DisplayTextOfEveryType) {
    const rtl::DateTime day = rtl::DateTime::FromParts(2024, 3, 5);
    const rtl::DateTime moment = rtl::DateTime::FromParts(2024, 12, 31, 7, 8, 9);
    server.packets[u"Types"] =
        Packet({{u"small", FieldType::SmallInt, 0},
                {u"large", FieldType::LargeInt, 0},
                {u"amount", FieldType::Float, 0},
                {u"name", FieldType::FixedChar, 6},
                {u"day", FieldType::DateTime, 0},
                {u"moment", FieldType::DateTime, 0},
                {u"flag", FieldType::Boolean, 0},
                {u"photo", FieldType::Blob, 0},
                {u"any", FieldType::Unknown, 0}},
               {{I(-7), rtl::Variant(int64_t{9000000000}), F(62.5), T(u"AB  "), rtl::Variant(day),
                 rtl::Variant(moment), rtl::Variant(true), rtl::Variant(rtl::Blob{1, 2}),
                 rtl::Variant(false)},
                {N(), N(), N(), N(), N(), N(), N(), N(), N()}});
    ds->SetProviderName(u"Types");
    // Replaces the separators pinned by SetUp, so 62.5 must come out as 62,5.
    rtl::OverrideRegionalSettings({u',', u'.'});
    ds->Open();
    // A date at midnight shows no time part, fixed-length text keeps its trailing blanks, a blob
    // shows a placeholder, and the Unknown field is shown by the value it holds.
    const std::vector<std::pair<const char16_t*, std::string>> cases = {
        {u"small", "-7"},  {u"large", "9000000000"}, {u"amount", "62,5"},
        {u"name", "AB  "}, {u"day", "05/03/2024"},   {u"moment", "31/12/2024 07:08:09"},
        {u"flag", "True"}, {u"photo", "(BLOB)"},     {u"any", "False"},
    };
    for (const auto& [name, text] : cases) {
        EXPECT_EQ(U8(ds->FieldByName(name)->DisplayText()), text) << U8(name);
    }
    // The second row is null throughout. Null wins over the type's own format, so even the blob
    // gives empty text and not its placeholder.
    ds->Next();
    for (const auto& [name, text] : cases) {
        EXPECT_EQ(ds->FieldByName(name)->DisplayText(), u"") << "null " << U8(name);
    }
}

// ---- TDBEdit -----------------------------------------------------------------

TEST_F(DBCtrlsTest, EditFollowsTheRecordAndReportsOnlyChangesOfTheTextShown) {
    auto* edit = new db::TDBEdit(&form);
    edit->SetParent(&form);
    std::vector<std::string> changes;
    edit->OnChange = [&](vcl::TComponent*) { changes.push_back(U8(edit->Text())); };
    edit->SetDataSource(source);
    edit->SetDataField(u"cod_empl");
    // The edit finds its field by name while the dataset is open; until then it has just the name.
    EXPECT_EQ(edit->Field(), nullptr) << "closed";

    ds->Open();
    EXPECT_EQ(edit->Field(), ds->FieldByName(u"cod_empl"));
    // The text stays 1001, so OnChange must not fire even though the record changed.
    ds->Next();       // C-2: same employee
    ds->Next();       // D-1
    ds->SetRecNo(4);  // E-1
    ds->SetRecNo(4);  // no move
    // Switching the field on record 4 replaces 1003 with E-1, which counts as a change of text.
    edit->SetDataField(u"nro_cont");
    ds->Close();
    // Five texts from seven steps: Open shows 1001, the second Next 1002, SetRecNo 1003, the new
    // field E-1 and Close the empty text. The move to C-2 and the repeated SetRecNo add nothing.
    EXPECT_EQ(changes, (std::vector<std::string>{"1001", "1002", "1003", "E-1", ""}));

    // A field written by code shows at once; a missing field shows nothing.
    ds->Open();
    ds->Edit();
    ds->FieldByName(u"nro_cont")->SetAsString(u"C-9");
    // The write is visible before Post, through the field's own change event.
    EXPECT_EQ(U8(edit->Text()), "C-9");
    edit->SetDataField(u"no_such_field");
    EXPECT_EQ(U8(edit->Text()), "");
    source->SetDataSet(nullptr);
    EXPECT_EQ(edit->Field(), nullptr);
}

TEST_F(DBCtrlsTest, TypingIsTakenOnlyWhenTheDataSetIsOrMayBePutInEdit) {
    struct Case {
        bool autoEdit;
        bool editFirst;
        bool accepted;
    };
    // Typing is refused just when AutoEdit is off and the dataset is still browsing; either
    // AutoEdit or an earlier Edit is enough.
    for (const Case c :
         {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
        SCOPED_TRACE(testing::Message()
                     << "autoEdit " << c.autoEdit << " editFirst " << c.editFirst);
        // A new edit per case, deleted at the end of the loop, so earlier ones do not follow the
        // dataset too.
        auto* edit = new db::TDBEdit(&form);
        edit->SetParent(&form);
        edit->SetDataSource(source);
        edit->SetDataField(u"nro_cont");
        source->SetAutoEdit(c.autoEdit);
        ds->Open();
        if (c.editFirst) {
            ds->Edit();
        }
        int changes = 0;
        // Hooked up after Open, so the text shown on opening is not counted.
        edit->OnChange = [&](vcl::TComponent*) { ++changes; };

        // Three inputs in a row: X is typed, then the whole text is replaced by C-7, then b is
        // added at its end. Accepted input therefore ends as C-7b.
        vcl::SendText(edit, u"X");
        EXPECT_EQ(vcl::SetEditText(edit, u"C-7"), c.accepted);
        vcl::SendText(edit, u"b");
        if (c.accepted) {
            EXPECT_EQ(ds->State(), db::DataSetState::Edit);
            EXPECT_EQ(U8(edit->Text()), "C-7b");
            EXPECT_EQ(U8(ds->FieldByName(u"nro_cont")->AsString()), "C-7b");
            // One change per input, with no extra one when the field's own change event comes back
            // to the edit.
            EXPECT_EQ(changes, 3);
        } else {
            EXPECT_EQ(ds->State(), db::DataSetState::Browse);
            // Refused input must not linger on screen: the edit still shows the field's value.
            EXPECT_EQ(U8(edit->Text()), "C-1");
            EXPECT_EQ(U8(ds->FieldByName(u"nro_cont")->AsString()), "C-1");
            EXPECT_EQ(changes, 0);
        }
        // Drops the unposted text, so the next case starts again from C-1.
        ds->Cancel();
        ds->Close();
        delete edit;
    }
}

TEST_F(DBCtrlsTest, TypedTextTheFieldCannotTakeIsReportedAndStaysShown) {
    auto* edit = new db::TDBEdit(&form);
    edit->SetParent(&form);
    edit->SetDataSource(source);
    edit->SetDataField(u"sue_basi");
    ds->Open();
    // The conversion fails inside the edit, which reports it and returns false. The wrong text
    // stays so the user can correct it.
    EXPECT_FALSE(vcl::SetEditText(edit, u"12x"));
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_EQ(U8(edit->Text()), "12x");
    EXPECT_EQ(ds->FieldByName(u"sue_basi")->AsFloat(), 1500.5) << "the field keeps its value";

    // Empty text clears a number; the text typed is not replaced by its echo.
    EXPECT_TRUE(vcl::SetEditText(edit, u""));
    // Emptying the edit stores null, not zero.
    EXPECT_TRUE(ds->FieldByName(u"sue_basi")->IsNull());
    EXPECT_TRUE(vcl::SetEditText(edit, u"7.50"));
    // The field holds 7.5 while the edit keeps 7.50 as typed. Rewriting the text during typing
    // would disturb the user's input.
    EXPECT_EQ(ds->FieldByName(u"sue_basi")->AsFloat(), 7.5);
    EXPECT_EQ(U8(edit->Text()), "7.50");
    ds->Post();
    // Leaving the record and coming back makes the edit show the field's own text again, so 7.50
    // becomes 7.5.
    ds->Next();
    ds->First();
    EXPECT_EQ(U8(edit->Text()), "7.5");
}

// ---- TDBGrid -----------------------------------------------------------------

class DBGridTest : public DBCtrlsTest {
  protected:
    void SetUp() override {
        DBCtrlsTest::SetUp();
        grid = new db::TDBGrid(&form);
        grid->SetParent(&form);
        grid->SetDataSource(source);
    }
    void AddColumns(std::initializer_list<const char16_t*> names) {
        for (const char16_t* name : names) {
            grid->Columns().Add().SetFieldName(name);
        }
    }
    // Reads one grid row across the current columns, so the length of the result also checks the
    // column count.
    std::vector<std::string> Row(int row) {
        std::vector<std::string> out;
        for (int c = 0; c < grid->ColCount(); ++c) {
            out.push_back(U8(grid->CellText(c, row)));
        }
        return out;
    }

    db::TDBGrid* grid = nullptr;
};

TEST_F(DBGridTest, ShowsTitlesFromTheLabelsAndOneRowPerRecord) {
    Declare(FieldType::Integer, u"cod_empl")->SetDisplayLabel(u"Identificación");
    Declare(FieldType::String, u"nro_cont", 10)->SetDisplayLabel(u"Nro. Contrato");
    // A hidden field is left out of the default columns but can still be shown by a column that
    // names it, as further down.
    Declare(FieldType::Float, u"sue_basi")->SetVisible(false);
    // The empty row under the titles exists for display; RecordCount keeps the true figure of 0.
    EXPECT_EQ(grid->RowCount(), 2) << "titles and one empty row while closed";
    EXPECT_EQ(grid->RecordCount(), 0);

    ds->Open();
    EXPECT_EQ(grid->Columns().Count(), 2) << "defaults: the visible fields";
    EXPECT_FALSE(grid->Columns().Customized());
    // One title row and four records, so record n sits on grid row n.
    EXPECT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(grid->FixedRows(), 1);
    EXPECT_EQ(grid->FixedCols(), 0);
    EXPECT_EQ(Row(0), (std::vector<std::string>{"Identificación", "Nro. Contrato"}));
    EXPECT_EQ(Row(3), (std::vector<std::string>{"1002", "D-1"}));

    // Given columns replace the defaults; a title set wins over the label.
    AddColumns({u"nro_cont", u"sue_basi", u"no_such_field"});
    grid->Columns()[0].SetTitle(u"Contrato");
    grid->Columns()[1].SetWidth(90);
    EXPECT_TRUE(grid->Columns().Customized());
    EXPECT_EQ(grid->ColCount(), 3);
    EXPECT_EQ(grid->ColWidth(1), 90);
    // The title falls back in steps: the column's own title, then the field's label, then the
    // field name. sue_basi has no label set, and no_such_field has no field at all, so both show
    // the name.
    EXPECT_EQ(Row(0), (std::vector<std::string>{"Contrato", "sue_basi", "no_such_field"}));
    EXPECT_EQ(Row(1), (std::vector<std::string>{"C-1", "1500.5", ""}));
    // A null value and a column without a field look the same: an empty cell, with no error.
    EXPECT_EQ(Row(3), (std::vector<std::string>{"D-1", "", ""}));
    // With titles on row 0 the four records fill rows 1 to 4, so row 5 is the first one outside.
    EXPECT_EQ(grid->CellText(0, 5), u"") << "past the records";
    EXPECT_EQ(grid->CellText(3, 1), u"") << "past the columns";

    // Without titles the records start at row 0.
    grid->SetOptions(grid->Options() - db::TDBGridOptions{db::dgTitles});
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->FixedRows(), 0);
    EXPECT_EQ(U8(grid->CellText(0, 0)), "C-1");

    // An empty result keeps one empty row.
    server.packets[u"Contracts"].rows.clear();
    // The rows already fetched live on the client, so the emptied packet shows once the dataset is
    // opened again.
    ds->Close();
    ds->Open();
    EXPECT_EQ(grid->RecordCount(), 0);
    EXPECT_EQ(grid->RowCount(), 1);
    EXPECT_EQ(grid->CellText(0, 0), u"");
}

TEST_F(DBGridTest, ReadsOnlyTheRowsAskedForAndRecalculatesAfterEveryChange) {
    std::vector<std::vector<rtl::Variant>> rows;
    // A thousand records make it plain if the grid reads them all: the calculation count would
    // jump far above the rows asked for.
    for (int i = 1; i <= 1000; ++i) {
        rows.push_back({I(i), T(u"C"), F(i)});
    }
    server.packets[u"Contracts"].rows = rows;
    Declare(FieldType::Integer, u"cod_empl");
    // The packet has no nombre column; its text comes from OnCalcFields alone.
    db::TField* name = Declare(FieldType::String, u"nombre", 20, FieldKind::Calculated);
    int calculations = 0;
    rtl::String suffix = u"a";
    // Runs when a record's calculated fields are needed, so the counter stands for records read.
    // The suffix is captured by reference, so later changes to it show in the next calculation.
    ds->OnCalcFields = [&](db::TDataSet* d) {
        ++calculations;
        name->SetAsString(d->FieldByName(u"cod_empl")->AsString() + suffix);
    };
    AddColumns({u"cod_empl", u"nombre"});
    ds->Open();
    // Starts the count after Open, leaving out whatever opening itself calculated.
    calculations = 0;

    // Six cells on three rows: the second cell of a row must come from the row already read.
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(U8(grid->CellText(1, row)), std::to_string(row) + "a");
        EXPECT_EQ(U8(grid->CellText(0, row)), std::to_string(row));
    }
    EXPECT_EQ(calculations, 3) << "one read per row asked for";
    grid->CellText(1, 2);
    EXPECT_EQ(calculations, 3) << "rows read stay until a data change";

    // Changing the suffix does not touch rows already read. The move that follows makes the grid
    // forget them, and row 2 then reads 2b instead of 2a.
    suffix = u"b";
    ds->Next();  // any data change drops them
    // Reset after the move, so a calculation made by Next itself is not counted.
    calculations = 0;
    EXPECT_EQ(U8(grid->CellText(1, 2)), "2b");
    EXPECT_EQ(calculations, 1);
    EXPECT_EQ(U8(grid->CellText(1, 1000)), "1000b");
}

TEST_F(DBGridTest, SelectingARowMovesTheDataSetAndTheGridFollowsItsMoves) {
    AddColumns({u"cod_empl", u"nro_cont"});
    int scrolls = 0;
    ds->AfterScroll = [&](db::TDataSet*) { ++scrolls; };
    ds->Open();
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_GT(observer.Count(grid, vcl::ChangeKind::RowCount), 0);
    // Clears what opening produced, so the counts below belong to the selection alone.
    dataChanges.clear();
    scrolls = 0;
    observer.changes.clear();

    // Grid row 3 is record 3, because the title takes row 0.
    ASSERT_TRUE(vcl::SelectCell(grid, 1, 3));
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(scrolls, 1);
    // One whole-record change in total. The grid hears of the move it caused itself, and must not
    // answer it with another move.
    EXPECT_EQ(dataChanges, (std::vector<db::TField*>{nullptr}));
    EXPECT_EQ(observer.Count(grid, vcl::ChangeKind::Contents), 1);
    // The title row is fixed and stands for no record, so it cannot be selected.
    EXPECT_FALSE(vcl::SelectCell(grid, 0, 0)) << "the title row";
    vcl::PressKey(grid, vcl::VK_DOWN);
    EXPECT_EQ(ds->RecNo(), 4);

    ds->First();
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->Col(), 1) << "the column stays";
    ds->Last();
    EXPECT_EQ(grid->Row(), 4);

    // A move the dataset refuses leaves the grid on the dataset's record.
    ds->BeforeScroll = [](db::TDataSet*) { throw rtl::EDatabaseError(u"no move"); };
    EXPECT_FALSE(vcl::SelectCell(grid, 0, 2));
    EXPECT_EQ(Errors(), (std::vector<std::string>{"no move"}));
    EXPECT_EQ(ds->RecNo(), 4);
    EXPECT_EQ(grid->Row(), 4);
    // Removed so that the next refusal can come from OnSelectCell alone.
    ds->BeforeScroll = nullptr;

    // So does a move OnSelectCell refuses, and the list is read-only.
    grid->OnSelectCell = [](vcl::TComponent*, int, int row, bool& ok) { ok = row != 2; };
    EXPECT_FALSE(vcl::SelectCell(grid, 0, 2));
    EXPECT_EQ(ds->RecNo(), 4);
    // Without dgEditing neither setting a cell nor typing reaches the field, and the dataset is
    // not even put in edit.
    EXPECT_FALSE(vcl::SetCellText(grid, 1, 4, u"Z-1"));
    vcl::SendText(grid, u"Z");
    EXPECT_EQ(U8(ds->FieldByName(u"nro_cont")->AsString()), "E-1");
    EXPECT_EQ(ds->State(), db::DataSetState::Browse);
}

TEST_F(DBGridTest, EditingWhenConfiguredWritesTheCurrentRecord) {
    AddColumns({u"cod_empl", u"nro_cont"});
    grid->SetOptions(grid->Options() | db::TDBGridOptions{db::dgEditing});
    // The cast reaches the base grid's Options, which TDBGrid hides behind its own set; dgEditing
    // must arrive there as goEditing.
    EXPECT_TRUE(static_cast<vcl::TCustomGrid*>(grid)->Options().Contains(vcl::goEditing));
    ds->Open();
    // Writing to row 2 first moves the dataset from record 1 to record 2, then puts it in edit, so
    // the text lands in the record shown on that row.
    ASSERT_TRUE(vcl::SetCellText(grid, 1, 2, u"C-8"));
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(ds->State(), db::DataSetState::Edit);
    EXPECT_EQ(U8(grid->CellText(1, 2)), "C-8");

    source->SetAutoEdit(false);
    // Post brings the dataset back to browsing. Still in edit, it could take the text even with
    // AutoEdit off.
    ds->Post();
    EXPECT_FALSE(vcl::SetCellText(grid, 1, 2, u"C-9")) << "AutoEdit off and browsing";
    EXPECT_EQ(U8(ds->FieldByName(u"nro_cont")->AsString()), "C-8");
}

// ---- TDBNavigator ------------------------------------------------------------

class DBNavigatorTest : public DBCtrlsTest {
  protected:
    void SetUp() override {
        DBCtrlsTest::SetUp();
        nav = new db::TDBNavigator(&form);
        nav->SetParent(&form);
        nav->SetDataSource(source);
    }
    // Enabled state of First, Prior, Next, Last, Refresh.
    std::string Enabled() {
        // One digit per button in a fixed order, so 00111 reads as First and Prior off, the rest
        // on.
        std::string out;
        for (auto b : {db::nbFirst, db::nbPrior, db::nbNext, db::nbLast, db::nbRefresh}) {
            out += nav->Button(b)->Enabled() ? '1' : '0';
        }
        return out;
    }
    // False when the button is disabled and also when the action behind it fails.
    bool Click(db::TNavigateBtn b) { return vcl::Click(nav->Button(b)); }

    db::TDBNavigator* nav = nullptr;
};

TEST_F(DBNavigatorTest, ButtonsMoveTheDataSetAndFollowBofAndEof) {
    EXPECT_EQ(nav->ControlCount(), 5);
    EXPECT_EQ(U8(nav->Button(db::nbNext)->Name()), "Next");
    EXPECT_EQ(U8(nav->Button(db::nbRefresh)->GlyphName()), "refresh");
    EXPECT_EQ(Enabled(), "00000") << "closed";

    ds->Open();
    // Opening stands at Bof, which turns off First and Prior.
    EXPECT_EQ(Enabled(), "00111");
    std::vector<db::TNavigateBtn> clicked;
    nav->OnNavClick = [&](vcl::TComponent*, db::TNavigateBtn b) { clicked.push_back(b); };
    EXPECT_TRUE(Click(db::nbNext));
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(Enabled(), "11111");
    EXPECT_TRUE(Click(db::nbLast));
    EXPECT_EQ(ds->RecNo(), 4);
    // Last sets Eof, so Next and Last go off; Refresh depends on the dataset being open, not on
    // the position.
    EXPECT_EQ(Enabled(), "11001");
    EXPECT_FALSE(Click(db::nbNext)) << "disabled at Eof";
    // BtnClick runs the action directly, without going through the button.
    nav->BtnClick(db::nbPrior);
    EXPECT_EQ(ds->RecNo(), 3);
    // SetRecNo reaches the last record without setting Eof. The Next that follows cannot move but
    // does set it, and the buttons must follow although no record change announces it.
    ds->SetRecNo(4);
    nav->BtnClick(db::nbNext);  // stops at the end: Eof without a data change
    EXPECT_EQ(Enabled(), "11001");
    nav->BtnClick(db::nbFirst);
    EXPECT_EQ(Enabled(), "00111");
    // Five entries: direct BtnClick calls raise the event too, while the click on the disabled
    // Next left no trace.
    EXPECT_EQ(clicked, (std::vector<db::TNavigateBtn>{db::nbNext, db::nbLast, db::nbPrior,
                                                      db::nbNext, db::nbFirst}));

    // BeforeAction may stop a move.
    nav->BeforeAction = [](vcl::TComponent*, db::TNavigateBtn) {
        throw rtl::EDatabaseError(u"stop");
    };
    EXPECT_FALSE(Click(db::nbLast));
    EXPECT_EQ(ds->RecNo(), 1);

    // Both events bind by name.
    EXPECT_TRUE(nav->FindEvent(u"onnavclick"));
    EXPECT_TRUE(nav->FindEvent(u"BeforeAction"));

    server.packets[u"Contracts"].rows.clear();
    ds->Close();
    ds->Open();
    // With no records the dataset is at both ends at once, which leaves Refresh as the one usable
    // button.
    EXPECT_EQ(Enabled(), "00001") << "empty";
}

TEST_F(DBNavigatorTest, RefreshReopensOnTheSameRecordWithOneDataChange) {
    ds->Open();
    ds->SetRecNo(3);
    dataChanges.clear();
    const int fetches = server.getRecordsCount;
    // Indices start at 0: row 2, column 1 is nro_cont of the third record, the one the dataset
    // stands on.
    server.packets[u"Contracts"].rows.Set(2, 1, T(u"D-2"));
    EXPECT_TRUE(Click(db::nbRefresh));
    // Exactly one new fetch, so the row comes from the server and not from the client's copy.
    EXPECT_EQ(server.getRecordsCount, fetches + 1);
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(U8(ds->FieldByName(u"nro_cont")->AsString()), "D-2");
    // Closing, opening and returning to record 3 reach the listeners as one whole-record change,
    // so controls do not flicker through record 1.
    EXPECT_EQ(dataChanges, (std::vector<db::TField*>{nullptr}));

    // Fewer records: the last one.
    ds->Last();
    server.packets[u"Contracts"].rows.resize(2);
    nav->BtnClick(db::nbRefresh);
    // The dataset stood on record 4 of 4. With two rows left that position no longer exists, and
    // it settles on 2.
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(Enabled(), "11111") << "SetRecNo leaves Bof and Eof off";

    // Logged changes are not thrown away.
    ds->Edit();
    ds->FieldByName(u"nro_cont")->SetAsString(u"C-5");
    // Refresh would fetch the rows anew and lose C-5, so it is refused with a message. The test
    // does not post the edit, yet afterwards it counts as one logged change.
    EXPECT_FALSE(Click(db::nbRefresh));
    EXPECT_EQ(ds->ChangeCount(), 1);
    EXPECT_EQ(U8(ds->FieldByName(u"nro_cont")->AsString()), "C-5");
    EXPECT_EQ(Errors().size(), 1u);

    // A failed re-open leaves the dataset closed and the controls told.
    ds->CancelUpdates();
    server.failure = u"server down";
    EXPECT_FALSE(Click(db::nbRefresh));
    EXPECT_FALSE(ds->Active());
    // The dataset has ended up closed, so the navigator must switch off even Refresh.
    EXPECT_EQ(Enabled(), "00000");
}

TEST_F(DBNavigatorTest, HintsAndVisibleButtonsReachTheButtons) {
    EXPECT_EQ(U8(nav->Button(db::nbFirst)->Hint()), "Primer registro");
    // Editing the list reaches the buttons at once, and an emptied list leaves them without hints
    // instead of bringing back the defaults.
    nav->Hints().Clear();
    for (auto b : {db::nbFirst, db::nbPrior, db::nbNext, db::nbLast, db::nbRefresh}) {
        EXPECT_EQ(nav->Button(b)->Hint(), u"");
    }
    // Hints match buttons by position, so the first entry belongs to First.
    nav->Hints().Add(u"Inicio");
    EXPECT_EQ(U8(nav->Button(db::nbFirst)->Hint()), "Inicio");

    nav->SetBounds(0, 0, 100, 20);
    // Hidden buttons take no room: the remaining three share the full width, starting at the left
    // edge.
    nav->SetVisibleButtons({db::nbPrior, db::nbNext, db::nbRefresh});
    EXPECT_FALSE(nav->Button(db::nbFirst)->Visible());
    const vcl::TControl* prior = nav->Button(db::nbPrior);
    const vcl::TControl* next = nav->Button(db::nbNext);
    const vcl::TControl* refresh = nav->Button(db::nbRefresh);
    // 100 divided by 3 leaves one pixel over, which goes to the first visible button: widths 34,
    // 33 and 33 at 0, 34 and 67. The last one ends exactly at 100, with no gap at the right.
    EXPECT_EQ(std::make_tuple(prior->Left(), prior->Width(), prior->Height()),
              std::make_tuple(0, 34, 20));
    EXPECT_EQ(std::make_tuple(next->Left(), next->Width()), std::make_tuple(34, 33));
    EXPECT_EQ(refresh->Left() + refresh->Width(), 100);
}

}  // namespace
