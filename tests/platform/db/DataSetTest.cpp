// Opening and binding fields, navigation, filters, searching, calculated
// and lookup fields, and editing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/ClientDataSet.h"
#include "tests/support/FakeServer.h"

namespace {

using db::FieldKind;
using db::FieldType;

// Joins a fake server, an owner and a connection for one test at a time. A dataset asks the server
// for the packet stored under its provider name at each open, so a test can replace that packet
// between Close and Open and see the new result. Members are destroyed in reverse order of
// declaration, so server, declared first, outlives owner and the components handed to it.
class DataSetTest : public ::testing::Test {
  protected:
    FakeServer server;
    vcl::TComponent owner{nullptr};
    TestConnection* conn = new TestConnection(&owner, server);

    // The expectations below count on these four records: units 10 and 20 have cod_empr 1, units
    // 30 and 40 have cod_empr 3, and unit 40 has a null name. Changing UnitsPacket changes those
    // numbers too.
    void SetUp() override { server.packets[u"Units"] = UnitsPacket(); }

    // Returns the dataset closed, so fields can still be declared and handlers set before the
    // first open. The name shows up in error messages and in the names Declare builds, so a test
    // with two datasets from here gives them different names.
    db::TClientDataSet* NewDataSet(const char16_t* provider, const char16_t* name = u"Qry") {
        auto* ds = new db::TClientDataSet(&owner);
        ds->SetName(name);
        ds->SetProviderName(provider);
        ds->SetRemoteServer(conn);
        return ds;
    }

    // Called while the dataset is closed, because fields are bound to columns by Open. The
    // component name joins dataset and field, for example "Qry" and "cod_unid" to "Qrycod_unid",
    // so SetName has to come first, as it does in NewDataSet.
    db::TField* Declare(db::TClientDataSet* ds, FieldType type, const char16_t* name, int size = 0,
                        FieldKind kind = FieldKind::Data) {
        return db::CreateField(ds, &owner, type, name, size, kind, ds->Name() + name);
    }

    // The cod_unid of every visible record, walking from the first.
    static std::vector<int> Units(db::TDataSet* ds) {
        std::vector<int> out;
        // Moves the real cursor: afterwards the dataset stands on its last visible record with Eof
        // set, and the caller's position is lost. With no visible record the loop body never runs
        // and the list stays empty.
        for (ds->First(); !ds->Eof(); ds->Next()) {
            out.push_back(ds->FieldByName(u"cod_unid")->AsInteger());
        }
        return out;
    }
};

// ---- opening --------------------------------------------------------------

TEST_F(DataSetTest, DeclaredFieldsBindToColumnsIgnoringCase) {
    auto* ds = NewDataSet(u"Units");
    db::TField* empresa = Declare(ds, FieldType::SmallInt, u"COD_EMPR");
    db::TField* nombre = Declare(ds, FieldType::FixedChar, u"NOM_UNID", 5);
    // Declared as Float over a column of whole numbers. The declared type wins, so the value must
    // come back as a double, which the check on the held alternative proves and a comparison of
    // numbers alone would not.
    db::TField* unidad = Declare(ds, FieldType::Float, u"Cod_Unid");
    ds->Open();
    EXPECT_EQ(ds->FieldCount(), 3);
    EXPECT_EQ(ds->FieldByName(u"cod_empr"), empresa);
    EXPECT_EQ(empresa->AsInteger(), 1);
    EXPECT_EQ(nombre->AsString(), u"Venta");  // "Ventas" cut to the declared 5
    EXPECT_TRUE(std::holds_alternative<double>(unidad->Value().Raw()));
    EXPECT_EQ(unidad->AsFloat(), 10.0);

    // Another open whose columns come in another order binds again.
    ds->Close();
    // The same three columns in another order, with the name first. Had the fields kept the
    // positions of the first open, empresa would now read the text "Planta" instead of 3.
    db::DataPacket swapped = Packet({{u"nom_unid", FieldType::FixedChar, 40},
                                     {u"cod_unid", FieldType::Integer, 0},
                                     {u"cod_empr", FieldType::SmallInt, 0}},
                                    {{T(u"Planta"), I(30), I(3)}});
    server.packets[u"Units"] = swapped;
    ds->Open();
    EXPECT_EQ(empresa->AsInteger(), 3);
    EXPECT_EQ(unidad->AsFloat(), 30.0);
    EXPECT_EQ(nombre->AsString(), u"Plant");
}

TEST_F(DataSetTest, ADeclaredFieldMissingFromTheResultFailsTheOpen) {
    auto* ds = NewDataSet(u"Units", u"QryUnidades");
    Declare(ds, FieldType::SmallInt, u"cod_empr");
    // The last letters differ from the column cod_unid: UNDI against UNID. Only case is ignored in
    // matching, so this field finds no column and the open has to fail.
    Declare(ds, FieldType::Integer, u"COD_UNDI");
    try {
        ds->Open();
        // FAIL() ends the test function at once, so the checks after the handler run only when the
        // exception was thrown.
        FAIL() << "opened without COD_UNDI";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), u"QryUnidades: No se encontró el campo 'COD_UNDI'");
    }
    EXPECT_FALSE(ds->Active());
    // cod_empr does exist in the result, yet it must not keep a value from the open that failed.
    EXPECT_TRUE(ds->Fields()[0]->IsNull());
}

TEST_F(DataSetTest, WithoutDeclaredFieldsTheResultGivesFieldsUntilClose) {
    auto* ds = NewDataSet(u"Units");
    EXPECT_EQ(ds->FieldCount(), 0);
    ds->Open();
    ASSERT_EQ(ds->FieldCount(), 3);
    EXPECT_EQ(ds->Field(2)->FieldName(), u"nom_unid");
    EXPECT_EQ(ds->FieldByName(u"NOM_UNID")->DataType(), FieldType::FixedChar);
    EXPECT_EQ(ds->FieldByName(u"COD_UNID")->AsInteger(), 10);
    // Fields that came from the result go away with it: the list is empty again, FindField answers
    // with a null pointer and FieldByName throws.
    ds->Close();
    EXPECT_EQ(ds->FieldCount(), 0);
    EXPECT_EQ(ds->FindField(u"cod_unid"), nullptr);
    EXPECT_THROW(ds->FieldByName(u"cod_unid"), rtl::EDatabaseError);
    ds->Open();  // built again for the next open
    EXPECT_EQ(ds->FieldCount(), 3);
    // Holds on to a field built by the open. After Close it is no longer in the dataset's list,
    // but the object must still be there to answer, and it reads as null.
    db::TField* kept = ds->Field(1);
    ds->Close();
    EXPECT_TRUE(kept->IsNull());

    // Another statement on the same dataset gets the fields of its own result.
    server.packets[u"Units"] =
        Packet({{u"POR_UNDI", FieldType::Float, 0}, {u"nom_unid", FieldType::String, 10}},
               {{F(62.5), T(u"x")}});
    // The fields must follow the new packet in number, order and type: nom_unid is now String
    // where it was FixedChar, and cod_unid is gone.
    ds->Open();
    ASSERT_EQ(ds->FieldCount(), 2);
    EXPECT_EQ(ds->FieldByName(u"por_undi")->AsFloat(), 62.5);
    EXPECT_EQ(ds->FieldByName(u"nom_unid")->DataType(), FieldType::String);
    EXPECT_EQ(ds->FindField(u"cod_unid"), nullptr);
}

TEST_F(DataSetTest, FailuresToReachTheServerLeaveTheDatasetClosed) {
    // Built by hand because NewDataSet always sets a remote server.
    auto* orphan = new db::TClientDataSet(&owner);
    orphan->SetProviderName(u"Units");
    try {
        orphan->Open();
        FAIL() << "opened without a remote server";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), u"Falta el servidor remoto");
    }
    EXPECT_FALSE(orphan->Active());

    auto* ds = NewDataSet(u"Units");
    // The server's own text has to reach the caller unchanged, without the dataset name that a
    // missing field puts in front of its message.
    server.failure = u"no such table: NM_CUDIS";
    try {
        ds->Open();
        FAIL() << "opened against a failing server";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), u"no such table: NM_CUDIS");
    }
    EXPECT_FALSE(ds->Active());
}

TEST_F(DataSetTest, AClosedDatasetReadsAsNull) {
    auto* ds = NewDataSet(u"Units");
    db::TField* f = Declare(ds, FieldType::FixedChar, u"nom_unid", 40);
    EXPECT_TRUE(f->IsNull());
    EXPECT_EQ(f->AsString(), u"");
    EXPECT_EQ(ds->RecordCount(), 0);
    EXPECT_TRUE(ds->IsEmpty());
    // Reading a closed dataset gives null, empty text or zero, but moving in it is an error.
    EXPECT_THROW(ds->First(), rtl::EDatabaseError);
}

// ---- navigation -----------------------------------------------------------

TEST_F(DataSetTest, NavigationOverTheRecords) {
    auto* ds = NewDataSet(u"Units");
    int afterScroll = 0;
    ds->AfterScroll = [&](db::TDataSet*) { ++afterScroll; };
    ds->Open();
    // Open makes the first record current, and that already counts as one scroll.
    EXPECT_EQ(afterScroll, 1);
    EXPECT_EQ(ds->RecordCount(), 4);
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_TRUE(ds->Bof());
    EXPECT_FALSE(ds->Eof());

    EXPECT_EQ(Units(ds), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_TRUE(ds->Eof());
    // Eof is a flag, not a position after the last record: RecNo stays at 4 while it is set. That
    // is why the Prior below lands on record 3 and not on 4.
    EXPECT_EQ(ds->RecNo(), 4);
    EXPECT_EQ(ds->MoveBy(1), 0);  // already past the last one

    ds->Prior();
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_FALSE(ds->Eof());
    // MoveBy returns the distance really covered. From record 3 a move of -10 stops at record 1,
    // which gives -2, and running into the start sets Bof.
    EXPECT_EQ(ds->MoveBy(-10), -2);
    EXPECT_TRUE(ds->Bof());
    EXPECT_EQ(ds->MoveBy(2), 2);
    EXPECT_EQ(ds->FieldByName(u"cod_unid")->AsInteger(), 30);
    ds->Last();
    // Last sets Eof by itself, while Units needed one more Next after reaching the last record.
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->RecNo(), 4);
    ds->SetRecNo(2);
    EXPECT_EQ(ds->FieldByName(u"cod_unid")->AsInteger(), 20);
}

TEST_F(DataSetTest, AnEmptyResultIsAtBothEnds) {
    server.packets[u"Empty"] = Packet({{u"cod_unid", FieldType::Integer, 0}}, {});
    auto* ds = NewDataSet(u"Empty");
    ds->Open();
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_TRUE(ds->Bof());
    EXPECT_TRUE(ds->Eof());
    // Record numbers start at 1, so 0 stands for having no current record. Reading and moving are
    // harmless here, the field being null and the move covering 0, but Delete needs a record and
    // throws.
    EXPECT_EQ(ds->RecNo(), 0);
    EXPECT_TRUE(ds->FieldByName(u"cod_unid")->IsNull());
    EXPECT_EQ(ds->MoveBy(1), 0);
    EXPECT_THROW(ds->Delete(), rtl::EDatabaseError);
}

// ---- filters --------------------------------------------------------------

class FilterTest : public DataSetTest {
  protected:
    db::TClientDataSet* ds = nullptr;
    // Replaces the base SetUp without calling it, since it stores the Units packet itself. The
    // fifth record has a cod_empr of its own and an apostrophe in its name, for the doubled quote
    // in the filter cases. The dataset is left open with filtering off.
    void SetUp() override {
        db::DataPacket units = UnitsPacket();
        units.rows.push_back({I(5), I(50), T(u"O'Brien")});
        server.packets[u"Units"] = units;
        ds = NewDataSet(u"Units");
        ds->Open();
    }
};

TEST_F(FilterTest, VisibleRecordsAreThoseTheExpressionHoldsFor) {
    // Field names ignore case while text values do not, so 'planta' finds nothing. A comparison
    // with the null name of unit 40 is neither true nor false, and "not" keeps it that way: both
    // <> 'Planta' and not = 'Planta' leave unit 40 out. Only "is null" reaches it.
    const struct {
        const char16_t* filter;
        std::vector<int> units;
    } cases[] = {
        {u"cod_empr > 0", {10, 20, 30, 40, 50}},
        {u"cod_empr = 3", {30, 40}},
        {u" cod_empr >= 0 ", {10, 20, 30, 40, 50}},
        {u"COD_EMPR = 1 AND cod_unid > 10", {20}},
        {u"cod_empr = 1 or cod_unid = 40", {10, 20, 40}},
        {u"not (cod_empr = 1)", {30, 40, 50}},
        {u"cod_empr = 1 and (cod_unid = 10 or cod_unid = 20)", {10, 20}},
        {u"cod_empr = 1 and cod_unid = 10 or cod_unid = 20", {10, 20}},
        {u"30 <= cod_unid", {30, 40, 50}},
        {u"cod_unid >= 25.5 and cod_unid <> 50", {30, 40}},
        {u"cod_empr = -1", {}},
        {u"cod_unid < cod_empr", {}},
        {u"nom_unid = 'Planta'", {30}},
        {u"nom_unid = 'planta'", {}},
        {u"Nom_Unid = 'O''Brien'", {50}},
        {u"nom_unid <> 'Planta'", {10, 20, 50}},  // the null name is not different
        {u"not nom_unid = 'Planta'", {10, 20, 50}},
        {u"nom_unid is null", {40}},
        {u"nom_unid IS NOT NULL and cod_empr <> 1", {30, 50}},
        {u"nom_unid < 'P'", {20, 50}},
        {u"cod_empr = '3'", {30, 40}},
        {u"[cod_unid] = 20", {20}},
    };
    // Filtering goes on before any expression is set, so each SetFilter in the loop takes effect
    // at once.
    ds->SetFiltered(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(rtl::ToUtf8(c.filter));
        ds->SetFilter(c.filter);
        EXPECT_EQ(Units(ds), c.units);
        // RecordCount counts visible records, not the five loaded ones; for "cod_empr = -1" it is
        // 0.
        EXPECT_EQ(ds->RecordCount(), static_cast<int>(c.units.size()));
    }
}

TEST_F(FilterTest, AMalformedExpressionIsRefusedAndTheOldOneStays) {
    // The known state that each refused text must leave behind: units 30 and 40 visible, so a
    // record count of 2.
    ds->SetFilter(u"cod_empr = 3");
    ds->SetFiltered(true);
    const char16_t* bad[] = {u"cod_empr >",           u"cod_empr = 'abc",  u"(cod_empr = 1",
                             u"cod_empr 1",           u"cod_empr = 1 and", u"= 1",
                             u"cod_empr = 1)",        u"cod_empr # 1",     u"cod_empr is 1",
                             u"cod_empr = 1 cod_unid"};
    for (const char16_t* text : bad) {
        SCOPED_TRACE(rtl::ToUtf8(text));
        try {
            ds->SetFilter(text);
            // Unlike FAIL(), this records the failure and goes on, so the remaining texts are
            // still tried.
            ADD_FAILURE() << "accepted";
        } catch (const rtl::EDatabaseError& e) {
            // The message must quote the whole refused expression, so that a user can tell which
            // filter was wrong.
            EXPECT_NE(e.Message().find(u"'" + rtl::String(text) + u"'"), rtl::String::npos)
                << rtl::ToUtf8(e.Message());
        }
        EXPECT_EQ(ds->Filter(), u"cod_empr = 3");
        EXPECT_EQ(ds->RecordCount(), 2);
    }
}

TEST_F(FilterTest, AnUnknownFieldIsRefusedWhenTheFilterIsApplied) {
    ds->SetFilter(u"cod_xxx = 3");  // parses; fields are known only when applied
    EXPECT_THROW(ds->SetFiltered(true), rtl::EDatabaseError);
    // The flag has to fall back to off when applying fails; otherwise the dataset would claim a
    // filter that hides nothing.
    EXPECT_FALSE(ds->Filtered());
    EXPECT_EQ(ds->RecordCount(), 5);
}

TEST_F(FilterTest, AStoredExpressionHasNoEffectUntilFilteringIsOn) {
    ds->SetFilter(u"cod_empr = 3");
    EXPECT_EQ(ds->RecordCount(), 5);
    ds->Close();
    // Both the text and the flag survive while the dataset is closed, and Open applies them to the
    // new records.
    ds->SetFiltered(true);
    ds->Open();
    EXPECT_EQ(Units(ds), (std::vector<int>{30, 40}));
}

TEST_F(FilterTest, ChangingTheFilterMovesToTheFirstVisibleRecord) {
    ds->SetFiltered(true);
    // Record 4 is unit 40, which also passes the filter set next. The cursor still goes to unit
    // 30, so the move does not depend on the current record being hidden.
    ds->SetRecNo(4);
    ds->SetFilter(u"cod_empr = 3");
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_EQ(ds->FieldByName(u"cod_unid")->AsInteger(), 30);
    // RecNo counts visible records only, so 2 is now unit 40. Turning the filter off goes back to
    // unit 10 rather than staying there.
    ds->SetRecNo(2);
    ds->SetFiltered(false);
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_EQ(ds->FieldByName(u"cod_unid")->AsInteger(), 10);
}

// ---- locate and lookup -----------------------------------------------------

TEST_F(FilterTest, LocateOnTwoFieldsIsExactAndCaseSensitive) {
    int scrolls = 0;
    // Set after the dataset was opened in SetUp, so the scroll of the open is not counted.
    ds->AfterScroll = [&](db::TDataSet*) { ++scrolls; };
    EXPECT_TRUE(ds->Locate(u"cod_empr;nom_unid", {I(3), T(u"Planta")}));
    EXPECT_EQ(ds->FieldByName(u"cod_unid")->AsInteger(), 30);
    EXPECT_EQ(scrolls, 1);

    // In turn: another case, only the start of the name, a trailing blank, and the right name
    // under the wrong cod_empr. A miss must leave the cursor on unit 30 and fire no scroll.
    const std::vector<std::vector<rtl::Variant>> misses = {
        {I(3), T(u"planta")}, {I(3), T(u"Plant")}, {I(3), T(u"Planta ")}, {I(1), T(u"Planta")}};
    for (const auto& values : misses) {
        EXPECT_FALSE(ds->Locate(u"cod_empr;nom_unid", values));
        EXPECT_EQ(ds->FieldByName(u"cod_unid")->AsInteger(), 30);
    }
    EXPECT_EQ(scrolls, 1);

    EXPECT_TRUE(ds->Locate(u"cod_unid", {F(20.0)}));  // numbers compare by value
    // A null key matches a null value here, unlike an = in a filter, and the blank after the
    // semicolon is not part of the field name. Of the two records with cod_empr 3, only unit 40
    // has no name.
    EXPECT_TRUE(ds->Locate(u"cod_empr; nom_unid", {I(3), N()}));
    EXPECT_EQ(ds->FieldByName(u"cod_unid")->AsInteger(), 40);
    // There must be as many values as key fields; a short list throws instead of matching on the
    // first field alone.
    EXPECT_THROW(ds->Locate(u"cod_empr;nom_unid", {I(3)}), rtl::EDatabaseError);
    EXPECT_THROW(ds->Locate(u"cod_xxx", {I(3)}), rtl::EDatabaseError);
}

TEST_F(FilterTest, LocateAndLookupSeeOnlyVisibleRecordsAndLookupDoesNotMove) {
    ds->SetFilter(u"cod_empr = 1");
    ds->SetFiltered(true);
    EXPECT_FALSE(ds->Locate(u"cod_unid", {I(30)}));
    // Leaves record 1, so that finding unit 10 there and still standing on record 2 afterwards
    // shows that Lookup did not move the cursor.
    ds->Next();
    // Unit 30 does have a name, "Planta", so a null here can only mean that the hidden record was
    // not found.
    EXPECT_TRUE(ds->Lookup(u"cod_unid", {I(30)}, u"nom_unid").IsNull());
    EXPECT_EQ(ds->Lookup(u"cod_unid", {I(10)}, u"nom_unid").AsString(), u"Ventas");
    EXPECT_EQ(ds->RecNo(), 2);
}

// ---- calculated and lookup fields -------------------------------------------

class CalcTest : public DataSetTest {
  protected:
    db::TClientDataSet* ds = nullptr;
    db::TField* unidad = nullptr;
    db::TField* doble = nullptr;
    int calculations = 0;
    // Starts as Inactive so that a handler that never ran cannot pass the check for CalcFields.
    db::DataSetState stateSeen = db::DataSetState::Inactive;

    void SetUp() override {
        DataSetTest::SetUp();
        ds = NewDataSet(u"Units");
        unidad = Declare(ds, FieldType::Integer, u"cod_unid");
        doble = Declare(ds, FieldType::Integer, u"Doble", 0, FieldKind::Calculated);
        // Runs with the dataset in CalcFields state, where calculated fields can be written and
        // data fields cannot. unidad must read the record being computed, not the current one: for
        // record 3 it gives 30, and doble becomes 60. A test may put its own handler in place
        // before opening.
        ds->OnCalcFields = [this](db::TDataSet* d) {
            ++calculations;
            stateSeen = d->State();
            doble->SetAsInteger(unidad->AsInteger() * 2);
        };
    }
};

TEST_F(CalcTest, ComputedEachTimeARecordBecomesCurrentOrIsRead) {
    ds->Open();
    EXPECT_EQ(calculations, 1);
    EXPECT_EQ(stateSeen, db::DataSetState::CalcFields);
    EXPECT_EQ(ds->State(), db::DataSetState::Browse);
    EXPECT_EQ(doble->AsInteger(), 20);
    ds->Next();
    EXPECT_EQ(calculations, 2);
    EXPECT_EQ(doble->AsInteger(), 40);

    // Reading the same record twice computes it twice.
    int seen = 0;
    ds->WithRecord(3, [&] { seen = doble->AsInteger(); });
    EXPECT_EQ(seen, 60);
    // The handler runs even though only a data field is read. The count goes from 1 at the open to
    // 2 at Next and 4 after the two calls, so bringing the current record back adds no run.
    ds->WithRecord(3, [&] { seen = unidad->AsInteger(); });
    EXPECT_EQ(seen, 30);
    EXPECT_EQ(calculations, 4);
    // The current record is back, with its values.
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(unidad->AsInteger(), 20);
    EXPECT_EQ(doble->AsInteger(), 40);
    // Record numbers run from 1 to 4 here, so 5 is out of range.
    EXPECT_THROW(ds->WithRecord(5, [] {}), rtl::EListError);
}

TEST_F(CalcTest, TheHandlerMayOpenOtherDatasetsButNotWriteDataFields) {
    auto* employees = NewDataSet(u"Employees", u"QryBiEmple");
    server.packets[u"Employees"] = Packet({{u"NOM_EMPL", FieldType::String, 25}}, {{T(u"Ana")}});
    db::TField* nombre = Declare(ds, FieldType::String, u"Nombre", 25, FieldKind::Calculated);
    ds->OnCalcFields = [&](db::TDataSet*) {
        // Closing first makes the next Open ask the server again, so each calculation costs one
        // query.
        employees->Close();
        employees->Open();
        nombre->SetAsString(employees->FieldByName(u"NOM_EMPL")->AsString());
    };
    ds->Open();
    // Taken after the open, which has already run the handler for the first record. The two
    // WithRecord calls must then add exactly two queries, though both read record 1.
    const int queries = server.getRecordsCount;
    ds->WithRecord(1, [] {});
    ds->WithRecord(1, [] {});
    EXPECT_EQ(server.getRecordsCount, queries + 2);  // no employee is cached
    EXPECT_EQ(nombre->AsString(), u"Ana");

    // A data field is refused in CalcFields state, and the exception leaves through the Next that
    // started the calculation.
    ds->OnCalcFields = [&](db::TDataSet*) { unidad->SetAsInteger(1); };
    EXPECT_THROW(ds->Next(), rtl::EDatabaseError);
}

TEST_F(CalcTest, AFailingHandlerFailsTheOpen) {
    ds->OnCalcFields = [](db::TDataSet*) { throw rtl::EDatabaseError(u"server down"); };
    // Open computes the first record, so the handler's exception comes out of Open and the dataset
    // must end up closed.
    EXPECT_THROW(ds->Open(), rtl::EDatabaseError);
    EXPECT_FALSE(ds->Active());
}

TEST_F(DataSetTest, LookupFieldsTakeTheVisibleMatchOfTheLookupDataset) {
    auto* units = NewDataSet(u"Units", u"QryUnidades");
    // Two codes that exist among the units and one, 99, that does not.
    server.packets[u"Rows"] =
        Packet({{u"COD_UNDI", FieldType::Integer, 0}}, {{I(10)}, {I(30)}, {I(99)}});
    auto* rows = NewDataSet(u"Rows", u"QryNmUndie");
    Declare(rows, FieldType::Integer, u"COD_UNDI");
    db::TField* name = Declare(rows, FieldType::String, u"DtfNmbUnidad", 4, FieldKind::Lookup);
    // The four settings work together: the value of COD_UNDI in rows is searched in cod_unid of
    // units, and nom_unid of the record found becomes the field's value.
    name->SetLookupDataSet(units);
    name->SetKeyFields(u"COD_UNDI");
    name->SetLookupKeyFields(u"cod_unid");
    name->SetLookupResultField(u"nom_unid");

    rows->Open();
    EXPECT_TRUE(name->IsNull());  // units closed
    units->Open();
    // Any record but the first will do, to show below that searching for 10, 30 and 99 leaves the
    // cursor of units where it was.
    units->SetRecNo(2);
    // Makes the first record current again, now that units is open, so the name can be found.
    rows->First();
    EXPECT_EQ(name->AsString(), u"Vent");  // cut to the lookup field's size
    rows->Next();
    EXPECT_EQ(name->AsString(), u"Plan");
    rows->Next();
    EXPECT_TRUE(name->IsNull());  // no unit 99
    EXPECT_EQ(units->RecNo(), 2);

    units->SetFilter(u"cod_empr = 1");
    units->SetFiltered(true);
    rows->SetRecNo(2);
    EXPECT_TRUE(name->IsNull());  // unit 30 is filtered out

    // The lookup dataset may go first.
    vcl::TComponent::Free(units);
    rows->First();
    EXPECT_TRUE(name->IsNull());
    // The field must forget a lookup dataset that has been freed; a pointer kept here would dangle
    // at the next move in rows.
    EXPECT_EQ(name->LookupDataSet(), nullptr);
}

// ---- editing --------------------------------------------------------------

TEST_F(DataSetTest, AppendPostsThroughBeforePost) {
    auto* ds = NewDataSet(u"Units");
    db::TField* unidad = Declare(ds, FieldType::Integer, u"cod_unid");
    db::TField* nombre = Declare(ds, FieldType::FixedChar, u"nom_unid", 40);
    nombre->SetRequired(true);
    std::vector<std::string> events;
    ds->BeforePost = [&](db::TDataSet*) {
        // Recorded before the handler can throw, so refused posts are counted as well.
        events.push_back("before");
        if (unidad->AsInteger() < 0) {
            throw rtl::EDatabaseError(u"negative unit");
        }
    };
    ds->AfterPost = [&](db::TDataSet*) { events.push_back("after"); };
    ds->Open();

    ds->Append();
    EXPECT_EQ(ds->State(), db::DataSetState::Insert);
    // The new record already counts as the fifth while it is still pending.
    EXPECT_EQ(ds->RecNo(), 5);
    unidad->SetAsInteger(-1);
    EXPECT_THROW(ds->Post(), rtl::EDatabaseError);  // refused by the handler
    // A refused Post keeps the record in Insert state with its values, so they can be corrected
    // and posted again.
    EXPECT_EQ(ds->State(), db::DataSetState::Insert);
    unidad->SetAsInteger(60);
    EXPECT_THROW(ds->Post(), rtl::EDatabaseError);  // nom_unid is required
    nombre->SetAsString(u"Nueva");
    ds->Post();
    // Three attempts: -1 is stopped by the handler, 60 passes it but lacks the required name, and
    // the last succeeds. The second "before" shows that the handler runs ahead of the required
    // check, and "after" comes only with success.
    EXPECT_EQ(events, (std::vector<std::string>{"before", "before", "before", "after"}));
    EXPECT_EQ(ds->State(), db::DataSetState::Browse);
    EXPECT_EQ(ds->RecordCount(), 5);
    EXPECT_EQ(ds->ChangeCount(), 1);
    EXPECT_EQ(unidad->AsInteger(), 60);
    EXPECT_EQ(Units(ds), (std::vector<int>{10, 20, 30, 40, 60}));
}

TEST_F(DataSetTest, CancelAndDeleteUndoOnTheClient) {
    auto* ds = NewDataSet(u"Units");
    ds->Open();
    db::TField* nombre = ds->FieldByName(u"nom_unid");
    ds->Edit();
    nombre->SetAsString(u"Otra");
    ds->Cancel();
    EXPECT_EQ(nombre->AsString(), u"Ventas");
    ds->Edit();
    nombre->SetAsString(u"Ventas");
    ds->Post();
    // The log compares values, not calls: an edit that writes "Ventas" over "Ventas" leaves no
    // change.
    EXPECT_EQ(ds->ChangeCount(), 0);  // same value: nothing to log

    ds->Insert();
    EXPECT_EQ(ds->RecordCount(), 5);
    // Cancelling an insert removes the pending record altogether, so the count returns from 5 to 4
    // and nothing is logged.
    ds->Cancel();
    EXPECT_EQ(ds->RecordCount(), 4);
    EXPECT_EQ(ds->ChangeCount(), 0);

    ds->SetRecNo(2);
    // Removes unit 20; the record that followed it, unit 30, becomes current in its place.
    ds->Delete();
    EXPECT_EQ(ds->ChangeCount(), 1);
    EXPECT_EQ(ds->FieldByName(u"cod_unid")->AsInteger(), 30);
    EXPECT_EQ(Units(ds), (std::vector<int>{10, 30, 40}));
}

TEST_F(DataSetTest, MovingPostsAPendingEdit) {
    auto* ds = NewDataSet(u"Units");
    ds->Open();
    ds->Edit();
    ds->FieldByName(u"nom_unid")->SetAsString(u"Otra");
    // Leaving the record posts the pending edit instead of dropping it, which the state, the
    // change count and the value found on return all confirm.
    ds->Next();
    EXPECT_EQ(ds->State(), db::DataSetState::Browse);
    EXPECT_EQ(ds->ChangeCount(), 1);
    ds->First();
    EXPECT_EQ(ds->FieldByName(u"nom_unid")->AsString(), u"Otra");
}

}  // namespace
