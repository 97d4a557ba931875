// The round trips to the shared server of the list's move and of a save,
// counted by a proxy between the module and PostgreSQL: on a network each
// one costs its latency, however little the server has to do.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/DelayProxy.h"
#include "framework/VClientDataSet.h"
#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Grids.h"
#include "tests/support/ModuleSession.h"

namespace {

using namespace testing_support;

constexpr int kUnits = 200;

// Company 1 with 200 units (10 to 2000); employee 1001 holds C-1 to C-3,
// C-1 split 50/30/20 over its first three units; employee 1002 holds K-1.
class RoundTrips : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_BACKEND(BackendKind::PostgreSQL);
        db = std::make_unique<TestDatabase>(BackendKind::PostgreSQL);
        AddCompany(*db, 1, "Industrias Andinas");
        for (int u = 1; u <= kUnits; ++u) {
            AddUnit(*db, 1, 10 * u, "Unidad " + std::to_string(u));
        }
        AddEmployee(*db, 1, 1001, "ANA MARIA", "PEREZ GOMEZ");
        for (const char* contract : {"C-1", "C-2", "C-3"}) {
            AddContract(*db, 1, 1001, contract);
        }
        AddEmployee(*db, 1, 1002, "LUIS", "ROJAS");
        AddContract(*db, 1, 1002, "K-1");
        for (auto [unit, percentage] : {std::pair{10, 50.0}, {20, 30.0}, {30, 20.0}}) {
            AddSplit(*db, 1, 1001, "C-1", unit, percentage);
        }
        proxy = std::make_unique<bench::DelayProxy>(db->Params(), std::chrono::microseconds(0));
        session = std::make_unique<ModuleSession>(proxy->Through(db->Params()), 1, "ana");
        session->Form().AsignacionUnidades();
        ASSERT_EQ(session->Form().SGUnidad->RowCount(), kUnits + 1);
    }

    // The first three rows typed, the others 0.
    void Type(const std::vector<std::string>& first) {
        std::vector<std::string> typed(kUnits, "0");
        std::copy(first.begin(), first.end(), typed.begin());
        session->TypePercentages(typed);
    }

    std::string Contract() { return rtl::ToUtf8(session->Dm().QryEmpleadosnro_cont->AsString()); }

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<bench::DelayProxy> proxy;
    std::unique_ptr<ModuleSession> session;
};

TEST_F(RoundTrips, AMoveTakesTwoAndASaveOfThreeUnitsEightReloadIncluded) {
    db::TDataSet& list = *session->Dm().QryEmpleados;
    list.DisableControls();
    // The moves onto C-1 and C-2 ready the move's statements; each counted
    // move goes to a contract not read yet. Moves come first: a save
    // prepares some of their statements again.
    session->GoToContract(1001, "C-1");
    session->Dm().PorcentajeEmpleado();
    list.Next();
    session->Dm().PorcentajeEmpleado();
    ASSERT_EQ(Contract(), "C-2");
    for (const char* next : {"C-3", "K-1"}) {
        const uint64_t before = proxy->RoundTrips();
        list.Next();
        session->Dm().PorcentajeEmpleado();
        ASSERT_EQ(Contract(), next);
        EXPECT_LE(proxy->RoundTrips() - before, 2u) << "the move to " << next;
    }

    // The first save readies the statements; the second is counted.
    session->GoToContract(1001, "C-1");
    session->Dm().PorcentajeEmpleado();
    Type({"40", "35", "25"});
    ASSERT_EQ(session->Save(), "");
    Type({"50", "30", "20"});
    const uint64_t before = proxy->RoundTrips();
    ASSERT_EQ(session->Save(), "");
    EXPECT_LE(proxy->RoundTrips() - before, 8u) << "a save changing three of 200 units";
    EXPECT_EQ(session->Total(), "100 %");
    list.EnableControls();
}

}  // namespace
