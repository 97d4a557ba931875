// The application server on both back ends: the same cases run on SQLite and
// on PostgreSQL, through the server as the connection creates it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

#include "server/Backend.h"
#include "server/QNmUndieDmr.h"
#include "server/RegisterServers.h"
#include "server/Schema.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/ServerTestDatabase.h"

namespace {

using namespace testsupport;
using server::DemoSize;
using testdb::Kind;
using testdb::TestDatabase;

// A size of 0 means that the size is not checked.
struct ExpectedColumn {
    const char* name;
    FieldType type;
    int size = 0;
};

// The order matters: NewUnitRow lists its values in it, and tests reach single columns by index, 0
// for ACT_USUA, 6 for COD_UNDI and 7 for POR_UNDI.
const std::vector<ExpectedColumn> kUnitRowColumns = {
    {"ACT_USUA", FieldType::FixedChar, 8}, {"ACT_HORA", FieldType::DateTime},
    {"ACT_ESTA", FieldType::FixedChar, 1}, {"COD_EMPR", FieldType::SmallInt},
    {"COD_EMPL", FieldType::Float},        {"NRO_CONT", FieldType::String, 12},
    {"COD_UNDI", FieldType::Integer},      {"POR_UNDI", FieldType::Float},
};

// The unit-row dataset's texts as the module sends them.
const String kQryNmUndie =
    Lines({"SELECT *  FROM NM_UNDIE", " WHERE COD_EMPR = :CODEMPR", "  AND COD_EMPL = :CODEMPL",
           "  AND NRO_CONT = :NROCONT", " ORDER BY COD_UNDI"});
const String kQryNmUndie2 =
    Lines({"SELECT * FROM NM_UNDIE ", " WHERE COD_EMPR = :P_COD_EMPR  ",
           "      AND COD_EMPL  = :P_COD_EMPL  ", "      AND NRO_CONT = :P_NRO_CONT  ",
           "      AND COD_UNDI  = :P_COD_UNDI"});
const String kQryUnidades = Lines(
    {"SELECT cod_empr,cod_unid,nom_unid", "FROM    NM_CUDIS", "WHERE COD_EMPR = :P_COD_EMPR"});
const String kQryBiEmple =
    Lines({"SELECT  COD_EMPR,NOM_EMPL, COD_EMPL, APE_EMPL, COD_INTE", " FROM     BI_EMPLE",
           " WHERE  COD_EMPR = :P_COD_EMPR", "       AND COD_EMPL = :P_COD_EMPL "});
// The report test searches this text for "where" in lower case, so the spelling of the keyword
// must stay.
const String kQrUndieRpt =
    Lines({"select act_usua,act_hora,act_esta, cod_empr,cod_empl,nro_cont,cod_undi,por_undi",
           "from    nm_undie", "where cod_empr = :P_COD_EMPR", "ORDER  by cod_undi"});
const String kQryEmpleados = Lines({"SELECT *", "FROM NM_CONTR"});

// Each test works on its own small demo database, through a server object made the way a client
// connection makes it. The employee and contract found in SetUp are the key that most queries and
// new rows use.
class ServerTest : public ::testing::TestWithParam<Kind> {
  protected:
    void SetUp() override {
        REQUIRE_BACKEND(GetParam());
        db_ = TestDatabase::Create(GetParam(), DemoSize::Small);
        // Comes before the creation, which asks for the server by GUID and name. It runs again for
        // every test, so registering repeatedly has to work.
        server::RegisterServers();
        server_ = db::CreateRemoteServer(server::kNmUndieServerGuid, server::kNmUndieServerName,
                                         db_->Params());
        // A contract of company 1 with a stored split.
        auto first = Temp(
            u"SELECT COD_EMPL, NRO_CONT FROM NM_UNDIE WHERE COD_EMPR = 1 "
            u"ORDER BY COD_EMPL, NRO_CONT");
        // A fatal failure in SetUp keeps the test body from running, so no test starts without an
        // employee and a contract.
        ASSERT_FALSE(first.rows.empty());
        empl_ = first.rows[0][0].AsDouble();
        cont_ = first.rows[0][1].AsString();
    }

    // Units 8000 to 9299 of company 1 and the contract O'Neil-1 of the
    // first contract's employee: the splits the update cases write name them.
    void AddUnitsToWriteTo() {
        // A connection of its own, closed when the method returns, so the preparation does not
        // pass through the server under test.
        auto direct = server::OpenBackend(db_->Params());
        // The recursion starts at 8000 and adds one while u is below 9299, which gives 1300 units
        // with 9299 as the last. Every new unit number the update tests store lies in this range.
        direct->ExecuteUncached(
            "WITH RECURSIVE n(u) AS (SELECT 8000 UNION ALL SELECT u + 1 FROM n WHERE u < 9299) "
            "INSERT INTO NM_CUDIS (cod_empr, cod_unid, nom_unid) SELECT 1, u, 'Prueba' FROM n");
        db::ParamValue employee = P("E", FieldType::Float, empl_);
        direct->Execute(
            u"INSERT INTO NM_CONTR (cod_empr, cod_empl, nro_cont) VALUES (1, :E, "
            u"'O''Neil-1')",
            std::span<const db::ParamValue>(&employee, 1));
    }

    db::DataPacket Get(const char* provider, const String& text,
                       std::vector<db::ParamValue> params = {}) {
        return server_->GetRecords(rtl::FromUtf8(provider), text, params);
    }
    // Runs any text through the provider for ad hoc queries, so tests can look at the data by the
    // same path.
    db::DataPacket Temp(const String& text, std::vector<db::ParamValue> params = {}) {
        return Get("DtsPTemporal", text, std::move(params));
    }
    // For texts whose first column is an integer and which return at least one row; at() throws on
    // an empty result.
    int64_t Count(const String& text) { return Temp(text).rows.at(0).at(0).AsInt64(); }

    // The four parts follow the placeholders of kQryNmUndie2. Tests replace element 2, the
    // contract, to try other values.
    std::vector<db::ParamValue> UnitKey(int unit) {
        return {P("P_COD_EMPR", FieldType::SmallInt, int32_t{1}),
                P("P_COD_EMPL", FieldType::Float, empl_), P("P_NRO_CONT", FieldType::String, cont_),
                P("P_COD_UNDI", FieldType::Integer, int32_t{unit})};
    }

    // Columns only; each test adds its own records.
    static db::Delta UnitRowDelta() {
        db::Delta d;
        for (const auto& c : kUnitRowColumns) {
            d.columns.push_back({rtl::FromUtf8(c.name), c.type, c.size});
        }
        return d;
    }
    // Builds an insert for the fixture's employee. An empty contract stands for the fixture's
    // contract. The time is a leap day with 123 milliseconds, so a lost fraction shows when it is
    // read back.
    db::DeltaRecord NewUnitRow(int unit, Variant percent, String contract = {}) {
        db::DeltaRecord r;
        r.kind = db::UpdateKind::Insert;
        r.newValues = {Variant(String(u"TESTER")),
                       Variant(rtl::DateTime::FromParts(2024, 2, 29, 13, 45, 30, 123)),
                       Variant(String(u"A")),
                       Variant(int32_t{1}),
                       Variant(empl_),
                       Variant(contract.empty() ? cont_ : contract),
                       Variant(int32_t{unit}),
                       std::move(percent)};
        return r;
    }

    std::unique_ptr<TestDatabase> db_;
    // Declared after the database, so it is destroyed before it and its connection is closed by
    // then.
    std::unique_ptr<db::AppServer> server_;
    double empl_ = 0;
    String cont_;
};

TEST_P(ServerTest, EveryQueryTextOfTheModuleRunsWithItsDeclaredTypes) {
    struct Case {
        const char* provider;
        String text;
        std::vector<db::ParamValue> params;
        std::vector<ExpectedColumn> columns;
        // Both bounds are included; equal bounds ask for an exact number.
        size_t minRows;
        size_t maxRows;
    };
    const std::vector<ExpectedColumn> unitRowLower = {
        {"act_usua", FieldType::FixedChar, 8}, {"act_hora", FieldType::DateTime},
        {"act_esta", FieldType::FixedChar, 1}, {"cod_empr", FieldType::SmallInt},
        {"cod_empl", FieldType::Float},        {"nro_cont", FieldType::String, 12},
        {"cod_undi", FieldType::Integer},      {"por_undi", FieldType::Float}};
    // Taken from the data, because the query by full key further down must find exactly one row.
    // Index 6 is COD_UNDI.
    const int storedUnit =
        Get("DtsPNmUndie", kQryNmUndie,
            {P("CODEMPR", FieldType::SmallInt, int32_t{1}), P("CODEMPL", FieldType::Float, empl_),
             P("NROCONT", FieldType::String, cont_)})
            .rows.at(0)
            .at(6)
            .AsInt32();
    // The counts follow from the demo data, such as 350 contracts in all. The company provider
    // gets an empty text because it runs a query of its own.
    const std::vector<Case> cases = {
        {"DtsPNmUndie",
         kQryNmUndie,
         {P("CODEMPR", FieldType::SmallInt, int32_t{1}), P("CODEMPL", FieldType::Float, empl_),
          P("NROCONT", FieldType::String, cont_)},
         kUnitRowColumns,
         1,
         4},
        {"DtsPEmpleados",
         kQryEmpleados,
         {},
         {{"cod_empl", FieldType::Float},
          {"cod_empr", FieldType::SmallInt},
          {"nro_cont", FieldType::String, 12},
          {"cod_carg", FieldType::String, 6},
          {"fec_cont", FieldType::DateTime},
          {"cod_niv7", FieldType::Integer},
          {"sue_basi", FieldType::Float},
          {"act_esta", FieldType::String, 1}},
         350,
         350},
        {"DtsPUnidades",
         kQryUnidades,
         {P("P_COD_EMPR", FieldType::SmallInt, int32_t{1})},
         {{"cod_empr", FieldType::SmallInt},
          {"cod_unid", FieldType::Integer},
          {"nom_unid", FieldType::FixedChar, 40}},
         15,
         15},
        {"DtsPBiEmple",
         kQryBiEmple,
         {P("P_COD_EMPR", FieldType::SmallInt, int32_t{1}),
          P("P_COD_EMPL", FieldType::Float, empl_)},
         {{"COD_EMPR", FieldType::SmallInt},
          {"NOM_EMPL", FieldType::String, 25},
          {"COD_EMPL", FieldType::Float},
          {"APE_EMPL", FieldType::String, 25},
          {"COD_INTE", FieldType::FixedChar, 6}},
         1,
         1},
        {"DtsPUndieRpt",
         kQrUndieRpt,
         {P("P_COD_EMPR", FieldType::SmallInt, int32_t{1})},
         unitRowLower,
         100,
         2000},
        {"DtsPNmUndie2", kQryNmUndie2, UnitKey(storedUnit), kUnitRowColumns, 1, 1},
        {"DtsGnEmpre",
         String(),
         {P("PSM_COD_EMPR", FieldType::SmallInt, int32_t{1})},
         {{"COD_EMPR", FieldType::SmallInt},
          {"INI_EMPR", FieldType::FixedChar, 10},
          {"NOM_EMPR", FieldType::FixedChar, 80},
          {"BMP_REPO", FieldType::Blob},
          {"NIT_EMPR", FieldType::Float},
          {"PAI_EMPR", FieldType::SmallInt}},
         1,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider);
        auto packet = Get(c.provider, c.text, c.params);
        EXPECT_GE(packet.rows.size(), c.minRows);
        EXPECT_LE(packet.rows.size(), c.maxRows);
        for (const auto& want : c.columns) {
            SCOPED_TRACE(want.name);
            // Found by name, so neither the order of the columns nor an extra one matters here.
            const auto& got = packet.columns.at(Col(packet, want.name));
            EXPECT_EQ(got.type, want.type);
            if (want.size > 0) {
                EXPECT_EQ(got.size, want.size);
            }
        }
    }
}

TEST_P(ServerTest, RowsComeOrderedAndTypedAsDeclared) {
    auto units =
        Get("DtsPNmUndie", kQryNmUndie,
            {P("CODEMPR", FieldType::SmallInt, int32_t{1}), P("CODEMPL", FieldType::Float, empl_),
             P("NROCONT", FieldType::String, cont_)});
    ASSERT_FALSE(units.rows.empty());
    // Below any unit code expected. The comparison in the loop is strict, so it refuses a repeated
    // unit as well as a wrong order.
    int previous = -1;
    for (size_t r = 0; r < units.rows.size(); ++r) {
        const auto& unit = Cell(units, r, "COD_UNDI");
        // Looks at the type actually held, since AsInt32 alone would not show whether the value
        // came as an int32_t.
        ASSERT_TRUE(std::holds_alternative<int32_t>(unit.Raw()));
        EXPECT_GT(unit.AsInt32(), previous);
        previous = unit.AsInt32();
        EXPECT_TRUE(std::holds_alternative<double>(Cell(units, r, "POR_UNDI").Raw()));
        EXPECT_TRUE(std::holds_alternative<rtl::DateTime>(Cell(units, r, "ACT_HORA").Raw()));
        // Trimmed because a fixed-width column may come back padded with blanks.
        EXPECT_EQ(Trimmed(Cell(units, r, "ACT_ESTA")), "A");
        EXPECT_EQ(Cell(units, r, "NRO_CONT").AsString(), cont_);
    }
}

TEST_P(ServerTest, ValuesTravelAsBoundParametersWithoutLoss) {
    AddUnitsToWriteTo();
    // Values that a detour through short decimal text would change: 0.1 and 1/3 have no exact
    // binary form, and denorm_min and max are the two ends of the positive range of double.
    const std::vector<double> percents = {0.1,
                                          1.0 / 3.0,
                                          1e-300,
                                          -50,
                                          62.5,
                                          std::numeric_limits<double>::denorm_min(),
                                          std::numeric_limits<double>::max(),
                                          123456789.123456789};
    db::Delta delta = UnitRowDelta();
    for (size_t i = 0; i < percents.size(); ++i) {
        // The eight percentages go to units 9000 to 9007, so the index gives the key when they are
        // read back.
        delta.records.push_back(NewUnitRow(9000 + static_cast<int>(i), Variant(percents[i])));
    }
    // A null percentage, a quote and accents in text.
    delta.records.push_back(NewUnitRow(9100, Variant(rtl::Null{})));
    delta.records.back().newValues[0] = Variant(String(u"Núñez"));
    delta.records.push_back(NewUnitRow(9200, Variant(25.0), u"O'Neil-1"));
    // A limit of -1 lets any number of records fail without stopping the batch.
    auto result = server_->ApplyUpdates(u"DtsPNmUndie", kQryNmUndie, delta, -1);
    // The message is built only if the assertion fails, and then there is an error to read.
    ASSERT_EQ(result.errorCount, 0) << Utf8(result.errors.at(0).message);

    for (size_t i = 0; i < percents.size(); ++i) {
        SCOPED_TRACE(percents[i]);
        auto row = Get("DtsPNmUndie2", kQryNmUndie2, UnitKey(9000 + static_cast<int>(i)));
        ASSERT_EQ(row.rows.size(), 1u);
        const auto& v = Cell(row, 0, "POR_UNDI");
        ASSERT_TRUE(std::holds_alternative<double>(v.Raw()));
        // Compared exactly, with no tolerance: every bit has to survive the round trip.
        EXPECT_EQ(v.AsDouble(), percents[i]);
        EXPECT_EQ(Cell(row, 0, "ACT_HORA").AsDateTime(),
                  rtl::DateTime::FromParts(2024, 2, 29, 13, 45, 30, 123));
        EXPECT_EQ(Cell(row, 0, "COD_EMPL").AsDouble(), empl_);
    }
    auto nulls = Get("DtsPNmUndie2", kQryNmUndie2, UnitKey(9100));
    ASSERT_EQ(nulls.rows.size(), 1u);
    EXPECT_TRUE(Cell(nulls, 0, "POR_UNDI").IsNull());
    EXPECT_EQ(Trimmed(Cell(nulls, 0, "ACT_USUA")), "Núñez");

    auto key = UnitKey(9200);
    // The parameter carries the quote as it is. Only the literal in the fixture's INSERT had to
    // double it.
    key[2].value = Variant(String(u"O'Neil-1"));
    EXPECT_EQ(Get("DtsPNmUndie2", kQryNmUndie2, key).rows.size(), 1u);
    // A value shaped like SQL stays a value.
    key[2].value = Variant(String(u"x' OR '1'='1"));
    EXPECT_TRUE(Get("DtsPNmUndie2", kQryNmUndie2, key).rows.empty());
    // A null parameter matches nothing, as SQL NULL does.
    key[2].value = Variant(rtl::Null{});
    EXPECT_TRUE(Get("DtsPNmUndie2", kQryNmUndie2, key).rows.empty());
}

TEST_P(ServerTest, ParameterErrorsNameTheParameter) {
    struct Case {
        db::ParamValue param;
        const char* mustMention;
    };
    // A SmallInt runs from -32768 to 32767, so the first two values miss it by range, -32769 by
    // just one. 3000000000 is beyond the 2147483647 of an Integer, 1.5 is not whole and "uno" is
    // no number. In the last case the value has a name the text does not ask for.
    const std::vector<Case> cases = {
        {P("P_COD_EMPR", FieldType::SmallInt, int32_t{40000}), "40000"},
        {P("P_COD_EMPR", FieldType::SmallInt, int32_t{-32769}), "-32769"},
        {P("P_COD_EMPR", FieldType::Integer, int64_t{3000000000}), "3000000000"},
        {P("P_COD_EMPR", FieldType::SmallInt, 1.5), "1.5"},
        {P("P_COD_EMPR", FieldType::SmallInt, Variant(String(u"uno"))), "uno"},
        {P("OTRO", FieldType::SmallInt, int32_t{1}),
         "P_COD_EMPR"},  // the text's parameter is missing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mustMention);
        try {
            Get("DtsPUnidades", kQryUnidades, {c.param});
            ADD_FAILURE() << "no error";
        } catch (const rtl::EDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mustMention), std::string::npos) << e.what();
            // The value alone would not say where to look, so the parameter's name is required in
            // each message too.
            EXPECT_NE(std::string(e.what()).find("P_COD_EMPR"), std::string::npos) << e.what();
        }
    }
    // The bounds themselves pass.
    EXPECT_TRUE(
        Get("DtsPUnidades", kQryUnidades, {P("P_COD_EMPR", FieldType::SmallInt, int32_t{32767})})
            .rows.empty());
}

TEST_P(ServerTest, ReportQueryWithSubqueriesCoversTheListedContracts) {
    // The report command's rewrite: cut after the first WHERE and one more
    // character, then the company condition and the two subqueries.
    auto build = [&](const String& contractText) {
        // Drops the select list and keeps the rest: "SELECT * FROM NM_CONTR" leaves "FROM
        // NM_CONTR", which then serves both subqueries.
        String fromPart = contractText.substr(contractText.find(u"FROM"));
        // Five letters and the character after them. The text's own company condition and its
        // ORDER BY are cut off, so both are written again below. The start becomes "where COD_EMPR
        // = 1 and cod_empl in (select cod_empl FROM NM_CONTR)".
        String text = kQrUndieRpt.substr(0, kQrUndieRpt.find(u"where") + 6);
        text += u" COD_EMPR = 1";
        text += u" and cod_empl in (select cod_empl " + fromPart + u") ";
        text += u" and nro_cont in (select nro_cont " + fromPart + u") ";
        text += u" ORDER  by cod_undi";
        return text;
    };
    // The built text no longer contains :P_COD_EMPR; the value sent with it is simply not used.
    auto all = Get("DtsPUndieRpt", build(kQryEmpleados),
                   {P("P_COD_EMPR", FieldType::SmallInt, int32_t{1})});
    // With no filter the subqueries exclude nothing, as every unit row belongs to a listed
    // contract.
    EXPECT_EQ(static_cast<int64_t>(all.rows.size()),
              Count(u"SELECT COUNT(*) FROM NM_UNDIE WHERE COD_EMPR = 1"));
    for (size_t r = 1; r < all.rows.size(); ++r) {
        // Equal neighbours are allowed, since different contracts can share a unit.
        EXPECT_LE(Cell(all, r - 1, "cod_undi").AsInt32(), Cell(all, r, "cod_undi").AsInt32());
    }

    // A filtered contract list narrows the report to its contracts.
    String filtered = Lines({"SELECT *", "FROM NM_CONTR", "WHERE nro_cont = :NRO"});
    // :NRO stands in both subqueries, and the single value fills both places.
    auto one = Get("DtsPUndieRpt", build(filtered), {P("NRO", FieldType::String, cont_)});
    ASSERT_FALSE(one.rows.empty());
    for (size_t r = 0; r < one.rows.size(); ++r) {
        EXPECT_EQ(Cell(one, r, "nro_cont").AsString(), cont_);
    }
}

TEST_P(ServerTest, ExpressionColumnsTakeTheTypeOfTheirValues) {
    auto sums = Temp(
        u"SELECT SUM(POR_UNDI) AS POR_UNDI, COUNT(*) AS N, SUM(COD_UNDI) AS U "
        u"FROM NM_UNDIE WHERE COD_EMPR = 1");
    EXPECT_EQ(sums.columns[0].type, FieldType::Float);
    // Counts and sums of integers are 64-bit on both back ends, while a sum of a Float column
    // stays Float.
    EXPECT_EQ(sums.columns[1].type, FieldType::LargeInt);
    EXPECT_EQ(sums.columns[2].type, FieldType::LargeInt);
    EXPECT_TRUE(std::holds_alternative<int64_t>(sums.rows[0][1].Raw()));
    // The stored total of a contract without rows: one row, null, a number column.
    auto none = Temp(
        u"SELECT SUM(POR_UNDI) AS POR_UNDI FROM NM_UNDIE WHERE COD_EMPR = 1 AND "
        u"COD_EMPL = 1.5 AND NRO_CONT = 'none'");
    // An aggregate without GROUP BY returns one row even when nothing matches.
    ASSERT_EQ(none.rows.size(), 1u);
    EXPECT_TRUE(none.rows[0][0].IsNull());
    // The only value is null and tells nothing about its type, yet the column must still be a
    // number to the client.
    EXPECT_EQ(none.columns[0].type, FieldType::Float);
}

TEST_P(ServerTest, EjecutarSqlReportsSuccessAndTheDatabaseError) {
    // Calls the method as a client does: the statement inside a one-element array, an argument the
    // test does not look at, and the error text as output. The arguments are passed as pointers,
    // so the server writes straight into the caller's variable.
    auto run = [&](const String& sql, Variant& error) {
        Variant statement = Variant::Array({Variant(sql)});
        Variant ignored;
        // Cleared before each call, so a text left from an earlier failure cannot be taken for
        // this one's.
        error = Variant(String());
        std::vector<Variant*> args = {&statement, &ignored, &error};
        return server_->Invoke(u"EjecutarSQL", args);
    };
    const String change =
        u"UPDATE NM_UNDIE SET POR_UNDI = 77.5 WHERE COD_EMPR = 1 AND NRO_CONT = '" + cont_ + u"'";
    Variant error;
    Variant ok = run(change, error);
    // 0 means success; the failing statements below return something else and fill the error text.
    EXPECT_EQ(ok, Variant(int32_t{0}));
    EXPECT_EQ(error.AsString(), u"");
    auto after =
        Get("DtsPNmUndie", kQryNmUndie,
            {P("CODEMPR", FieldType::SmallInt, int32_t{1}), P("CODEMPL", FieldType::Float, empl_),
             P("NROCONT", FieldType::String, cont_)});
    ASSERT_FALSE(after.rows.empty());
    EXPECT_EQ(Cell(after, 0, "POR_UNDI").AsDouble(), 77.5);

    const int64_t before = Count(u"SELECT COUNT(*) FROM NM_UNDIE");
    for (const char16_t* bad : {u"UPDATE NO_SUCH_TABLE SET X = 1",
                                u"DELETE FROM NM_UNDIE; DELETE FROM NM_CONTR", u"   "}) {
        SCOPED_TRACE(Utf8(bad));
        Variant failed = run(bad, error);
        EXPECT_NE(failed, Variant(int32_t{0}));
        EXPECT_FALSE(error.AsString().empty());
    }
    // The error still holds the message of the loop's last statement, the blank one, so that one
    // has to stay last in the list.
    EXPECT_NE(rtl::LowerCase(error.AsString()).find(u"vac"), String::npos);  // "vacía"
    // The second bad text begins with a valid DELETE. An unchanged count shows that no part of it
    // ran.
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM NM_UNDIE"), before);

    // Method names are matched without regard to case; unknown ones raise.
    Variant statement = Variant::Array({Variant(String(u"DELETE FROM RR_NOTAS"))});
    Variant ignored;
    std::vector<Variant*> args = {&statement, &ignored, &error};
    EXPECT_EQ(server_->Invoke(u"ejecutarsql", args), Variant(int32_t{0}));
    // A wrong method name raises, whereas a failed statement is reported through the result and
    // the error argument.
    EXPECT_THROW(server_->Invoke(u"EjecutarOtraCosa", args), rtl::EDatabaseError);
}

TEST_P(ServerTest, ApplyUpdatesReportsEachFailedRecord) {
    AddUnitsToWriteTo();
    // A unit this contract already has, so that inserting it again breaks the key.
    const int stored =
        Get("DtsPNmUndie", kQryNmUndie,
            {P("CODEMPR", FieldType::SmallInt, int32_t{1}), P("CODEMPL", FieldType::Float, empl_),
             P("NROCONT", FieldType::String, cont_)})
            .rows.at(0)
            .at(6)
            .AsInt32();
    db::Delta delta = UnitRowDelta();
    // The duplicate stands between two good records. That 8002 is stored as well shows that the
    // work goes on after a failure.
    delta.records = {NewUnitRow(8001, Variant(10.0)), NewUnitRow(stored, Variant(10.0)),
                     NewUnitRow(8002, Variant(20.0))};

    // Within the limit: the good records are stored, the duplicate reported.
    auto result = server_->ApplyUpdates(u"DtsPNmUndie", kQryNmUndie, delta, -1);
    EXPECT_EQ(result.errorCount, 1);
    ASSERT_EQ(result.errors.size(), 1u);
    // The position in the delta, counted from 0, by which the client finds the record.
    EXPECT_EQ(result.errors[0].recordIndex, 1);
    EXPECT_FALSE(result.errors[0].message.empty());
    EXPECT_EQ(Get("DtsPNmUndie2", kQryNmUndie2, UnitKey(8001)).rows.size(), 1u);
    EXPECT_EQ(Get("DtsPNmUndie2", kQryNmUndie2, UnitKey(8002)).rows.size(), 1u);

    // Beyond the limit: nothing stays written.
    delta.records = {NewUnitRow(8003, Variant(10.0)), NewUnitRow(stored, Variant(10.0))};
    // With a limit of 0 the first error is already too many. Unit 8003 was good and came before
    // the duplicate, yet it must be undone with the rest. The error is still reported.
    result = server_->ApplyUpdates(u"DtsPNmUndie", kQryNmUndie, delta, 0);
    EXPECT_EQ(result.errorCount, 1);
    EXPECT_TRUE(Get("DtsPNmUndie2", kQryNmUndie2, UnitKey(8003)).rows.empty());
}

TEST_P(ServerTest, ApplyUpdatesChangesAndRemovesByKey) {
    AddUnitsToWriteTo();
    db::Delta delta = UnitRowDelta();
    delta.records = {NewUnitRow(8101, Variant(10.0)), NewUnitRow(8102, Variant(20.0))};
    // The query text is left empty, as the updates must find their table from the provider alone.
    ASSERT_EQ(server_->ApplyUpdates(u"DtsPNmUndie", {}, delta, -1).errorCount, 0);

    db::DeltaRecord change = NewUnitRow(8101, Variant(10.0));
    change.kind = db::UpdateKind::Modify;
    change.oldValues = change.newValues;
    // A change carries the whole old row, but new values only where the flag is set; the other new
    // values stay empty. Writing those too would wipe the rest of the row.
    change.newValues.assign(change.oldValues.size(), Variant());
    change.newValues[7] = Variant(55.5);
    change.changed.assign(change.oldValues.size(), false);
    change.changed[7] = true;
    db::DeltaRecord removal = NewUnitRow(8102, Variant(20.0));
    removal.kind = db::UpdateKind::Delete;
    // A removal has only old values, which identify the row.
    removal.oldValues = removal.newValues;
    removal.newValues.clear();
    db::DeltaRecord missing = removal;
    // Unit 8199 exists for the company, but the contract has no split for it. A removal that finds
    // no row must count as an error, not pass in silence.
    missing.oldValues[6] = Variant(int32_t{8199});
    delta.records = {change, removal, missing};

    auto result = server_->ApplyUpdates(u"DtsPNmUndie", {}, delta, -1);
    ASSERT_EQ(result.errorCount, 1);
    // Only the third record fails; the change and the removal before it are kept.
    EXPECT_EQ(result.errors[0].recordIndex, 2);
    auto changed = Get("DtsPNmUndie2", kQryNmUndie2, UnitKey(8101));
    ASSERT_EQ(changed.rows.size(), 1u);
    EXPECT_EQ(Cell(changed, 0, "POR_UNDI").AsDouble(), 55.5);
    EXPECT_EQ(Trimmed(Cell(changed, 0, "ACT_USUA")), "TESTER");  // untouched
    EXPECT_TRUE(Get("DtsPNmUndie2", kQryNmUndie2, UnitKey(8102)).rows.empty());

    // Column names are checked against the table before any SQL is built.
    db::Delta bad = UnitRowDelta();
    // A column name cannot be bound as a parameter and ends up in the SQL text itself. One that
    // the table does not have must stop the whole call, not just a record.
    bad.columns[7].name = u"POR_UNDI = 0; --";
    bad.records = {NewUnitRow(8103, Variant(1.0))};
    EXPECT_THROW(server_->ApplyUpdates(u"DtsPNmUndie", {}, bad, -1), rtl::EDatabaseError);
    // The same unit-row delta sent to the employee provider raises too.
    EXPECT_THROW(server_->ApplyUpdates(u"DtsPBiEmple", {}, delta, -1), rtl::EDatabaseError);
}

TEST_P(ServerTest, CompanyProviderRunsItsOwnQuery) {
    // The client's text is ignored, whatever it holds.
    auto company = Get("DtsGnEmpre", u"SELECT * FROM NO_SUCH_TABLE",
                       {P("PSM_COD_EMPR", FieldType::SmallInt, int32_t{2})});
    ASSERT_EQ(company.rows.size(), 1u);
    EXPECT_EQ(Cell(company, 0, "COD_EMPR").AsInt32(), 2);
    EXPECT_EQ(Trimmed(Cell(company, 0, "NOM_EMPR")), "Distribuidora Andina Ltda.");
    const rtl::Blob logo = Cell(company, 0, "BMP_REPO").AsBlob();
    // A PNG begins with an eight-byte signature whose second to fourth bytes spell PNG, so a logo
    // damaged on its way as text would show here.
    ASSERT_GT(logo.size(), 8u);
    EXPECT_EQ(logo[1], 'P');
    EXPECT_EQ(logo[2], 'N');
    EXPECT_EQ(logo[3], 'G');
    // A company that does not exist gives an empty result and no error.
    EXPECT_TRUE(
        Get("DtsGnEmpre", {}, {P("PSM_COD_EMPR", FieldType::SmallInt, int32_t{0})}).rows.empty());
}

TEST_P(ServerTest, UnknownProvidersAndEmptyTextsAreClearErrors) {
    // SetUp has already made requests, so the test compares the difference and not the number
    // itself.
    const uint64_t before = server_->RequestCount();
    try {
        Get("DtsPNoExiste", kQryBiEmple);
        ADD_FAILURE() << "no error";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), u"Proveedor desconocido: DtsPNoExiste");
    }
    EXPECT_THROW(Get("DtsPBiEmple", u" \r\n"), rtl::EDatabaseError);
    EXPECT_THROW(Get("DtsPNmContr", {}), rtl::EDatabaseError);
    EXPECT_THROW(Temp(u"SELECT * FROM NO_SUCH_TABLE"), rtl::EDatabaseError);
    // Two statements in one text are refused for queries as well.
    EXPECT_THROW(Temp(u"SELECT 1 AS A; SELECT 2 AS B"), rtl::EDatabaseError);
    Temp(u"SELECT COUNT(*) FROM GN_EMPRE");
    // Failed requests count too.
    EXPECT_EQ(server_->RequestCount(), before + 6);
}

// The databases read a text up to its first NUL: a statement cut there
// would run as something else ("DELETE FROM NM_UNDIE").
TEST_P(ServerTest, ANulCharacterNeverCutsAStatementOrAValue) {
    const int64_t rows = Count(u"SELECT COUNT(*) FROM NM_UNDIE");
    // The NUL is added as a single character, since a literal containing it would end there when
    // converted. Read whole, the condition names company -1; cut at the NUL, the statement would
    // empty the table.
    const String cut = String(u"DELETE FROM NM_UNDIE") + u'\0' + u" WHERE COD_EMPR = -1";
    Variant statement = Variant::Array({Variant(cut)});
    Variant ignored;
    Variant error{String()};
    std::vector<Variant*> args = {&statement, &ignored, &error};
    EXPECT_EQ(server_->Invoke(u"EjecutarSQL", args), Variant(int32_t{1}));
    EXPECT_EQ(error.AsString(), u"La sentencia SQL tiene un carácter nulo: no se ejecutó");
    EXPECT_THROW(Temp(String(u"SELECT COUNT(*) FROM NM_UNDIE") + u'\0' + u"x"),
                 rtl::EDatabaseError);
    // The refused statement must not have run in part, so the number of rows is the same as at the
    // start.
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM NM_UNDIE"), rows);

    // A value with a NUL is stored whole, or refused where it cannot be.
    const String name = String(u"ab") + u'\0' + u"cd";
    std::vector<db::ParamValue> params = {P("N", FieldType::String, Variant(name))};
    try {
        // The cast makes LENGTH count bytes: a, b, NUL, c and d are 5. On text SQLite counts only
        // up to the first NUL and would say 2, whether or not the rest was stored.
        auto back = Temp(u"SELECT LENGTH(CAST(:N AS BLOB)) AS n", params);
        EXPECT_EQ(GetParam(), Kind::SQLite);
        EXPECT_EQ(back.rows.at(0).at(0).AsInt64(), 5);
    } catch (const rtl::EDatabaseError& e) {
        // PostgreSQL text cannot hold a NUL, so this back end must raise, and the message names
        // the parameter. Each branch checks the engine, so neither can take the other's outcome.
        EXPECT_EQ(GetParam(), Kind::PostgreSQL);
        EXPECT_EQ(e.Message(),
                  u"El valor del parámetro N tiene un carácter nulo, que PostgreSQL "
                  u"no guarda");
    }
}

// A pasted page is not repeated whole in a message.
TEST_P(ServerTest, ErrorMessagesQuoteAtMostEightyCharactersOfAValue) {
    // Digits only, but far beyond the range of a SmallInt, so the conversion fails and the message
    // has to quote the value.
    const std::string pasted(10000, '7');
    try {
        Get("DtsPUnidades", kQryUnidades,
            {P("P_COD_EMPR", FieldType::SmallInt, Variant(rtl::FromUtf8(pasted)))});
        ADD_FAILURE() << "no error";
    } catch (const rtl::EDatabaseError& e) {
        const std::string message = e.what();
        // The ellipsis right after the 80th character shows that the value was cut. The length
        // limit below counts bytes, in which the ellipsis takes three.
        EXPECT_NE(message.find("'" + pasted.substr(0, 80) + "…'"), std::string::npos) << message;
        EXPECT_LT(message.size(), 200u) << message;
    }
}

TEST_P(ServerTest, StatementCacheStaysWithinItsBound) {
    // Builds the server directly, with a cache of at most 8 statements, so that a few texts are
    // enough to fill it.
    server::QNmUndieDmr dmr(server::OpenBackend(db_->Params(), server::OpenMode::Existing, 8));
    // The number is written into the text instead of being bound, which makes every k a different
    // statement for the cache.
    auto text = [](int k) {
        return u"SELECT cod_unid FROM NM_CUDIS WHERE cod_empr = :E AND cod_unid > " +
               rtl::FromUtf8(std::to_string(k)) + u" ORDER BY cod_unid";
    };
    std::vector<db::ParamValue> params = {P("E", FieldType::SmallInt, int32_t{1})};
    const size_t firstRows = dmr.GetRecords(u"DtsPTemporal", text(0), params).rows.size();
    // Thirty texts against eight places force evictions. Running each text twice also covers a
    // statement that is found in the cache, and the bound is checked after every pair.
    for (int k = 0; k < 30; ++k) {
        dmr.GetRecords(u"DtsPTemporal", text(k), params);
        dmr.GetRecords(u"DtsPTemporal", text(k), params);
        EXPECT_LE(dmr.GetBackend().CachedStatementCount(), 8u);
    }
    // Exactly full: a cache that stored nothing would also have kept within the bound.
    EXPECT_EQ(dmr.GetBackend().CachedStatementCount(), 8u);
    // An evicted text is prepared again and still answers.
    EXPECT_EQ(dmr.GetRecords(u"DtsPTemporal", text(0), params).rows.size(), firstRows);
    if (GetParam() == Kind::PostgreSQL) {
        // Evicted statements are released on the server as well.
        auto n =
            dmr.GetRecords(u"DtsPTemporal", u"SELECT COUNT(*) FROM pg_prepared_statements", {});
        // The view lists the statements of the session that asks, so the question has to go
        // through the same server object.
        EXPECT_LE(n.rows[0][0].AsInt64(), 8);
    }
}

TEST_P(ServerTest, SchemaCreationRefusesExistingTables) {
    auto backend = server::OpenBackend(db_->Params());
    const int64_t rows = Count(u"SELECT COUNT(*) FROM NM_UNDIE");
    try {
        // The database already has its tables, so this must raise and name one of them, and the
        // count below shows that the stored rows survived the attempt.
        server::CreateSchema(*backend);
        ADD_FAILURE() << "no error";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("NM_UNDIE"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM NM_UNDIE"), rows);
}

TEST_P(ServerTest, SmallDemoDataIsConsistent) {
    // Other tests rely on these sizes, such as the exact 350 contracts expected of the employee
    // list.
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM GN_EMPRE"), 3);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM NM_CUDIS"), 40);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM BI_EMPLE"), 300);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM NM_CONTR"), 350);
    // Every stored split adds up to 100; most contracts have one, a few not.
    auto totals = Temp(u"SELECT SUM(POR_UNDI) FROM NM_UNDIE GROUP BY COD_EMPR, COD_EMPL, NRO_CONT");
    // One total for each contract that has a split. Below 350 means that some contracts have none,
    // which leaves cases without rows to show.
    EXPECT_GT(totals.rows.size(), 300u);
    EXPECT_LT(totals.rows.size(), 350u);
    for (const auto& row : totals.rows) {
        // Compared exactly, so the demo percentages must add up without a rounding error.
        EXPECT_EQ(row[0].AsDouble(), 100.0);
    }
    // Every unit row names a unit of its company and a contract.
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM NM_UNDIE u WHERE NOT EXISTS (SELECT 1 FROM NM_CUDIS c "
                    u"WHERE c.cod_empr = u.COD_EMPR AND c.cod_unid = u.COD_UNDI)"),
              0);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM NM_UNDIE u WHERE NOT EXISTS (SELECT 1 FROM NM_CONTR c "
                    u"WHERE c.cod_empr = u.COD_EMPR AND c.cod_empl = u.COD_EMPL AND "
                    u"c.nro_cont = u.NRO_CONT)"),
              0);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM NM_CONTR c WHERE NOT EXISTS (SELECT 1 FROM BI_EMPLE e "
                    u"WHERE e.COD_EMPR = c.cod_empr AND e.COD_EMPL = c.cod_empl)"),
              0);
    // Makes sure the demo names contain accented letters, so that displaying the data also
    // exercises text beyond ASCII.
    EXPECT_GT(Count(u"SELECT COUNT(*) FROM BI_EMPLE WHERE NOM_EMPL LIKE '%á%' OR APE_EMPL LIKE "
                    u"'%í%' OR APE_EMPL LIKE '%ñ%'"),
              0);
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL),
                         [](const auto& info) { return testdb::KindName(info.param); });

}  // namespace
