// The cost of each unit: the figures of a small fixture computed by hand on
// both back ends, the rounding that makes the lines add up, and the report
// its command shows.
#include <gtest/gtest.h>

#include "module/data/CostoUnidades.h"
#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "platform/reportengine/Exports.h"
#include "platform/reportengine/Preview.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Services.h"
#include "tests/support/ModuleSession.h"
#include "tests/support/Regional.h"

namespace {

using namespace testing_support;

struct Linea {
    int unidad;  // 0: "Sin distribuir"
    std::string nombre;
    int64_t contratos;
    int64_t equivalentes;  // hundredths
    int64_t sueldo;        // cents
    bool operator==(const Linea&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Linea& l) {
    return out << l.unidad << " " << l.nombre << " " << l.contratos << " " << l.equivalentes << " "
               << l.sueldo;
}

std::vector<Linea> Lineas(const CostoEmpresa& e) {
    std::vector<Linea> out;
    for (const LineaCosto& l : e.lineas) {
        out.push_back(
            {l.unidad.value_or(0), rtl::ToUtf8(l.nombre), l.contratos, l.equivalentes, l.sueldo});
    }
    return out;
}

// Company 1: a contract at 60/40, one at 33.4/33.3/33.3 (whose shares
// round to 1 cent short of its salary), one incomplete (60 % only), one
// without rows. Company 2: one contract all on its one unit.
class CostoTest : public ::testing::TestWithParam<BackendKind> {
  protected:
    void SetUp() override {
        REQUIRE_BACKEND(GetParam());
        vcl::Services().Reset();
        report::SetPreviewWindow(&preview);
        db = std::make_unique<TestDatabase>(GetParam());
        AddAnaAtIndustriasAndinas(*db, {"SESENTA", "TERCIOS", "INCOMPLETO", "NINGUNA"});
        Salario("SESENTA", 1000000.00);
        AddSplit(*db, 1, 1001, "SESENTA", 5, 60.0);
        AddSplit(*db, 1, 1001, "SESENTA", 7, 40.0);
        Salario("TERCIOS", 1000.01);
        AddSplit(*db, 1, 1001, "TERCIOS", 5, 33.4);
        AddSplit(*db, 1, 1001, "TERCIOS", 7, 33.3);
        AddSplit(*db, 1, 1001, "TERCIOS", 50, 33.3);
        Salario("INCOMPLETO", 2000000.00);
        AddSplit(*db, 1, 1001, "INCOMPLETO", 5, 60.0);
        Salario("NINGUNA", 500000.50);
        AddCompany(*db, 2, "Servicios del Caribe");
        AddUnit(*db, 2, 9, "Caja");
        AddEmployee(*db, 2, 2001, "LUIS", "TORRES");
        AddContract(*db, 2, 2001, "K-1");
        Salario("K-1", 750000.00);
        AddSplit(*db, 2, 2001, "K-1", 9, 100.0);
    }
    void TearDown() override {
        session.reset();
        report::SetPreviewWindow(nullptr);
        vcl::Services().Reset();
    }
    void Salario(const std::string& contrato, double sueldo) {
        db->Exec("UPDATE NM_CONTR SET sue_basi = :S WHERE nro_cont = :N",
                 {P("S", sueldo), P("N", rtl::FromUtf8(contrato))});
    }

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<ModuleSession> session;
    report::HeadlessPreview preview;
};

// Worked by hand. Unit 5: 600,000.00 + 334.00334; unit 7: 400,000.00 +
// 333.00333; unit 50: 333.00333. Rounded down they miss a cent of the
// 1,001,000.01 the two complete contracts earn: unit 5, with the largest
// remainder (.334 of a cent), gets it. Equivalents likewise: 0.934, 0.733,
// 0.333 and 2 contracts not spread make 0.94, 0.73, 0.33 and 2.00 of 4.
const std::vector<Linea> kEmpresa1 = {
    {5, "Ventas", 2, 94, 60033401},
    {7, "Bodega", 2, 73, 40033300},
    {50, "Producción", 1, 33, 33300},
    {0, "Sin distribuir", 2, 200, 250000050},
};

TEST_P(CostoTest, TheFiguresOfTheFixtureAsWorkedByHand) {
    session = std::make_unique<ModuleSession>(*db, 1);
    const std::vector<CostoEmpresa> uno = session->Dm().LeerCosto(1);
    ASSERT_EQ(uno.size(), 1U);
    EXPECT_EQ(uno[0].empresa, 1);
    EXPECT_EQ(rtl::ToUtf8(uno[0].nombre), "Industrias Andinas");
    EXPECT_EQ(Lineas(uno[0]), kEmpresa1);
    // 1,000,000.00 + 1,000.01 + 2,000,000.00 + 500,000.50
    EXPECT_EQ(uno[0].sueldo, 350100051);
    EXPECT_EQ(uno[0].contratos, 4);
    EXPECT_EQ(uno[0].equivalentes, 400);

    const std::vector<CostoEmpresa> todas = session->Dm().LeerCosto(0);
    ASSERT_EQ(todas.size(), 2U);
    EXPECT_EQ(Lineas(todas[0]), kEmpresa1);
    EXPECT_EQ(Lineas(todas[1]),
              (std::vector<Linea>{{9, "Caja", 1, 100, 75000000}, {0, "Sin distribuir", 0, 0, 0}}));
    EXPECT_EQ(todas[1].sueldo, 75000000);
}

TEST_P(CostoTest, TheCommandShowsTheReportWithTotalsAndTheChart) {
    session = std::make_unique<ModuleSession>(*db, 0);
    ASSERT_TRUE(vcl::Click(session->Form().spbCosto));
    ASSERT_EQ(preview.ShowCount(), 1);
    std::string text;
    for (int page = 0; page < preview.PageCount(); ++page) {
        for (const rtl::String& t : preview.PageTexts(page)) {
            text += rtl::ToUtf8(t) + "\n";
        }
    }
    const std::vector<std::string> expected = {
        "Costo por unidad\n",
        "Empresa 1 Industrias Andinas\n",
        "5\nVentas\n2\n" + Localized("0.94") + "\n" + Localized("600,334.01") + "\n",
        "7\nBodega\n2\n" + Localized("0.73") + "\n" + Localized("400,333.00") + "\n",
        "50\nProducción\n1\n" + Localized("0.33") + "\n" + Localized("333.00") + "\n",
        "\nSin distribuir\n2\n" + Localized("2.00") + "\n" + Localized("2,500,000.50") + "\n",
        "Total de la empresa\n4\n" + Localized("4.00") + "\n" + Localized("3,501,000.51") + "\n",
        // The chart: the largest unit first, "Sin distribuir" last.
        "Sueldo básico por unidad de la empresa 1 Industrias Andinas\n5 Ventas\n" +
            Localized("600,334.01") + "\n7 Bodega\n",
        "50 Producción\n" + Localized("333.00") + "\nSin distribuir\n" + Localized("2,500,000.50") +
            "\n",
        "Empresa 2 Servicios del Caribe\n",
        "9\nCaja\n1\n" + Localized("1.00") + "\n" + Localized("750,000.00") + "\n",
    };
    size_t at = 0;
    for (const std::string& part : expected) {
        const size_t found = text.find(part, at);
        EXPECT_NE(found, std::string::npos) << part << "\nin\n" << text;
        at = found == std::string::npos ? at : found + part.size();
    }
    EXPECT_TRUE(vcl::Services().DefaultErrorDisplay().Messages().empty());

    // The data: a line per unit and the undistributed line with no unit.
    report::CsvExportOptions plain;
    plain.byteOrderMark = false;
    plain.style = rtl::CsvStyle::Plain;
    EXPECT_EQ(report::RenderCsv(preview.Report(), plain),
              "cod_empr,cod_undi,nom_undi,contratos,equivalentes,sueldo_distribuido\r\n"
              "1,5,Ventas,2,0.94,600334.01\r\n"
              "1,7,Bodega,2,0.73,400333.00\r\n"
              "1,50,Producción,1,0.33,333.00\r\n"
              "1,,Sin distribuir,2,2.00,2500000.50\r\n"
              "2,9,Caja,1,1.00,750000.00\r\n"
              "2,,Sin distribuir,0,0.00,0.00\r\n");

    // The same from the Registros menu.
    auto* item = dynamic_cast<vcl::TMenuItem*>(session->Form().FindComponent(u"Costo1"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(vcl::Click(item));
    EXPECT_EQ(preview.ShowCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, CostoTest, ::testing::ValuesIn(AvailableBackends()),
                         [](const auto& info) { return BackendName(info.param); });

// The rounding that makes the lines add up: rounded down, then a unit each
// from the largest remainder (the earlier on a tie); exact figures that
// drift past the total give back from the smallest.
TEST(Repartir, LinesAddUpToTheTotal) {
    struct Caso {
        std::vector<long double> exactos;
        int64_t total;
        std::vector<int64_t> partes;
    };
    const Caso casos[] = {
        {{33.3L, 33.3L, 33.4L}, 100, {33, 33, 34}},
        {{50.5L, 50.5L}, 101, {51, 50}},
        {{0.9999999L, 99.0000001L}, 100, {1, 99}},
        {{10.2L, 90.2L}, 100, {10, 90}},
        {{-3.5L, 3.5L}, 0, {-3, 3}},
        {{}, 0, {}},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(Repartir(c.exactos, c.total), c.partes) << c.total;
    }
}

}  // namespace
