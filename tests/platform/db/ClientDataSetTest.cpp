// The change log and its application, reconcile errors, data sources and
// the link between datasets and their connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/ClientDataSet.h"
#include "platform/db/DataSource.h"
#include "tests/support/FakeServer.h"

namespace {

using db::FieldType;
using db::ReconcileAction;
using db::UpdateKind;

class ClientDataSetTest : public ::testing::Test {
  protected:
    // Members are destroyed in reverse order, so the server outlives owner and the components
    // created under it.
    FakeServer server;
    vcl::TComponent owner{nullptr};
    TestConnection* conn = new TestConnection(&owner, server);
    db::TClientDataSet* ds = new db::TClientDataSet(&owner);

    void SetUp() override {
        server.packets[u"Units"] = UnitsPacket();
        ds->SetProviderName(u"Units");
        ds->SetRemoteServer(conn);
        ds->Open();
    }

    int Unit() const { return ds->FieldByName(u"cod_unid")->AsInteger(); }

    // Changes unit 10's name, deletes unit 20 and appends unit 60: the log
    // holds a change, a removal and an insertion, in that order.
    void ThreeChanges() {
        // Edit acts on the current record, so this relies on the cursor standing on unit 10, as it
        // does right after Open.
        ds->Edit();
        ds->FieldByName(u"nom_unid")->SetAsString(u"Ventas Norte");
        ds->Post();
        ds->Next();
        ds->Delete();
        ds->Append();
        // nom_unid is left unset on purpose: the delta test expects the inserted row to carry null
        // there.
        ds->FieldByName(u"cod_empr")->SetAsInteger(1);
        ds->FieldByName(u"cod_unid")->SetAsInteger(60);
        ds->Post();
    }

    std::vector<int> Units() {
        std::vector<int> out;
        // The walk leaves the cursor at the end, so callers that then read a field of the first
        // record must call First again.
        for (ds->First(); !ds->Eof(); ds->Next()) {
            out.push_back(Unit());
        }
        return out;
    }
};

TEST_F(ClientDataSetTest, TheDeltaCarriesTheLoggedChangesInOrder) {
    ThreeChanges();
    EXPECT_EQ(ds->ChangeCount(), 3);
    // The result counts refused changes. The argument is the number of errors tolerated; -1 sets
    // no limit and reaches the server unchanged.
    EXPECT_EQ(ds->ApplyUpdates(-1), 0);
    EXPECT_EQ(ds->ChangeCount(), 0);
    EXPECT_EQ(server.lastProvider, u"Units");
    EXPECT_EQ(server.lastMaxErrors, -1);

    const db::Delta& d = server.lastDelta;
    ASSERT_EQ(d.columns.size(), 3u);
    EXPECT_EQ(d.columns[2].name, u"nom_unid");
    EXPECT_EQ(d.columns[2].type, FieldType::FixedChar);
    ASSERT_EQ(d.records.size(), 3u);

    EXPECT_EQ(d.records[0].kind, UpdateKind::Modify);
    EXPECT_EQ(d.records[0].oldValues[2].AsString(), u"Ventas");
    EXPECT_EQ(d.records[0].newValues[2].AsString(), u"Ventas Norte");
    // The flags run parallel to the columns: cod_empr and cod_unid were not written, nom_unid was.
    EXPECT_EQ(d.records[0].changed, (std::vector<bool>{false, false, true}));

    EXPECT_EQ(d.records[1].kind, UpdateKind::Delete);
    // A removal is identified by its old values; index 1 is cod_unid.
    EXPECT_EQ(d.records[1].oldValues[1].AsInt32(), 20);

    EXPECT_EQ(d.records[2].kind, UpdateKind::Insert);
    EXPECT_EQ(d.records[2].newValues[1].AsInt32(), 60);
    EXPECT_TRUE(d.records[2].newValues[2].IsNull());

    // An empty log must not cost a round trip, hence the comparison of request counts.
    const uint64_t before = server.RequestCount();
    EXPECT_EQ(ds->ApplyUpdates(-1), 0);  // nothing left to send
    EXPECT_EQ(server.RequestCount(), before);
}

TEST_F(ClientDataSetTest, RefusedChangesStayLoggedUnlessTheHandlerSaysOtherwise) {
    ThreeChanges();
    // Each pair is a position in the delta and a message: 0 is the change to unit 10 and 2 the
    // insertion of unit 60. Position 1, the removal, is accepted.
    server.refuse = {{0, u"locked"}, {2, u"duplicate key"}};
    EXPECT_EQ(ds->ApplyUpdates(-1), 2);
    EXPECT_EQ(ds->ChangeCount(), 2);  // the removal went through
    // Being refused does not undo anything locally: unit 60 is still listed, and 20 stays gone.
    EXPECT_EQ(Units(), (std::vector<int>{10, 30, 40, 60}));

    // Positions refer to the delta being sent, so leaving the list in place would refuse entry 0
    // of the shorter second delta again.
    server.refuse.clear();
    EXPECT_EQ(ds->ApplyUpdates(-1), 0);
    ASSERT_EQ(server.lastDelta.records.size(), 2u);  // sent again, the removal not
    EXPECT_EQ(server.lastDelta.records[0].kind, UpdateKind::Modify);
    EXPECT_EQ(server.lastDelta.records[1].kind, UpdateKind::Insert);
}

TEST_F(ClientDataSetTest, ReconcileActionsDecideWhatBecomesOfARefusedChange) {
    // Expected outcome per action. Skip and Correct keep the three changes logged; Merge empties
    // the log but keeps the local values; Cancel and Refresh empty it and restore the fetched
    // rows, so unit 20 returns, 60 goes and the old name is back.
    const struct {
        ReconcileAction action;
        int changesLeft;
        std::vector<int> units;
        const char16_t* firstName;
    } cases[] = {
        {ReconcileAction::Skip, 3, {10, 30, 40, 60}, u"Ventas Norte"},
        {ReconcileAction::Correct, 3, {10, 30, 40, 60}, u"Ventas Norte"},
        {ReconcileAction::Merge, 0, {10, 30, 40, 60}, u"Ventas Norte"},
        {ReconcileAction::Cancel, 0, {10, 20, 30, 40}, u"Ventas"},
        {ReconcileAction::Refresh, 0, {10, 20, 30, 40}, u"Ventas"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        // Reopening fetches the rows again and drops what the previous case left logged. Without
        // it, the three changes left by Skip would add to those of the next case.
        ds->Close();
        ds->Open();
        ThreeChanges();
        server.refuse = {{0, u"e0"}, {1, u"e1"}, {2, u"e2"}};
        std::vector<std::pair<UpdateKind, rtl::String>> seen;
        ds->OnReconcileError = [&](db::TClientDataSet* d, rtl::Exception& e, UpdateKind kind,
                                   ReconcileAction& action) {
            EXPECT_EQ(d, ds);
            // The action arrives preset to Skip, so a handler that leaves it alone keeps the
            // change logged.
            EXPECT_EQ(action, ReconcileAction::Skip);
            seen.emplace_back(kind, e.Message());
            action = c.action;
        };
        // The count reports what the server refused, whatever the handler then decides: 3 even for
        // Merge, which leaves no change behind.
        EXPECT_EQ(ds->ApplyUpdates(-1), 3);
        EXPECT_EQ(seen.size(), 3u);
        // The handler is asked in log order, so the second call is about the removal and carries
        // that entry's own message.
        EXPECT_EQ(seen[1], std::make_pair(UpdateKind::Delete, rtl::String(u"e1")));
        EXPECT_EQ(ds->ChangeCount(), c.changesLeft);
        EXPECT_EQ(Units(), c.units);
        ds->First();
        EXPECT_EQ(ds->FieldByName(u"nom_unid")->AsString(), c.firstName);
    }
}

TEST_F(ClientDataSetTest, AbortStopsAskingAndLeavesTheRestLogged) {
    ThreeChanges();
    server.refuse = {{0, u"e0"}, {2, u"e2"}};
    int asked = 0;
    ds->OnReconcileError = [&](db::TClientDataSet*, rtl::Exception&, UpdateKind,
                               ReconcileAction& action) {
        ++asked;
        action = ReconcileAction::Abort;
    };
    // Both refusals are counted although the handler hears of the first alone.
    EXPECT_EQ(ds->ApplyUpdates(-1), 2);
    EXPECT_EQ(asked, 1);
    // The accepted removal leaves the log, and the two refused changes remain: 3 - 1 = 2.
    EXPECT_EQ(ds->ChangeCount(), 2);
}

TEST_F(ClientDataSetTest, MoreErrorsThanAllowedKeepTheWholeLog) {
    ThreeChanges();
    server.refuse = {{1, u"in use"}};
    // With a limit of 0 a single refusal is already too many. The two changes that were not
    // refused stay logged as well, unlike with -1, where accepted ones are cleared.
    EXPECT_EQ(ds->ApplyUpdates(0), 1);
    EXPECT_EQ(server.lastMaxErrors, 0);
    EXPECT_EQ(ds->ChangeCount(), 3);
}

TEST_F(ClientDataSetTest, CancelUpdatesPutsBackWhatWasFetched) {
    ThreeChanges();
    ds->CancelUpdates();
    EXPECT_EQ(ds->ChangeCount(), 0);
    // Unit 20 returns to its old place between 10 and 30, not to the end of the rows.
    EXPECT_EQ(Units(), (std::vector<int>{10, 20, 30, 40}));
    ds->First();
    EXPECT_EQ(ds->FieldByName(u"nom_unid")->AsString(), u"Ventas");
}

// ---- data sources ---------------------------------------------------------

// Records what a data source and a link hear, as short strings.
class Recorder : public db::TDataLink {
  public:
    std::vector<std::string> heard;

  protected:
    void ActiveChanged() override { heard.push_back("link:active"); }
    // A null field stands for the whole record, the same convention OnDataChange uses.
    void RecordChanged(db::TField* field) override {
        heard.push_back(field == nullptr ? "link:record"
                                         : "link:" + rtl::ToUtf8(field->FieldName()));
    }
    void EditingChanged() override { heard.push_back("link:editing"); }
};

class DataSourceTest : public ClientDataSetTest {
  protected:
    db::TDataSource* source = new db::TDataSource(&owner);
    std::vector<std::string> events;

    void SetUp() override {
        ClientDataSetTest::SetUp();
        // The base SetUp opened the dataset. Closing it before attaching the source lets each test
        // see the events of its own Open.
        ds->Close();
        source->OnDataChange = [this](vcl::TComponent* sender, db::TField* field) {
            EXPECT_EQ(sender, source);
            events.push_back(field == nullptr ? "record" : rtl::ToUtf8(field->FieldName()));
        };
        source->OnStateChange = [this](vcl::TComponent*) { events.push_back("state"); };
        source->SetDataSet(ds);
    }

    // Empties the list while returning it, so each expectation covers just the events since the
    // previous Take.
    std::vector<std::string> Take() { return std::exchange(events, {}); }
};

TEST_F(DataSourceTest, WholeRecordChangesCarryNoFieldAndFieldChangesTheirField) {
    ds->Open();
    // The state event comes before the record event, so a listener hears that the dataset is
    // active before it is told to read.
    EXPECT_EQ(Take(), (std::vector<std::string>{"state", "record"}));
    ds->Next();
    EXPECT_EQ(Take(), (std::vector<std::string>{"record"}));
    ds->Edit();
    EXPECT_EQ(Take(), (std::vector<std::string>{"state"}));
    ds->FieldByName(u"nom_unid")->SetAsString(u"Otra");
    EXPECT_EQ(Take(), (std::vector<std::string>{"nom_unid"}));
    ds->Post();
    EXPECT_EQ(Take(), (std::vector<std::string>{"state", "record"}));
    // Setting the filter text and switching it on give one record event between them.
    ds->SetFilter(u"cod_empr = 3");
    ds->SetFiltered(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"record"}));
    ds->Close();
    EXPECT_EQ(Take(), (std::vector<std::string>{"state"}));
}

TEST_F(DataSourceTest, DisabledControlsHearOneWholeRecordChangeAtTheEnd) {
    ds->Open();
    Take();
    ds->DisableControls();
    // The calls nest: two disables need two enables before events flow again.
    ds->DisableControls();
    ds->Next();
    ds->Next();
    ds->EnableControls();
    // The first enable merely lowers the count, so the two moves are still held back; the second
    // releases them as one event.
    EXPECT_TRUE(Take().empty());
    ds->EnableControls();
    EXPECT_EQ(Take(), (std::vector<std::string>{"record"}));
    EXPECT_FALSE(ds->ControlsDisabled());
}

TEST_F(DataSourceTest, ADisabledOrDetachedSourceHearsNothing) {
    ds->Open();
    Take();
    source->SetEnabled(false);
    ds->Next();
    // Enabling the source again does not replay the move it missed, and detaching it raises no
    // event either.
    source->SetEnabled(true);
    source->SetDataSet(nullptr);
    ds->Next();
    EXPECT_TRUE(Take().empty());
}

TEST_F(DataSourceTest, LinksFollowTheirSource) {
    Recorder link;
    link.SetDataSource(source);
    EXPECT_EQ(link.DataSet(), ds);
    ds->Open();
    ds->Edit();
    ds->FieldByName(u"cod_unid")->SetAsInteger(11);
    ds->Cancel();
    // Attaching to the closed dataset gives the first link:active. Open gives the second and a
    // link:record, Edit a link:editing, the write its field name, and Cancel a link:editing
    // followed by a link:record.
    EXPECT_EQ(link.heard,
              (std::vector<std::string>{"link:active", "link:active", "link:record", "link:editing",
                                        "link:cod_unid", "link:editing", "link:record"}));
    EXPECT_TRUE(link.Active());
}

TEST_F(DataSourceTest, EitherSideMayBeDestroyedFirst) {
    // Created on the heap so that it can be deleted in the middle of the test, after its source is
    // gone.
    auto* link = new Recorder;
    link->SetDataSource(source);
    ds->Open();
    vcl::TComponent::Free(source);  // the dataset and the link forget it
    EXPECT_EQ(link->DataSource(), nullptr);
    // A move after the source was freed would reach freed memory if the dataset still listed it.
    ds->Next();
    delete link;

    auto* other = new db::TDataSource(&owner);
    Recorder survivor;
    survivor.SetDataSource(other);
    other->SetDataSet(ds);
    // Drops what attaching produced, so the expectation below covers the dataset's destruction
    // alone.
    survivor.heard.clear();
    vcl::TComponent::Free(ds);
    ds = nullptr;
    EXPECT_EQ(other->DataSet(), nullptr);
    EXPECT_EQ(survivor.heard, (std::vector<std::string>{"link:active"}));
    EXPECT_FALSE(survivor.Active());
}

TEST_F(DataSourceTest, AutoEditPutsTheDatasetInEdit) {
    ds->Open();
    source->SetAutoEdit(false);
    source->Edit();
    // With AutoEdit off, Edit on the source is ignored quietly rather than failing.
    EXPECT_EQ(ds->State(), db::DataSetState::Browse);
    source->SetAutoEdit(true);
    source->Edit();
    EXPECT_EQ(ds->State(), db::DataSetState::Edit);
}

// ---- connection -----------------------------------------------------------

TEST_F(ClientDataSetTest, TheConnectionIsMadeOnDemandAndClosingItClosesItsDatasets) {
    EXPECT_EQ(conn->connects, 1);
    EXPECT_TRUE(conn->Connected());
    auto* second = new db::TClientDataSet(&owner);
    second->SetProviderName(u"Units");
    second->SetRemoteServer(conn);
    second->Open();
    // The second dataset shares the connection that the Open in SetUp had already made.
    EXPECT_EQ(conn->connects, 1);
    conn->Close();
    EXPECT_FALSE(ds->Active());
    EXPECT_FALSE(second->Active());
    // Opening a dataset reconnects by itself, which is the second connect counted below.
    ds->Open();
    EXPECT_EQ(conn->connects, 2);
}

TEST_F(ClientDataSetTest, ADestroyedConnectionLeavesNoDanglingLink) {
    vcl::TComponent::Free(conn);
    conn = nullptr;
    EXPECT_EQ(ds->RemoteServer(), nullptr);
    EXPECT_TRUE(ds->Active());  // the rows stay on the client
    EXPECT_EQ(ds->RecordCount(), 4);
    ds->Close();
    // Closing gave up the local rows, and without a connection there is nowhere to fetch them
    // from.
    EXPECT_THROW(ds->Open(), rtl::EDatabaseError);
}

}  // namespace
