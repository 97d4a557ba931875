// The host framework's dataset and connection classes.
#include <gtest/gtest.h>

#include "framework/Ugnnorma.h"
#include "framework/VClientDataSet.h"
#include "framework/VDCOMConnection.h"
#include "tests/support/FakeServer.h"

namespace {

using db::FieldType;

TEST(VClientDataSetTest, SqlLinesAndCommandTextStayInStep) {
    vcl::TComponent owner(nullptr);
    auto* ds = new VClientDataSet(&owner);
    EXPECT_EQ(ds->Company(), 0);
    EXPECT_FALSE(ds->VAuditFields());

    rtl::StringList lines;
    lines.Add(u"SELECT cod_empr,cod_unid,nom_unid");
    lines.Add(u"FROM    NM_CUDIS");
    lines.Add(u"WHERE COD_EMPR = :P_COD_EMPR");
    ds->SetSQL(lines);
    // Joining puts CRLF after every line, the last one included, so three lines give three line
    // ends.
    EXPECT_EQ(ds->CommandText(),
              u"SELECT cod_empr,cod_unid,nom_unid\r\nFROM    NM_CUDIS\r\n"
              u"WHERE COD_EMPR = :P_COD_EMPR\r\n");

    // The reverse split takes the final CRLF as the end of line two, not the start of an empty
    // third, so Count is 2. The two blanks after NM_CONTR must survive it.
    ds->SetCommandText(u"SELECT *\r\nFROM NM_CONTR  \r\n");
    ASSERT_EQ(ds->SQL().Count(), 2);
    EXPECT_EQ(ds->SQL()[1], u"FROM NM_CONTR  ");

    // A bare LF also splits, but the text is rebuilt from the lines: it comes back with CRLF and
    // gains one at the end.
    ds->SetSQLText(u"SELECT 1\nFROM T");
    EXPECT_EQ(ds->CommandText(), u"SELECT 1\r\nFROM T\r\n");
    ds->SetCommandText(u"");
    EXPECT_EQ(ds->SQL().Count(), 0);
}

// The factory is registered once for the suite while each test gets a new fixture object, so the
// two communicate through static members: SetUp points target at the current server and resets
// refuse, and the factory records its parameters in seen.
class HostConnectionTest : public ::testing::Test {
  protected:
    static constexpr const char16_t* kGuid = u"{0E5C2B1A-0000-4000-8000-000000000001}";
    static constexpr const char16_t* kName = u"Test.HostDmr";
    static inline FakeServer* target = nullptr;
    static inline db::ConnectionParams seen;
    static inline bool refuse = false;

    // Members are destroyed in reverse order, so the server outlives owner and whatever owner
    // destroys with it.
    FakeServer server;
    vcl::TComponent owner{nullptr};
    VDCOMConnection* conn = new VDCOMConnection(&owner);

    static void SetUpTestSuite() {
        db::RegisterRemoteServer(kGuid, kName, [](const db::ConnectionParams& p) {
            seen = p;
            // The refusal puts the password into its own message on purpose, giving the connection
            // something to remove.
            if (refuse) {
                // Drivers do quote what they were given.
                throw rtl::EConnectionError(u"password authentication failed for '" + p.password +
                                            u"' (user " + p.user + u")");
            }
            // Each connection owns its own forwarder, while the FakeServer behind it stays with
            // the fixture, where the test can inspect it.
            return std::unique_ptr<db::AppServer>(new ForwardingServer(*target));
        });
    }

    void SetUp() override {
        target = &server;
        refuse = false;
        gStProtocolo = u"sqlite";
        gStParSrv = u"/tmp/rrhh-test.db";
        gStParUsu = u"ana";
        gStParPas = u"Secreto#42";
        conn->SetServerGUID(kGuid);
        conn->SetServerName(kName);
    }
    void TearDown() override { gStParPas.clear(); }
};

TEST_F(HostConnectionTest, ConnectsWithTheLoginValuesUnlessGivenOthers) {
    conn->Open();
    EXPECT_EQ(seen.protocol, u"sqlite");
    EXPECT_EQ(seen.server, u"/tmp/rrhh-test.db");
    EXPECT_EQ(seen.user, u"ana");
    EXPECT_EQ(seen.password, u"Secreto#42");
    conn->Close();

    // The gSt globals still hold ana's login, so seeing luis proves that explicit parameters win
    // over them.
    conn->SetConnectionParams({u"postgresql", u"postgresql:///rrhh", u"luis", u"otra"});
    conn->Open();
    EXPECT_EQ(seen.protocol, u"postgresql");
    EXPECT_EQ(seen.user, u"luis");
}

TEST_F(HostConnectionTest, ConnectionErrorsNeverShowThePassword) {
    refuse = true;
    try {
        conn->Open();
        FAIL() << "connected";
    } catch (const rtl::EConnectionError& e) {
        EXPECT_EQ(e.Message().find(u"Secreto#42"), rtl::String::npos) << e.what();
        // The rest of the driver's text has to survive, so replacing the whole message to hide the
        // password would fail here.
        EXPECT_NE(e.Message().find(u"password authentication failed"), rtl::String::npos);
        EXPECT_NE(e.Message().find(kName), rtl::String::npos);
    }
    EXPECT_FALSE(conn->Connected());

    conn->SetServerName(u"Nobody.Dmr");
    try {
        conn->AppServer();
        FAIL() << "connected to an unregistered server";
    } catch (const rtl::EConnectionError& e) {
        EXPECT_EQ(e.Message().find(u"Secreto#42"), rtl::String::npos);
        EXPECT_NE(e.Message().find(u"Nobody.Dmr"), rtl::String::npos);
    }
}

TEST_F(HostConnectionTest, CallMethodPassesArgumentsByReference) {
    rtl::Variant sql = rtl::Variant::Array({rtl::Variant(rtl::String(u"DELETE FROM NM_UNDIE"))});
    rtl::Variant unused;
    rtl::Variant error = rtl::String();
    // The call receives pointers, so what the server writes into the third argument shows up in
    // error, apart from the returned 0.
    rtl::Variant* args[] = {&sql, &unused, &error};
    const rtl::Variant result = conn->CallMethod(u"EjecutarSQL", args);
    EXPECT_EQ(result.AsInt32(), 0);
    EXPECT_EQ(error.AsString(), u"ran: DELETE FROM NM_UNDIE");
    EXPECT_EQ(server.lastMethod, u"EjecutarSQL");
    EXPECT_TRUE(conn->Connected());  // connected on demand
}

TEST_F(HostConnectionTest, VortaReconcileErrorDropsTheRefusedChangeAndKeepsItsMessage) {
    server.packets[u"Units"] = UnitsPacket();
    auto* ds = new VClientDataSet(&owner);
    // The provider name must match the key used in packets, or Open would not find these rows.
    ds->SetProviderName(u"Units");
    ds->SetRemoteServer(conn);
    ds->OnReconcileError = VClientDataSet::VortaReconcileError;
    ds->Open();
    ds->Append();
    ds->FieldByName(u"cod_unid")->SetAsInteger(10);
    ds->Post();
    server.refuse = {{0, u"UNIQUE constraint failed: NM_CUDIS"}};
    // With -1 no number of errors stops the update; the result counts the refused records, here
    // the single insert.
    EXPECT_EQ(ds->ApplyUpdates(-1), 1);
    // Dropping the refused insert leaves nothing pending, and the appended row is gone from the
    // count.
    EXPECT_EQ(ds->ChangeCount(), 0);
    EXPECT_EQ(ds->RecordCount(), 4);
    EXPECT_EQ(ds->LastReconcileError(), u"UNIQUE constraint failed: NM_CUDIS");
}

}  // namespace
