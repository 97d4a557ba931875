// Rows as the datasets keep them: packed values that come back exactly,
// lookups over many records through their hash, and the read transaction
// around an open.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/db/ClientDataSet.h"
#include "platform/db/PackedRows.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/FakeServer.h"

namespace {

using db::FieldType;
using rtl::Variant;

// Same kind and same bits: what a packed value must give back.
void ExpectIdentical(const Variant& a, const Variant& b) {
    // Has to stop here on a mismatch, because std::get below throws when b holds another kind.
    // ASSERT_EQ returns from this helper only; the calling loop goes on with the next value.
    ASSERT_EQ(a.Raw().index(), b.Raw().index());
    if (const auto* d = std::get_if<double>(&a.Raw())) {
        const double e = std::get<double>(b.Raw());
        // Compares bytes because == is wrong both ways for this purpose: a NaN is not equal to
        // itself, and 0.0 equals -0.0 although the bits differ.
        EXPECT_EQ(std::memcmp(d, &e, sizeof e), 0) << *d << " " << e;
    } else {
        EXPECT_TRUE(a == b);
    }
}

TEST(PackedRows, EveryKindOfValueComesBackExactly) {
    // Many of these sit at limits: -128 and 127 are the ends of one byte, -32769 is just below 16
    // bits, and 2147483648.0 is one above the largest int32_t. Whole doubles such as 1001.0 must
    // come back as doubles, not integers, and the empty value, null and empty text must stay three
    // different things.
    const std::vector<Variant> values = {
        Variant(),
        Variant(rtl::Null{}),
        Variant(true),
        Variant(false),
        Variant(int32_t{0}),
        Variant(int32_t{-128}),
        Variant(int32_t{127}),
        Variant(int32_t{-32769}),
        Variant(std::numeric_limits<int32_t>::min()),
        Variant(std::numeric_limits<int32_t>::max()),
        Variant(std::numeric_limits<int64_t>::min()),
        Variant(int64_t{1} << 40),
        Variant(0.0),
        Variant(-0.0),
        Variant(33.3333),
        Variant(1001.0),
        Variant(2147483648.0),
        Variant(-1e300),
        Variant(std::numeric_limits<double>::quiet_NaN()),
        Variant(std::numeric_limits<double>::infinity()),
        Variant(rtl::String()),
        Variant(rtl::String(u"Núñez")),
        Variant(rtl::String(u"日本 \U0001F600 Ωμέγα")),
        Variant(rtl::String(300, u'x')),
        Variant(rtl::DateTime::FromParts(2024, 2, 29, 23, 59, 58)),
        Variant(rtl::Blob{}),
        Variant(rtl::Blob{0, 1, 255, 0}),
        Variant::Array({Variant(int32_t{1}), Variant(rtl::String(u"a"))}),
    };
    db::PackedRows rows;
    for (int copy = 0; copy < 3000; ++copy) {  // more than one block of storage
        rows.push_back(values);
    }
    ASSERT_EQ(rows.size(), 3000u);
    // The first, a middle and the last row, so that rows far apart in storage are read back.
    for (size_t r : {size_t{0}, size_t{1499}, size_t{2999}}) {
        const std::vector<Variant> back = rows[r];
        ASSERT_EQ(back.size(), values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE("value " + std::to_string(i));
            ExpectIdentical(back[i], values[i]);
        }
    }
    // The first row fixes the width at 28 values, so a row of one value is refused. Rows are
    // numbered from 0, which makes 3000 one past the end.
    EXPECT_THROW(rows.push_back({Variant(int32_t{1})}), std::logic_error) << "another width";
    EXPECT_THROW(rows.at(3000), std::out_of_range);

    // Copies, edits and a rewrite (rows that equal themselves: no NaN).
    std::vector<Variant> plain = values;
    // Takes out the NaN at index 18, since a row holding it would never equal its own copy. Later
    // values move down by one, which puts "Núñez" at index 20, the column used below.
    plain.erase(plain.begin() + 18);
    // Clearing also lifts the fixed width: the rows added next have 27 values, not 28.
    rows.clear();
    for (int copy = 0; copy < 10; ++copy) {
        rows.push_back(plain);
    }
    db::PackedRows copy = rows;
    // Changes row 5, column 20 of the copy. The original must keep its own text, so the two cannot
    // share storage that is written in place.
    copy.Set(5, 20, Variant(rtl::String(u"Peña")));
    EXPECT_EQ(copy[5][20].AsString(), u"Peña");
    EXPECT_EQ(rows[5][20].AsString(), u"Núñez");
    EXPECT_FALSE(copy == rows);
    // The function is applied to the rows one by one. Nine already hold this name and row 5 gets
    // it back, so the two are equal again: equality goes by content, not by how the rows were
    // written.
    copy.Rewrite([](db::PackedRows::Row& row) { row[20] = Variant(rtl::String(u"Núñez")); });
    EXPECT_TRUE(copy == rows);
    copy.resize(2);
    EXPECT_EQ(copy.size(), 2u);
}

// Opens 41 records in which each code occurs twice, plus one record with no code. seq tells the
// records apart, so a lookup that returns it shows which of two equal codes was found.
class ManyRecords : public ::testing::Test {
  protected:
    FakeServer server;
    vcl::TComponent owner{nullptr};
    TestConnection* conn = new TestConnection(&owner, server);
    db::TClientDataSet* ds = new db::TClientDataSet(&owner);

    void SetUp() override {
        std::vector<std::vector<Variant>> rows;
        for (int i = 0; i < 40; ++i) {
            // Codes 0..19 twice, the second time with another name; code 7
            // has no name the first time.
            const int code = i % 20;
            // The codes are multiples of 1.5, which a double holds exactly, so equal codes compare
            // equal. For example, 10.5 is found at seq 7 with no name and at seq 27 as "N27".
            rows.push_back({F(code * 1.5), i == 7 ? N() : Variant(u"N" + rtl::IntToStr(i)), I(i)});
        }
        rows.push_back({N(), T(u"sin código"), I(99)});
        server.packets[u"P"] = Packet({{u"code", FieldType::Float, 0},
                                       {u"name", FieldType::String, 20},
                                       {u"seq", FieldType::Integer, 0}},
                                      rows);
        ds->SetProviderName(u"P");
        ds->SetRemoteServer(conn);
        ds->Open();
    }
};

TEST_F(ManyRecords, LookupsFindTheFirstMatchAsASearchThroughEveryRecordWould) {
    struct Case {
        Variant probe;
        Variant seq;  // the record found; null: none
    };
    // A probe of 3.0 fits seq 2 and seq 22, and the lower must win. 28.5 is the highest code, 19
    // times 1.5, so 30.0 finds nothing.
    const Case cases[] = {
        {F(3.0), I(2)},                         // the first of two
        {I(3), I(2)},                           // an integer finds the equal double
        {F(2.0), N()},                          // no code (codes step by 1.5)
        {Variant(rtl::FloatToStr(4.5)), I(3)},  // text in the regional form
        {F(28.5), I(19)},                       //
        {F(30.0), N()},                         //
        {N(), I(99)},                           // no value finds the record without one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rtl::ToUtf8(c.probe.AsString()));
        const Variant found = ds->Lookup(u"code", {c.probe}, u"seq");
        EXPECT_TRUE(found == c.seq) << rtl::ToUtf8(found.AsString());
    }
    // Two keys, one of them with no value.
    EXPECT_TRUE(ds->Lookup(u"code;name", {F(10.5), N()}, u"seq") == I(7));
    // Both records have code 10.5, so the second key decides: null gives seq 7 and "N27" gives seq
    // 27.
    EXPECT_TRUE(ds->Lookup(u"code;name", {F(10.5), T(u"N27")}, u"seq") == I(27));

    // A change and a filter are seen at the next lookup.
    ASSERT_TRUE(ds->Locate(u"seq", {I(2)}));
    ds->Edit();
    // Takes code 3.0 away from seq 2, so the next record with it, seq 22, becomes the first match.
    // A hash kept from before the edit would still lead to seq 2.
    ds->FieldByName(u"code")->SetAsFloat(99);
    ds->Post();
    EXPECT_TRUE(ds->Lookup(u"code", {F(3.0)}, u"seq") == I(22));
    EXPECT_TRUE(ds->Lookup(u"code", {F(99.0)}, u"seq") == I(2));
    // Hides seq 0 to 25. Code 3.0 is left only at seq 22 and is no longer found, while 9.0, held
    // by seq 6 and seq 26, now gives 26.
    ds->SetFilter(u"seq > 25");
    ds->SetFiltered(true);
    EXPECT_TRUE(ds->Lookup(u"code", {F(3.0)}, u"seq").IsNull());
    EXPECT_TRUE(ds->Lookup(u"code", {F(9.0)}, u"seq") == I(26));
}

TEST_F(ManyRecords, ScanningReadsEveryVisibleRecordWithoutMovingTheCursor) {
    ds->SetRecNo(5);
    std::vector<int> seen;
    // The callback gets the values of the requested fields in the order asked for, so v[0] is seq.
    // All 41 records are visited, from the first and not from record 5, and the one with seq 99
    // comes last.
    ds->ScanRecords({ds->FieldByName(u"seq")},
                    [&](const std::vector<Variant>& v) { seen.push_back(v[0].AsInt32()); });
    EXPECT_EQ(seen.size(), 41u);
    EXPECT_EQ(seen.back(), 99);
    EXPECT_EQ(ds->RecNo(), 5);
}

TEST(ReadTransaction, AnOpenReadsItsRowsAndFirstCalculationInsideOne) {
    FakeServer server;
    vcl::TComponent owner{nullptr};
    auto* conn = new TestConnection(&owner, server);
    server.packets[u"Units"] = UnitsPacket();
    server.packets[u"Names"] = UnitsPacket();
    auto* names = new db::TClientDataSet(&owner);
    names->SetProviderName(u"Names");
    names->SetRemoteServer(conn);
    auto* ds = new db::TClientDataSet(&owner);
    ds->SetProviderName(u"Units");
    ds->SetRemoteServer(conn);
    // Makes the open start a read transaction before it fetches rows and end it after the first
    // record has been calculated.
    ds->SetReadTransaction(true);
    bool fail = false;
    ds->OnCalcFields = [&](db::TDataSet*) {
        // Asks the server again at each calculation, which leaves a "get Names" in the journal to
        // show when the handler ran. The query comes before the throw, so a failing run leaves the
        // same entry.
        names->Close();
        names->Open();
        if (fail) {
            throw rtl::EDatabaseError(u"falló");
        }
    };
    db::CreateField(ds, ds, FieldType::String, u"calc", 10, db::FieldKind::Calculated, u"");
    ds->Open();
    // "get Names" lies between "read" and "end", so what the handler reads for the first record
    // belongs to the same transaction as the rows.
    EXPECT_EQ(server.journal, (std::vector<std::string>{"read", "get Units", "get Names", "end"}));
    ds->Next();
    EXPECT_EQ(server.journal.back(), "get Names") << "later records: no transaction of its own";

    // A failing first calculation ends the transaction all the same.
    ds->Close();
    // Empties the journal so that the second open is judged by its own entries.
    server.journal.clear();
    fail = true;
    EXPECT_THROW(ds->Open(), rtl::EDatabaseError);
    // "end" must be there even though the handler threw; without it the transaction would stay
    // open on the server after the failed open.
    EXPECT_EQ(server.journal, (std::vector<std::string>{"read", "get Units", "get Names", "end"}));
    EXPECT_FALSE(ds->Active());
}

}  // namespace
