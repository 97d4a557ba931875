// The company filter: the text rewriting as one table, and the re-open rules
// on the module's own units query.
#include <gtest/gtest.h>

#include "module/data/DNmUndie.h"
#include "module/data/UFiltroTodas.h"
#include "platform/vcl/Application.h"
#include "tests/support/ModuleSession.h"

namespace {

using namespace testing_support;

// One text and what it must become. The alias flag picks which of the two functions is run. The
// texts are plain pointers, so a string they come from must outlive the tests, as the constants
// below do.
struct RewriteCase {
    const char* what;
    const char16_t* input;
    bool alias;
    const char16_t* expected;
};

// The text as the dataset holds it, each design line followed by a line end. The re-open test
// compares the units query with it too.
const rtl::String kUnidades =
    u"SELECT cod_empr,cod_unid,nom_unid\r\nFROM    NM_CUDIS\r\nWHERE COD_EMPR = :P_COD_EMPR\r\n";
const rtl::String kBiEmple =
    u"SELECT  COD_EMPR,NOM_EMPL, COD_EMPL, APE_EMPL, COD_INTE\r\n FROM     BI_EMPLE\r\n WHERE  "
    u"COD_EMPR = :P_COD_EMPR\r\n       AND COD_EMPL = :P_COD_EMPL \r\n";
const rtl::String kUndieRpt =
    u"select act_usua,act_hora,act_esta, cod_empr,cod_empl,nro_cont,cod_undi,por_undi\r\nfrom    "
    u"nm_undie\r\nwhere cod_empr = :P_COD_EMPR\r\nORDER  by cod_undi\r\n";

class QuitarFiltroTable : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(QuitarFiltroTable, CutsTheCompanyCondition) {
    const RewriteCase& c = GetParam();
    const rtl::String out =
        c.alias ? QuitarFiltroEmpresaAlias(c.input) : QuitarFiltroEmpresa(c.input);
    EXPECT_EQ(rtl::ToUtf8(out), rtl::ToUtf8(c.expected)) << c.what;
}

// Where the plain form cuts at an AND, the result equals the text before the company column joined
// to the text after the first AND. That is why X = 1 AND COD_EMPR = 2 AND Y = 3 comes back whole:
// the part before the column ends with the first AND, and the part after that AND starts with the
// column. With neither AND nor OR, as in the units query, everything from WHERE on goes. The alias
// form leaves one blank more after WHERE.
INSTANTIATE_TEST_SUITE_P(
    Texts, QuitarFiltroTable,
    ::testing::Values(
        RewriteCase{"units query: the whole condition part goes", kUnidades.c_str(), false,
                    u"SELECT cod_empr,cod_unid,nom_unid\r\nFROM    NM_CUDIS\r\n"},
        RewriteCase{"employee query: the employee condition stays", kBiEmple.c_str(), false,
                    u"SELECT  COD_EMPR,NOM_EMPL, COD_EMPL, APE_EMPL, COD_INTE\r\n FROM     "
                    u"BI_EMPLE\r\n WHERE  COD_EMPL = :P_COD_EMPL \r\n"},
        RewriteCase{"report query: OR of ORDER, the text stays as it is", kUndieRpt.c_str(), false,
                    kUndieRpt.c_str()},
        RewriteCase{"WHERE, condition, AND: WHERE then the text after AND",
                    u"SELECT * FROM T WHERE COD_EMPR = 1 AND X = 2", false,
                    u"SELECT * FROM T WHERE X = 2"},
        RewriteCase{"alias: two blanks between WHERE and the rest",
                    u"SELECT * FROM T a WHERE a.COD_EMPR = 1 AND X = 2", true,
                    u"SELECT * FROM T a WHERE  X = 2"},
        RewriteCase{"a dot elsewhere, unqualified column: the alias form keeps it",
                    u"SELECT a.X FROM T a WHERE COD_EMPR = 1 AND X = 2", true,
                    u"SELECT a.X FROM T a WHERE COD_EMPR = 1 AND X = 2"},
        RewriteCase{"mixed-case Where: the select list's column is taken",
                    u"SELECT X, COD_EMPR FROM T Where COD_EMPR = 1 AND Y = 2", false,
                    u"SELECT X, Y = 2"},
        RewriteCase{"no company column: unchanged", u"SELECT * FROM T WHERE X = 1", false,
                    u"SELECT * FROM T WHERE X = 1"},
        RewriteCase{"lower-case where and and", u"select * from t where cod_empr = 1 and x = 2",
                    false, u"select * from t where x = 2"},
        RewriteCase{"first AND taken even before the company column",
                    u"SELECT * FROM T WHERE X = 1 AND COD_EMPR = 2 AND Y = 3", false,
                    u"SELECT * FROM T WHERE X = 1 AND COD_EMPR = 2 AND Y = 3"},
        RewriteCase{"OR alone: unchanged", u"SELECT * FROM T WHERE COD_EMPR = 1 OR X = 2", false,
                    u"SELECT * FROM T WHERE COD_EMPR = 1 OR X = 2"}));

// Company 1 has one unit and company 3 has two, so a record count of 1, 2 or 3 tells whether the
// dataset holds company 1, company 3 or all of them.
class ReabrirConsultasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AddCompany(db, 1, "Uno");
        AddCompany(db, 3, "Tres");
        AddUnit(db, 1, 10, "Ventas");
        AddUnit(db, 3, 30, "Compras");
        AddUnit(db, 3, 31, "Bodega");
    }
    TestDatabase db{BackendKind::SQLite};
};

// The steps build on each other: the state in which one call leaves the dataset is the starting
// point of the next.
TEST_F(ReabrirConsultasTest, OpenRulesForOneCompanyAndForAll) {
    ModuleSession s(db, 1);
    VClientDataSet& units = *s.Dm().QryUnidades;
    units.Close();

    // A closed dataset is re-opened with its registered text and the company.
    ReabrirConsultas({&units}, 3);
    ASSERT_TRUE(units.Active());
    EXPECT_EQ(units.CommandText(), kUnidades);
    EXPECT_EQ(units.Params()[0].AsInteger(), 3);
    EXPECT_EQ(units.RecordCount(), 2);

    // Open with a value in its first parameter, even another company's: untouched.
    const uint64_t before = s.Requests();
    ReabrirConsultas({&units}, 1);
    EXPECT_EQ(s.Requests(), before);
    EXPECT_EQ(units.Params()[0].AsInteger(), 3);

    // All companies while open: untouched, even though opened for company 3.
    ReabrirConsultas({&units}, 0);
    // Compared with the count taken before the previous call, so neither of the two calls sent a
    // request.
    EXPECT_EQ(s.Requests(), before);
    EXPECT_EQ(units.CommandText(), kUnidades);

    // All companies while closed: the condition is cut, every unit comes.
    units.Close();
    ReabrirConsultas({&units}, 0);
    EXPECT_EQ(units.CommandText(), u"SELECT cod_empr,cod_unid,nom_unid\r\nFROM    NM_CUDIS\r\n");
    EXPECT_EQ(units.RecordCount(), 3);

    // Back to one company: the registered text returns.
    units.Close();
    ReabrirConsultas({&units}, 1);
    // The dataset last held the cut text, so the condition can only come back from the registered
    // text.
    EXPECT_EQ(units.CommandText(), kUnidades);
    EXPECT_EQ(units.RecordCount(), 1);
}

TEST_F(ReabrirConsultasTest, AnUnregisteredDatasetIsAClearError) {
    ModuleSession s(db, 1);
    // QryNmUndie has a company condition in its design but no registered text to re-open it with,
    // so the call must throw.
    EXPECT_THROW(ReabrirConsultas({s.Dm().QryNmUndie}, 1), rtl::EListError);
}

}  // namespace
