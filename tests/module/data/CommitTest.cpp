// What the clerk is told when the connection goes at the commit of a save or
// the server restarts between two actions: the truth, as PostgreSQL knows
// it, and a grid that never shows less than she typed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "framework/QRejilla.h"
#include "framework/VClientDataSet.h"
#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Services.h"
#include "server/DatabaseCreation.h"
#include "tests/support/CuttingProxy.h"
#include "tests/support/ModuleSession.h"
#include "tests/support/PrivateServer.h"

namespace {

using namespace testing_support;
using testdb::CuttingProxy;

bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Company 1 with units 5, 7 and 50; the clerk's session reaches the server
// through a proxy that can lose the connection at the next COMMIT.
class AfterTheCommit : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_BACKEND(BackendKind::PostgreSQL);
        db = std::make_unique<TestDatabase>(BackendKind::PostgreSQL);
        AddAnaAtIndustriasAndinas(*db, {"C-1", "C-2"});
        AddSplit(*db, 1, 1001, "C-1", 5, 100.0);
        AddSplit(*db, 1, 1001, "C-2", 7, 100.0);
        proxy = std::make_unique<CuttingProxy>(db->Params());
        session = std::make_unique<ModuleSession>(proxy->Through(), 1, "ana");
        session->Form().AsignacionUnidades();
        session->GoToContract(1001, "C-1");
        session->Dm().PorcentajeEmpleado();
        ASSERT_EQ(session->Percentages(), (std::vector<std::string>{"100", "0", "0"}));
    }

    std::map<int, double> Stored(const std::string& contract = "C-1") {
        std::map<int, double> out;
        for (const StoredSplit& s : StoredSplits(*db, 1, 1001, contract)) {
            out[s.unit] = s.percentage.AsDouble();
        }
        return out;
    }

    std::string SaveWithTheButton() { return session->Press(session->Form().BitBtnGuardar); }

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<CuttingProxy> proxy;
    std::unique_ptr<ModuleSession> session;
};

// The COMMIT is answered and then the connection goes: the save is stored,
// the clerk is told so, and the reload's failure is a message of its own.
TEST_F(AfterTheCommit, AStoredSaveWhoseReloadFailsIsToldAsStored) {
    session->KeyInPercentages({"20", "30", "50"});
    proxy->CutAtNextCommit(CuttingProxy::Cut::AfterTheAnswer);
    const std::string shown = SaveWithTheButton();
    EXPECT_TRUE(StartsWith(shown, "Se guardó la distribución, pero no se pudo volver a cargar: "))
        << shown;
    EXPECT_TRUE(proxy->Down());
    EXPECT_EQ(Stored(), (std::map<int, double>{{5, 20.0}, {7, 30.0}, {50, 50.0}}));
    EXPECT_EQ(session->Percentages(), (std::vector<std::string>{"20", "30", "50"}))
        << "the grid shows what was typed, which is stored";
    EXPECT_EQ(session->Total(), rtl::ToUtf8(rtl::FloatToStr(100)) + " %");
    EXPECT_FALSE(session->Form().BitBtnGuardar->Enabled()) << "nothing is left to save";
    EXPECT_FALSE(session->Form().BitBtnCancelar->Enabled());

    // The grid's contract saves again without a reload.
    proxy->Restore();
    session->TypePercentages({"0", "0", "100"});
    EXPECT_EQ(session->Save(), "");
    EXPECT_EQ(Stored(), (std::map<int, double>{{50, 100.0}}));

    // A load that fails leaves the grid as it was: no zeros before the rows
    // are in hand.
    proxy->CutNow();
    EXPECT_THROW(session->Dm().PorcentajeEmpleado(), rtl::EConnectionError);
    EXPECT_EQ(session->Percentages(), (std::vector<std::string>{"0", "0", "100"}));
}

// The COMMIT gets no answer: the clerk is told that nothing is known, no
// save goes over the unknown, and Cancelar shows what is stored.
TEST_F(AfterTheCommit, ACommitWithoutAnswerSaysTheOutcomeIsUnknownAndCancelShowsIt) {
    session->KeyInPercentages({"20", "30", "50"});
    proxy->CutAtNextCommit(CuttingProxy::Cut::BeforeTheAnswer);
    const std::string shown = SaveWithTheButton();
    EXPECT_TRUE(StartsWith(shown, "No se sabe si se guardó la distribución del contrato C-1"))
        << shown;
    EXPECT_TRUE(Contains(shown, "Cancele para ver la distribución guardada")) << shown;
    EXPECT_EQ(Stored(), (std::map<int, double>{{5, 20.0}, {7, 30.0}, {50, 50.0}}))
        << "the server committed before the connection went";
    EXPECT_EQ(session->Percentages(), (std::vector<std::string>{"20", "30", "50"}));
    EXPECT_TRUE(session->Form().BitBtnCancelar->Enabled());

    proxy->Restore();
    session->TypePercentages({"0", "0", "100"});
    EXPECT_TRUE(StartsWith(session->Save(), "La grilla no muestra la distribución"))
        << "a save over an unknown outcome";
    EXPECT_EQ(Stored(), (std::map<int, double>{{5, 20.0}, {7, 30.0}, {50, 50.0}}));
    EXPECT_EQ(session->Press(session->Form().BitBtnCancelar), "");
    EXPECT_EQ(session->Percentages(), (std::vector<std::string>{"20", "30", "50"}));
    session->TypePercentages({"0", "0", "100"});
    EXPECT_EQ(session->Save(), "");
    EXPECT_EQ(Stored(), (std::map<int, double>{{50, 100.0}}));
}

// A server restarted between two actions ends their sessions without a
// word: the next save and the next move go through on a new connection; a
// server that stays down is told in Spanish, with libpq's words after.
TEST(AfterARestart, TheNextSaveAndMoveGoThroughAndAServerThatStaysDownIsTold) {
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("rrhh_restart_" + std::to_string(getpid())))
            .string();
    testdb::PrivateServer server(folder);
    REQUIRE_PRIVATE_SERVER(server);
    server::CreateDatabase(server.Owner(), server::DemoSize::Small);
    ModuleSession session(server.Owner(), 1, "ana");
    TFrmNmUndie& form = session.Form();
    TDtmNmUndie& dm = session.Dm();
    form.AsignacionUnidades();
    dm.PorcentajeEmpleado();
    const auto& shown = vcl::Services().DefaultErrorDisplay().Messages();
    auto restart = [&] {
        ASSERT_EQ(server.Ctl(server.Export("RRHH_PG_DATA"), {"restart", "-w", "-s", "-m", "fast"}),
                  0);
    };

    std::vector<std::string> split(static_cast<size_t>(form.SGUnidad->RowCount() - 1), "0");
    split.at(0) = "100";
    session.TypePercentages(split);
    restart();
    EXPECT_EQ(session.Save(), "");
    EXPECT_EQ(session.Percentages(), split) << "saved and loaded again";

    restart();
    const auto first = dm.ContratoDeLaGrilla();
    const size_t shownBefore = shown.size();
    vcl::SelectCell(form.DBGFrm, 0, 2);
    EXPECT_EQ(shown.size(), shownBefore) << rtl::ToUtf8(shown.back());
    const auto second = dm.ContratoDeLaGrilla();
    ASSERT_TRUE(second.has_value()) << "the grid loaded the split of the contract moved to";
    EXPECT_FALSE(first == second);

    server.Stop();
    session.TypePercentages(split);
    const std::string down = session.Save();
    EXPECT_TRUE(StartsWith(down, "No se pudo restablecer la conexión con PostgreSQL: ")) << down;
    EXPECT_GT(down.size(),
              std::string("No se pudo restablecer la conexión con PostgreSQL: ").size())
        << "libpq's words follow";
}

}  // namespace
