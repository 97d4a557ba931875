// An application server held in memory for the dataset tests: a packet
// per provider, every request recorded, update errors scripted.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/AppServer.h"
#include "platform/db/RemoteServer.h"
#include "platform/rtl/Exceptions.h"

// A test fills packets, failure and refuse before a call and reads the recorded fields after it.
// The "last" fields are overwritten by the next request that sets them, while getRecordsCount and
// journal accumulate until the test resets them.
class FakeServer : public db::AppServer {
  public:
    std::map<rtl::String, db::DataPacket> packets;  // by provider
    rtl::String failure;                            // non-empty: GetRecords raises it

    // What the last requests carried.
    rtl::String lastProvider, lastCommandText;
    std::vector<db::ParamValue> lastParams;
    db::Delta lastDelta;
    int lastMaxErrors = 0;
    int getRecordsCount = 0;
    rtl::String lastMethod;

    // Delta records (by index) that ApplyUpdates refuses, with the message.
    std::map<int, rtl::String> refuse;

    // The request is recorded before anything can throw, so a read that fails still counts and
    // still appears in the journal. A non-empty failure wins over the provider lookup and is not
    // cleared here: reads keep failing until the test empties it.
    db::DataPacket GetRecords(rtl::StringView provider, rtl::StringView commandText,
                              std::span<const db::ParamValue> params) override {
        ++requests_;
        ++getRecordsCount;
        lastProvider = rtl::String(provider);
        lastCommandText = rtl::String(commandText);
        // The span only refers to the caller's storage, so the values are copied to outlive the
        // call.
        lastParams.assign(params.begin(), params.end());
        journal.push_back("get " + rtl::ToUtf8(provider));
        if (!failure.empty()) {
            throw rtl::EDatabaseError(failure);
        }
        auto it = packets.find(rtl::String(provider));
        if (it == packets.end()) {
            throw rtl::EDatabaseError(u"Unknown provider " + rtl::String(provider));
        }
        return it->second;
    }

    // Nothing is written back to packets: a read after an update returns the same rows as before.
    // maxErrors is recorded but does not limit the errors returned.
    db::ApplyResult ApplyUpdates(rtl::StringView provider, rtl::StringView /*commandText*/,
                                 const db::Delta& delta, int maxErrors) override {
        ++requests_;
        lastProvider = rtl::String(provider);
        lastDelta = delta;
        lastMaxErrors = maxErrors;
        db::ApplyResult result;
        for (const auto& [index, message] : refuse) {
            // Indexes beyond the delta are passed over: with refuse holding 0 and 5 and a delta of
            // two records, only record 0 is reported and errorCount is 1.
            if (index < static_cast<int>(delta.records.size())) {
                result.errors.push_back({index, message});
            }
        }
        result.errorCount = static_cast<int>(result.errors.size());
        return result;
    }

    // Knows one method and raises for the others, after counting the request. args needs at least
    // three entries: the first is an array whose first element is the text, and the third receives
    // the output. The text "X" gives "ran: X" there, and the result is 0.
    rtl::Variant Invoke(rtl::StringView method, std::span<rtl::Variant*> args) override {
        ++requests_;
        lastMethod = rtl::String(method);
        if (method != u"EjecutarSQL") {
            throw rtl::EDatabaseError(u"Unknown method " + rtl::String(method));
        }
        *args[2] = rtl::Variant(rtl::String(u"ran: ") + args[0]->AsArray().at(0).AsString());
        return rtl::Variant(int32_t{0});
    }

    uint64_t RequestCount() const override { return requests_; }
    // Stays 0 even after GetRecords has raised.
    uint64_t FailureCount() const override { return 0; }

    // Transactions are only counted: the fake keeps no data to undo.
    void StartTransaction(rtl::StringView lockKey) override {
        ++requests_;
        lastLockKey = rtl::String(lockKey);
        inTransaction_ = true;
    }
    // Replaces the key StartTransaction recorded, so lastLockKey holds the latest of the two. It
    // does not check that a transaction is open.
    void LockInTransaction(rtl::StringView lockKey) override {
        ++requests_;
        lastLockKey = rtl::String(lockKey);
    }
    void Commit() override {
        ++requests_;
        inTransaction_ = false;
    }
    // Unlike Commit, this leaves the request count as it was.
    void Rollback() override { inTransaction_ = false; }
    bool InTransaction() const override { return inTransaction_; }
    // Read scopes do not add to requests_; they show in the journal instead. A single read inside
    // a scope leaves "read", "get <provider>", "end".
    void StartReadTransaction() override {
        ++readScopes;
        journal.push_back("read");
    }
    void EndReadTransaction() override {
        --readScopes;
        journal.push_back("end");
    }
    rtl::String lastLockKey;
    // The scopes open at this moment, not a total: back at 0 once each start has had its end.
    int readScopes = 0;
    // What happened, in order: "read" (a read scope began), "get
    // <provider>", "end" (it ended).
    std::vector<std::string> journal;

  private:
    uint64_t requests_ = 0;
    bool inTransaction_ = false;
};

// Hands out the fixture's FakeServer; the connection owns only a forwarder.
class ForwardingServer : public db::AppServer {
  public:
    // Keeps only a reference, so the FakeServer must outlive the forwarder. What it recorded can
    // still be read after the connection has destroyed the forwarder.
    explicit ForwardingServer(FakeServer& target) : target_(target) {}
    db::DataPacket GetRecords(rtl::StringView p, rtl::StringView t,
                              std::span<const db::ParamValue> params) override {
        return target_.GetRecords(p, t, params);
    }
    db::ApplyResult ApplyUpdates(rtl::StringView p, rtl::StringView t, const db::Delta& d,
                                 int m) override {
        return target_.ApplyUpdates(p, t, d, m);
    }
    rtl::Variant Invoke(rtl::StringView m, std::span<rtl::Variant*> a) override {
        return target_.Invoke(m, a);
    }
    uint64_t RequestCount() const override { return target_.RequestCount(); }
    uint64_t FailureCount() const override { return target_.FailureCount(); }
    void StartTransaction(rtl::StringView k) override { target_.StartTransaction(k); }
    void LockInTransaction(rtl::StringView k) override { target_.LockInTransaction(k); }
    void Commit() override { target_.Commit(); }
    void Rollback() override { target_.Rollback(); }
    bool InTransaction() const override { return target_.InTransaction(); }
    void StartReadTransaction() override { target_.StartReadTransaction(); }
    void EndReadTransaction() override { target_.EndReadTransaction(); }

  private:
    FakeServer& target_;
};

class TestConnection : public db::TCustomRemoteServer {
  public:
    TestConnection(vcl::TComponent* owner, FakeServer& server)
        : db::TCustomRemoteServer(owner), server_(server) {}
    int connects = 0;

  protected:
    // Each connect is counted and gets a new forwarder onto the same FakeServer, so request
    // counts, recorded values and scripted errors carry over a reconnect.
    std::unique_ptr<db::AppServer> DoConnect() override {
        ++connects;
        return std::make_unique<ForwardingServer>(server_);
    }

  private:
    FakeServer& server_;
};

// Nothing here compares the rows with the columns: the caller must give each row its values in
// column order.
inline db::DataPacket Packet(std::vector<db::ColumnInfo> columns,
                             std::vector<std::vector<rtl::Variant>> rows) {
    db::DataPacket p;
    p.columns = std::move(columns);
    p.rows = std::move(rows);
    return p;
}

inline rtl::Variant I(int32_t v) {
    return rtl::Variant(v);
}
inline rtl::Variant F(double v) {
    return rtl::Variant(v);
}
inline rtl::Variant T(const char16_t* v) {
    return rtl::Variant(rtl::String(v));
}
inline rtl::Variant N() {
    return rtl::Variant(rtl::Null{});
}

// Distribution units of two companies, with one unit name null.
inline db::DataPacket UnitsPacket() {
    using db::FieldType;
    // The company and unit codes are both built as 32-bit integers, although cod_empr is declared
    // SmallInt.
    return Packet({{u"cod_empr", FieldType::SmallInt, 0},
                   {u"cod_unid", FieldType::Integer, 0},
                   {u"nom_unid", FieldType::FixedChar, 40}},
                  {{I(1), I(10), T(u"Ventas")},
                   {I(1), I(20), T(u"Compras")},
                   {I(3), I(30), T(u"Planta")},
                   {I(3), I(40), N()}});
}
