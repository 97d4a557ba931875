/*
 * Moves rows and changes between a client dataset and its provider. On open, FetchPacket supplies
 * the rows, either from a packet that OpenTogether stored beforehand or by a request of its own.
 * Changes gather in the base class's rows and deleted rows until ApplyUpdates has BuildDelta turn
 * them into one ordered log and sends it. ApplyUpdates then settles each entry by the server's
 * answer: kept in the log, merged or reverted. Log entries refer to rows by index, so the order in
 * which they are settled matters.
 */
#include "platform/db/ClientDataSet.h"

#include <algorithm>

#include "platform/db/RemoteServer.h"

namespace db {

TClientDataSet::TClientDataSet(vcl::TComponent* owner) : TDataSet(owner) {}

// When the remote server is destroyed first, RemoteServerDestroyed has cleared the pointer and
// there is nothing to leave.
TClientDataSet::~TClientDataSet() {
    if (remoteServer_ != nullptr) {
        remoteServer_->RemoveClient(this);
    }
}

void TClientDataSet::SetCommandText(rtl::StringView text) {
    commandText_ = rtl::String(text);
}

// The dataset leaves the old server before it joins the new one, so it is registered with one
// server at a time. Setting the same server again changes nothing, and null just detaches.
void TClientDataSet::SetRemoteServer(TCustomRemoteServer* server) {
    if (server == remoteServer_) {
        return;
    }
    if (remoteServer_ != nullptr) {
        remoteServer_->RemoveClient(this);
    }
    remoteServer_ = server;
    if (remoteServer_ != nullptr) {
        remoteServer_->AddClient(this);
    }
}

void TClientDataSet::FetchPacket(DataPacket& packet) {
    if (remoteServer_ == nullptr) {
        Fail(u"Falta el servidor remoto");
    }
    // A stored packet serves one open. It is reset here so that the next open asks the server
    // again instead of showing old rows.
    if (fetched_) {
        packet = std::move(*fetched_);
        fetched_.reset();
        return;
    }
    AppServer& server = remoteServer_->GetServer();
    params_.Snapshot(paramSnapshot_);
    packet = server.GetRecords(providerName_, commandText_, paramSnapshot_);
}

void OpenTogether(std::initializer_list<TClientDataSet*> datasets) {
    std::vector<TClientDataSet*> closed;
    bool together = true;
    for (TClientDataSet* ds : datasets) {
        if (ds->Active()) {
            continue;
        }
        // One dataset that breaks the rule switches the shared request off for all of them. With
        // two closed datasets on one server and a third on another, each of the three sends its
        // own request.
        together = together && ds->remoteServer_ != nullptr && !ds->readTransaction_ &&
                   (closed.empty() || ds->remoteServer_ == closed.front()->remoteServer_);
        closed.push_back(ds);
    }
    if (together && closed.size() > 1) {
        std::vector<AppServer::RecordsRequest> requests;
        for (TClientDataSet* ds : closed) {
            // The request holds views of the dataset's own texts and parameter snapshot, not
            // copies, so these must stay untouched until GetRecordsMany returns.
            ds->params_.Snapshot(ds->paramSnapshot_);
            requests.push_back({ds->providerName_, ds->commandText_, ds->paramSnapshot_});
        }
        std::vector<DataPacket> packets =
            closed.front()->remoteServer_->GetServer().GetRecordsMany(requests);
        // A dataset left without a packet is not an error: its FetchPacket finds nothing stored
        // and sends a request.
        for (size_t i = 0; i < closed.size() && i < packets.size(); ++i) {
            closed[i]->fetched_ = std::move(packets[i]);
        }
    }
    for (TClientDataSet* ds : closed) {
        try {
            ds->Open();
        } catch (...) {
            // Packets not yet used are dropped after a failure. Otherwise a much later open would
            // show the rows read now. Datasets opened before the failure stay open.
            for (TClientDataSet* other : closed) {
                other->fetched_.reset();
            }
            throw;
        }
    }
}

void TClientDataSet::OpenScope(const std::function<void()>& open) {
    // Without a remote server the open still runs, so that FetchPacket reports the missing server.
    if (!readTransaction_ || remoteServer_ == nullptr) {
        open();
        return;
    }
    AppServer& server = remoteServer_->GetServer();
    server.StartReadTransaction();
    try {
        open();
    } catch (...) {
        try {
            server.EndReadTransaction();
        } catch (const std::exception&) {
            // The open's failure is the one to report.
        }
        throw;
    }
    server.EndReadTransaction();
}

// Fills delta.records and entries in the same order, so that the record index in a server error
// also finds the entry and, through it, the local row. Both are expected empty on entry.
void TClientDataSet::BuildDelta(Delta& delta, std::vector<LogEntry>& entries) {
    std::vector<TField*> dataFields;
    for (TField* field : Fields()) {
        if (field->IsDataField()) {
            dataFields.push_back(field);
            delta.columns.push_back({field->FieldName(), field->DataType(), field->Size()});
        }
    }
    // Reduces a row's values to the data fields, in the order of delta.columns. A field whose
    // column lies beyond the stored values goes out as Null.
    auto project = [&](const std::vector<rtl::Variant>& values) {
        std::vector<rtl::Variant> out;
        out.reserve(dataFields.size());
        for (TField* field : dataFields) {
            const size_t c = static_cast<size_t>(FieldColumn(*field));
            out.push_back(c < values.size() ? values[c] : rtl::Variant(rtl::Null{}));
        }
        return out;
    };

    std::vector<Row>& rows = Rows();
    std::vector<DeletedRow>& deleted = DeletedRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].Status() != RowStatus::Unchanged) {
            entries.push_back({rows[i].change->logSeq, static_cast<int>(i), false});
        }
    }
    for (size_t i = 0; i < deleted.size(); ++i) {
        entries.push_back({deleted[i].logSeq, static_cast<int>(i), true});
    }
    // Changed and deleted rows were collected separately, and the sequence number merges them into
    // one history. A changed row with 7, another with 5 and a deleted row with 3 are sent as 3, 5,
    // 7.
    std::sort(entries.begin(), entries.end(),
              [](const LogEntry& a, const LogEntry& b) { return a.seq < b.seq; });

    for (const LogEntry& entry : entries) {
        DeltaRecord record;
        if (entry.deleted) {
            record.kind = UpdateKind::Delete;
            record.oldValues = project(deleted[static_cast<size_t>(entry.index)].values);
        } else {
            const RowChange& row = *rows[static_cast<size_t>(entry.index)].change;
            record.newValues = project(row.values);
            if (row.status == RowStatus::Inserted) {
                record.kind = UpdateKind::Insert;
            } else {
                record.kind = UpdateKind::Modify;
                record.oldValues = project(*row.original);
                record.changed.resize(dataFields.size());
                for (size_t c = 0; c < dataFields.size(); ++c) {
                    const rtl::Variant& before = record.oldValues[c];
                    const rtl::Variant& after = record.newValues[c];
                    // The held type is compared before the value, so going from Null to an empty
                    // string counts as a change whatever the equality operator says.
                    record.changed[c] =
                        before.Raw().index() != after.Raw().index() || !(before == after);
                }
            }
        }
        delta.records.push_back(std::move(record));
    }
}

int TClientDataSet::ApplyUpdates(int maxErrors) {
    CheckBrowseMode();
    applyErrors_.clear();
    if (ChangeCount() == 0) {
        return 0;
    }
    if (remoteServer_ == nullptr) {
        Fail(u"Falta el servidor remoto");
    }
    Delta delta;
    std::vector<LogEntry> entries;
    BuildDelta(delta, entries);
    const ApplyResult result =
        remoteServer_->GetServer().ApplyUpdates(providerName_, commandText_, delta, maxErrors);
    // The larger of the two figures counts, in case the reported total and the error list differ.
    // With maxErrors 0 a single error exceeds the limit; with -1 no number of errors does.
    const int errorCount = std::max(result.errorCount, static_cast<int>(result.errors.size()));
    // Over the limit the server rolled everything back.
    const bool rolledBack = maxErrors >= 0 && errorCount > maxErrors;

    enum class Outcome : uint8_t { Keep, Merge, Revert };
    // Runs parallel to entries. Records the server does not mention are taken as stored, unless
    // the log was rolled back, in which case they stay pending.
    std::vector<Outcome> outcome(entries.size(), rolledBack ? Outcome::Keep : Outcome::Merge);
    bool aborted = false;
    for (const UpdateError& error : result.errors) {
        // The message is kept even when its record index matches no entry; such an error just has
        // no row to settle.
        applyErrors_.push_back(error.message);
        if (error.recordIndex < 0 || error.recordIndex >= static_cast<int>(entries.size())) {
            continue;
        }
        Outcome& o = outcome[static_cast<size_t>(error.recordIndex)];
        o = Outcome::Keep;
        if (aborted || !OnReconcileError) {
            continue;
        }
        ReconcileAction action = ReconcileAction::Skip;
        rtl::EDatabaseError e(error.message);
        OnReconcileError(this, e, delta.records[static_cast<size_t>(error.recordIndex)].kind,
                         action);
        if (!Active()) {
            return errorCount;  // the handler closed the dataset: no log left
        }
        switch (action) {
            case ReconcileAction::Skip:
            case ReconcileAction::Correct:
                break;
            case ReconcileAction::Abort:
                aborted = true;
                break;
            case ReconcileAction::Merge:
                o = Outcome::Merge;
                break;
            case ReconcileAction::Cancel:
            case ReconcileAction::Refresh:
                o = Outcome::Revert;
                break;
        }
    }

    // Rows first, by falling index so that removals leave the rest in place;
    // then the deleted rows, likewise.
    std::vector<size_t> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (entries[a].deleted != entries[b].deleted) {
            return !entries[a].deleted;
        }
        // Rows 2 and 5 with deleted rows 0 and 1 are settled in the order 5, 2, 1, 0.
        return entries[a].index > entries[b].index;
    });
    for (size_t i : order) {
        const LogEntry& entry = entries[i];
        if (outcome[i] == Outcome::Keep) {
            continue;
        }
        const bool merge = outcome[i] == Outcome::Merge;
        if (entry.deleted) {
            merge ? MergeDeleted(entry.index) : RevertDeleted(entry.index);
        } else {
            // RevertRow returns a value that is not needed here; the cast gives both branches the
            // type void.
            merge ? MergeRow(entry.index) : static_cast<void>(RevertRow(entry.index));
        }
    }
    ChangeLogUpdated();
    return errorCount;
}

void TClientDataSet::CancelUpdates() {
    CheckActive();
    // The record being edited is cancelled first, so that the loops below deal with logged changes
    // alone.
    Cancel();
    std::vector<Row>& rows = Rows();
    // Counts down because reverting may remove a row, and the rows still to come must keep their
    // index.
    for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) {
        RevertRow(i);
    }
    for (int i = static_cast<int>(DeletedRows().size()) - 1; i >= 0; --i) {
        RevertDeleted(i);
    }
    ChangeLogUpdated();
}

}  // namespace db
