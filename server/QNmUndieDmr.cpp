/*
 * Answers a client's requests over one backend connection: queries through named providers, deltas
 * applied to tables, transactions and methods called by name. Queries may share a read snapshot,
 * opened by the first query inside a read scope; applying updates, starting a transaction and
 * calling a method end it first. A request that ends in an exception is counted by FailureGuard,
 * while errors handed back as a result are counted where they are caught.
 */
#include "server/QNmUndieDmr.h"

#include <exception>
#include <mutex>
#include <optional>
#include <variant>

#include "platform/rtl/Exceptions.h"
#include "server/BackendTransaction.h"
#include "server/LiteralParams.h"
#include "server/Schema.h"
#include "server/detail/ValueConversion.h"

namespace server {
namespace {

using detail::SameNameNoCase;
using detail::ThrowDatabaseError;
using detail::Utf16;
using detail::Utf8;

// The table is reached through a function, so that the list below can be constexpr while the
// definition is fetched when needed.
struct Provider {
    rtl::StringView name;
    rtl::StringView ownQuery;                // empty: runs the client's command text
    const TableDef* (*updates)() = nullptr;  // the table its updates go to
    // A history: its table is made on first use, and takes insertions only.
    bool history = false;
};

// The schema functions return references; the providers need pointers, where null means that
// updates are refused.
const TableDef* NmUndieUpdates() {
    return &NmUndieTable();
}
const TableDef* NotasUpdates() {
    return &RrNotasTable();
}
const TableDef* HistorialUpdates() {
    return &RrHistUndieTable();
}

// DtsGnEmpre is the one entry with a query of its own: the client's command text is ignored, but
// its parameters are passed on and must supply PSM_COD_EMPR. An entry with neither a query nor a
// table only runs the client's text.
constexpr Provider kProviders[] = {
    {u"DtsPNmUndie", {}, NmUndieUpdates},
    {u"DtsPEmpleados", {}},
    {u"DtsPUnidades", {}},
    {u"DtsPBiEmple", {}},
    {u"DtsPUndieRpt", {}},
    {u"DtsPNmUndie2", {}},
    {u"DtsGnEmpre",
     u"SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR FROM GN_EMPRE "
     u"WHERE COD_EMPR = :PSM_COD_EMPR"},
    {u"DtsPNmContr", {}},
    {u"DtsPError", {}},
    {u"DtsPGnUempr", {}},
    {u"DtsPEmpresa", {}},
    // The host's general-purpose dataset for ad-hoc query text.
    {u"DtsPTemporal", {}},
    // The host's notes component (RR_NOTAS).
    {u"DtsPNotas", {}, NotasUpdates},
    // The history of the splits' changes (RR_HIST_UNDIE).
    {u"DtsPHistorial", {}, HistorialUpdates, true},
    // The check of every contract's stored split.
    {u"DtsPRevision", {}},
    // The cost per unit: the contracts' salaries and their stored splits.
    {u"DtsPCosto", {}},
};

// The result refers to the static list, so views of its strings stay valid after the call.
const Provider& FindProvider(rtl::StringView name) {
    for (const auto& p : kProviders) {
        if (SameNameNoCase(p.name, name)) {
            return p;
        }
    }
    throw rtl::EDatabaseError(u"Proveedor desconocido: " + rtl::String(name));
}

// Control characters count as blank along with the space, and so does an empty text.
bool IsBlank(rtl::StringView s) {
    for (char16_t c : s) {
        if (c > 32) {
            return false;
        }
    }
    return true;
}

// The delta's columns resolved against the table: client names become our
// own identifiers before any of them reaches SQL.
struct ResolvedColumns {
    std::vector<const ColumnDef*> columns;  // per delta column
    std::vector<size_t> key;                // delta column of each key column
};

ResolvedColumns Resolve(const TableDef& table, const db::Delta& delta) {
    ResolvedColumns r;
    for (const auto& c : delta.columns) {
        const ColumnDef* def = table.FindColumn(c.name);
        // An unknown column stops the whole delta before any SQL is built.
        if (def == nullptr) {
            ThrowDatabaseError("La columna " + Utf8(c.name) + " no pertenece a la tabla " +
                               std::string(table.name));
        }
        r.columns.push_back(def);
    }
    // Insertions alone may leave out key columns, since they have no row to find.
    bool needsKey = false;
    for (const auto& rec : delta.records) {
        needsKey = needsKey || rec.kind != db::UpdateKind::Insert;
    }
    for (std::string_view keyName : table.primaryKey) {
        // The number of columns stands for "not in the delta". KeyCondition uses these positions
        // as indexes without testing them, so the check below must refuse a missing key whenever a
        // change or removal is present.
        size_t found = r.columns.size();
        for (size_t i = 0; i < r.columns.size(); ++i) {
            if (r.columns[i]->name == keyName) {
                found = i;
            }
        }
        if (found == r.columns.size() && needsKey) {
            ThrowDatabaseError("Falta la columna clave " + std::string(keyName) +
                               " para actualizar " + std::string(table.name));
        }
        r.key.push_back(found);
    }
    return r;
}

// A database opened read-only is told before anything is tried.
void RefuseReadOnly(const Backend& backend) {
    if (backend.ReadOnly()) {
        throw rtl::EDatabaseError(
            Utf16(ReadOnlyRefusal(backend.Describe(), backend.WhyReadOnly())));
    }
}

// A record may carry fewer values than the delta has columns; past its end a shared default stands
// in, so that a reference can still be returned.
const rtl::Variant& At(const std::vector<rtl::Variant>& values, size_t i) {
    static const rtl::Variant kNone;
    return i < values.size() ? values[i] : kNone;
}

// Builds the text and its parameters together: values go in through Param, and Text is for
// keywords and the schema's own names.
class StatementBuilder {
  public:
    // Widens char by char, which is correct for ASCII text only.
    void Text(std::string_view s) { sql_.append(s.begin(), s.end()); }
    void Param(const ColumnDef& column, const rtl::Variant& value) {
        rtl::String name = u"P" + Utf16(std::to_string(params_.size() + 1));
        sql_ += u":" + name;
        // The type comes from the column and not from the value, so a null is sent with its
        // column's type as well.
        params_.push_back({std::move(name), FieldTypeOf(column.type), value});
    }
    const rtl::String& Sql() const { return sql_; }
    const std::vector<db::ParamValue>& Params() const { return params_; }

  private:
    rtl::String sql_;
    std::vector<db::ParamValue> params_;
};

void KeyCondition(StatementBuilder& b, const TableDef& table, const ResolvedColumns& cols,
                  const db::DeltaRecord& rec) {
    b.Text(" WHERE ");
    for (size_t k = 0; k < cols.key.size(); ++k) {
        const size_t i = cols.key[k];
        b.Text(k > 0 ? " AND " : "");
        b.Text(table.primaryKey[k]);
        b.Text(" = ");
        // The old value finds the row even when the key itself changes: a row going from 5 to 7 is
        // looked up by 5. The new value serves when the delta gives no old one.
        const rtl::Variant& old = At(rec.oldValues, i);
        b.Param(*cols.columns[i], old.IsUnassigned() ? At(rec.newValues, i) : old);
    }
}

// Applies one record; a change or removal that finds no row is an error.
void ApplyRecord(Backend& backend, const TableDef& table, const ResolvedColumns& cols,
                 const db::DeltaRecord& rec) {
    StatementBuilder b;
    switch (rec.kind) {
        case db::UpdateKind::Insert: {
            b.Text("INSERT INTO ");
            b.Text(table.name);
            b.Text(" (");
            bool first = true;
            for (size_t i = 0; i < cols.columns.size(); ++i) {
                // Unassigned columns are left out, so the database fills them in; a column set to
                // null is written as null. The loop over the values must make the same test, or
                // names and values would no longer line up.
                if (!At(rec.newValues, i).IsUnassigned()) {
                    b.Text(first ? "" : ", ");
                    b.Text(cols.columns[i]->name);
                    first = false;
                }
            }
            b.Text(") VALUES (");
            first = true;
            for (size_t i = 0; i < cols.columns.size(); ++i) {
                const rtl::Variant& v = At(rec.newValues, i);
                if (!v.IsUnassigned()) {
                    b.Text(first ? "" : ", ");
                    b.Param(*cols.columns[i], v);
                    first = false;
                }
            }
            b.Text(")");
            backend.Execute(b.Sql(), b.Params());
            // Returns here because the row count test at the end is for changes and removals.
            return;
        }
        case db::UpdateKind::Modify: {
            b.Text("UPDATE ");
            b.Text(table.name);
            b.Text(" SET ");
            bool any = false;
            for (size_t i = 0; i < cols.columns.size(); ++i) {
                // The record's own flags decide when there are any for this column; otherwise a
                // column with a new value counts as changed.
                const bool changed =
                    i < rec.changed.size() ? rec.changed[i] : !At(rec.newValues, i).IsUnassigned();
                if (!changed) {
                    continue;
                }
                b.Text(any ? ", " : "");
                b.Text(cols.columns[i]->name);
                b.Text(" = ");
                const rtl::Variant& v = At(rec.newValues, i);
                // Flagged as changed but without a value: the column is set to null.
                b.Param(*cols.columns[i], v.IsUnassigned() ? rtl::Variant(rtl::Null{}) : v);
                any = true;
            }
            if (!any) {
                // Nothing to set, so nothing is run, and whether the row exists is not checked.
                return;
            }
            KeyCondition(b, table, cols, rec);
            break;
        }
        case db::UpdateKind::Delete:
            b.Text("DELETE FROM ");
            b.Text(table.name);
            KeyCondition(b, table, cols, rec);
            break;
    }
    if (backend.Execute(b.Sql(), b.Params()) == 0) {
        ThrowDatabaseError("Registro no encontrado o modificado por otro usuario");
    }
}

// Counts a request that ends with an error among the server's failures.
class FailureGuard {
  public:
    // Remembers how many exceptions are already in flight, so that a guard created during another
    // unwinding does not take that one for its own. Declared first in a method, it covers
    // everything after it.
    explicit FailureGuard(uint64_t& failures)
        : failures_(failures), unwinding_(std::uncaught_exceptions()) {}
    ~FailureGuard() {
        if (std::uncaught_exceptions() > unwinding_) {
            ++failures_;
        }
    }
    // A copy would count the same failure twice.
    FailureGuard(const FailureGuard&) = delete;
    FailureGuard& operator=(const FailureGuard&) = delete;

  private:
    uint64_t& failures_;
    const int unwinding_;
};

}  // namespace

// Takes over the backend, which is used without a test from here on and so must not be null.
QNmUndieDmr::QNmUndieDmr(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}

// What a provider runs for a request: its own query or the client's text,
// the literals of a text built with them bound.
struct QNmUndieDmr::Prepared {
    // Views of the provider's query or of the caller's arguments, which must outlive this object.
    // Both stay empty when `bound` is set.
    rtl::StringView sql;
    std::span<const db::ParamValue> params;
    std::optional<BoundLiterals> bound;  // when set, what runs instead
    // Points into this object when `bound` is set. Take it once the object is in its final place,
    // because moving a short string can move its characters.
    rtl::StringView Sql() const { return bound ? rtl::StringView(bound->text) : sql; }
    std::span<const db::ParamValue> Params() const {
        return bound ? std::span<const db::ParamValue>(bound->params) : params;
    }
};

QNmUndieDmr::Prepared QNmUndieDmr::Prepare(rtl::StringView provider, rtl::StringView commandText,
                                           std::span<const db::ParamValue> params) {
    const Provider& p = FindProvider(provider);
    if (p.history) {
        // Has to come before the snapshot is opened: it may close the current one and create a
        // table.
        EnsureHistory();
    }
    OpenReadSnapshot();
    if (!p.ownQuery.empty()) {
        return {p.ownQuery, params, std::nullopt};
    }
    if (IsBlank(commandText)) {
        throw rtl::EDatabaseError(u"El proveedor " + rtl::String(p.name) +
                                  u" no recibió texto de consulta");
    }
    // A text built with literals (the stored total) is prepared once.
    if (params.empty()) {
        // Tried only when the client sent no parameters, since a bound text comes with a list of
        // its own.
        if (auto bound = BindLiterals(commandText, backend_->GetDialect())) {
            return {{}, {}, std::move(bound)};
        }
    }
    return {commandText, params, std::nullopt};
}

db::DataPacket QNmUndieDmr::GetRecords(rtl::StringView provider, rtl::StringView commandText,
                                       std::span<const db::ParamValue> params) {
    const FailureGuard guard(failures_);
    ++requests_;
    backend_->BeginRequest();
    // Kept in a local because it may own the text and the values that the query reads.
    const Prepared q = Prepare(provider, commandText, params);
    return backend_->Query(q.Sql(), q.Params());
}

// Works in two steps: all requests are prepared, then all are run together. An unknown provider or
// a blank text therefore stops the batch before any of its queries runs, and a snapshot replaced
// during preparation does not split the batch.
std::vector<db::DataPacket> QNmUndieDmr::GetRecordsMany(std::span<const RecordsRequest> requests) {
    const FailureGuard guard(failures_);
    requests_ += requests.size();
    backend_->BeginRequest();
    std::vector<Prepared> prepared;
    prepared.reserve(requests.size());  // the views below point into it
    std::vector<Backend::QueryRequest> queries;
    for (const RecordsRequest& r : requests) {
        prepared.push_back(Prepare(r.provider, r.commandText, r.params));
    }
    for (const Prepared& q : prepared) {
        queries.push_back({q.Sql(), q.Params()});
    }
    return backend_->QueryMany(queries);
}

// `maxErrors` is how many refused records are put up with; a negative number sets no limit.
// Refusals are listed in the result with the record's index, while problems with the provider or
// the columns are thrown.
db::ApplyResult QNmUndieDmr::ApplyUpdates(rtl::StringView provider, rtl::StringView,
                                          const db::Delta& delta, int maxErrors) {
    const FailureGuard guard(failures_);
    ++requests_;
    backend_->BeginRequest();
    // A snapshot kept for reading must not enclose the writes.
    CloseReadSnapshot();
    const Provider& p = FindProvider(provider);
    if (p.updates == nullptr) {
        throw rtl::EDatabaseError(u"El proveedor " + rtl::String(p.name) +
                                  u" no admite actualizaciones");
    }
    const TableDef& table = *p.updates();
    const ResolvedColumns cols = Resolve(table, delta);
    db::ApplyResult result;
    // An empty delta succeeds even on a read-only database, though its provider and columns have
    // been checked.
    if (delta.records.empty()) {
        return result;
    }
    RefuseReadOnly(*backend_);
    if (p.history) {
        // Looked at before anything is written, so one change or removal among the insertions
        // refuses them all.
        for (const db::DeltaRecord& record : delta.records) {
            if (record.kind != db::UpdateKind::Insert) {
                throw rtl::EDatabaseError(
                    u"El historial de cambios solo admite filas nuevas: las guardadas no se "
                    u"cambian ni se borran");
            }
        }
        // Done before the updates' own transaction starts, so that rolling that back does not take
        // a newly made table with it.
        EnsureHistory();
    }
    Backend& b = *backend_;
    // The updates' own transaction, or a part of the client's.
    BackendTransaction all(b);
    // A record needs a savepoint of its own only when the apply may go on
    // past its refusal: with no error allowed, or a single record, undoing
    // the whole apply undoes it.
    const bool recordSavepoints = maxErrors != 0 && delta.records.size() > 1;
    for (size_t i = 0; i < delta.records.size(); ++i) {
        // Lives for one turn of the loop, so each record has its own savepoint, or none.
        std::optional<BackendTransaction> record;
        if (recordSavepoints) {
            record.emplace(b);
        }
        try {
            ApplyRecord(b, table, cols, delta.records[i]);
            if (record) {
                record->Commit();
            }
        } catch (const rtl::EConnectionError&) {
            // A connection error goes to the caller instead of being listed as a record's refusal.
            throw;
        } catch (const rtl::EDatabaseError& e) {
            // Some errors (a full disk) end the whole transaction at once:
            // nothing of it is left to go on with.
            if (!b.InTransaction()) {
                throw;
            }
            if (record) {
                // Undoes this record alone; the ones already applied stay.
                record->Rollback();
            } else if (maxErrors != 0) {
                // The single record: nothing of the apply is left to keep.
                all.Rollback();
                result.errors.push_back({static_cast<int>(i), e.Message()});
                ++result.errorCount;
                ++failures_;
                return result;
            }
            result.errors.push_back({static_cast<int>(i), e.Message()});
            ++result.errorCount;
            ++failures_;
            // With maxErrors 1 and three records of which the first and third fail, the first
            // leaves the count at 1 and the loop goes on. The third makes it 2, so the second
            // record is undone too and the result lists both errors. With maxErrors 0 the first
            // refusal ends the apply here.
            if (maxErrors >= 0 && result.errorCount > maxErrors) {
                all.Rollback();
                return result;
            }
        }
    }
    // Also reached with some records refused, so a caller has to look at errorCount to know
    // whether all were written.
    all.Commit();
    return result;
}

void QNmUndieDmr::StartTransaction(rtl::StringView lockKey) {
    const FailureGuard guard(failures_);
    ++requests_;
    backend_->BeginRequest();
    CloseReadSnapshot();
    // Tested after the snapshot is closed, because the backend may report one as a transaction;
    // InTransaction below tells the two apart.
    if (backend_->InTransaction()) {
        throw rtl::EDatabaseError(u"Ya hay una transacción en curso en esta conexión");
    }
    RefuseReadOnly(*backend_);
    BackendTransaction transaction(*backend_);
    backend_->LockForTransaction(Utf8(lockKey));
    // Comes last, so that a lock that throws leaves the transaction with the local object and not
    // open for the client.
    transaction.KeepOpen();  // the client commits or rolls back
}

// Takes a further lock in the transaction that StartTransaction left open; without one it throws.
void QNmUndieDmr::LockInTransaction(rtl::StringView lockKey) {
    const FailureGuard guard(failures_);
    ++requests_;
    backend_->BeginRequest();
    if (!backend_->InTransaction()) {
        throw rtl::EDatabaseError(u"No hay una transacción en curso en esta conexión");
    }
    backend_->LockForTransaction(Utf8(lockKey));
}

void QNmUndieDmr::Commit() {
    const FailureGuard guard(failures_);
    ++requests_;
    backend_->Commit();
}

// Counted neither as a request nor, if it throws, as a failure.
void QNmUndieDmr::Rollback() {
    backend_->Rollback();
}

bool QNmUndieDmr::InTransaction() const {
    // A read snapshot is the server's own affair and is not shown to the client as a transaction.
    return backend_->InTransaction() && !readSnapshot_;
}

// Only counts: the snapshot itself is opened by the next query, so a scope without queries costs
// the backend nothing.
void QNmUndieDmr::StartReadTransaction() {
    ++readScopes_;
}

void QNmUndieDmr::EndReadTransaction() {
    // Scopes nest: two starts need two ends before the snapshot closes. An end without a start is
    // ignored, and the count does not go below zero.
    if (readScopes_ > 0 && --readScopes_ == 0) {
        CloseReadSnapshot();
    }
}

// Closes any read snapshot unless the table is already known to be there, so call it before
// opening one.
void QNmUndieDmr::EnsureHistory() {
    if (historyReady_) {
        return;
    }
    // A table made inside a read snapshot would have to upgrade it to a
    // writer; the snapshot ends here and the next read takes a fresh one.
    CloseReadSnapshot();
    const bool made = EnsureTable(*backend_, RrHistUndieTable());
    // Made inside the client's transaction, it goes if that is rolled back.
    historyReady_ = !(made && backend_->InTransaction());
}

bool QNmUndieDmr::HistorialPropio() {
    EnsureHistory();
    // A yes is remembered, while a no is asked again on the next call.
    if (!historyByDatabase_) {
        historyByDatabase_ = HistoryWrittenByDatabase(*backend_);
    }
    return historyByDatabase_;
}

void QNmUndieDmr::OpenReadSnapshot() {
    // Inside the client's transaction no snapshot is opened, and the reads belong to that
    // transaction.
    if (readScopes_ > 0 && !readSnapshot_ && !backend_->InTransaction()) {
        backend_->BeginRead();
        // Set after BeginRead, so that a failure there leaves no snapshot to close.
        readSnapshot_ = true;
    }
}

void QNmUndieDmr::CloseReadSnapshot() {
    if (readSnapshot_) {
        // Cleared first, so that if EndRead throws, a later call does not end the same snapshot
        // again.
        readSnapshot_ = false;
        backend_->EndRead();
    }
}

// Finds the method by name, ignoring case. An unknown name throws, unlike a failed statement,
// which EjecutarSQL reports through its result.
rtl::Variant QNmUndieDmr::Invoke(rtl::StringView method, std::span<rtl::Variant*> args) {
    const FailureGuard guard(failures_);
    ++requests_;
    backend_->BeginRequest();
    CloseReadSnapshot();
    if (SameNameNoCase(method, u"EjecutarSQL")) {
        return EjecutarSQL(args);
    }
    if (SameNameNoCase(method, u"HistorialPropio")) {
        return rtl::Variant(HistorialPropio());
    }
    throw rtl::EDatabaseError(u"Método desconocido del servidor: " + rtl::String(method));
}

// Returns 0 on success and 1 on failure, with the message in the third argument if there is one. A
// call without a statement argument, or with an empty array, throws instead.
rtl::Variant QNmUndieDmr::EjecutarSQL(std::span<rtl::Variant*> args) {
    if (args.empty() || args[0] == nullptr) {
        throw rtl::EDatabaseError(u"EjecutarSQL: falta la sentencia SQL");
    }
    const rtl::Variant* statement = args[0];
    // The statement may come wrapped in an array, of which the first item is used.
    if (statement->IsArray()) {
        const auto& items = statement->AsArray();
        if (items.empty()) {
            throw rtl::EDatabaseError(u"EjecutarSQL: falta la sentencia SQL");
        }
        statement = &items[0];
    }
    rtl::Variant* errorText = args.size() > 2 ? args[2] : nullptr;
    // Counts the failure itself: no exception leaves the method, so the guard in Invoke does not
    // see it.
    auto fail = [&](const rtl::String& message) {
        ++failures_;
        if (errorText != nullptr) {
            *errorText = rtl::Variant(message);
        }
        return rtl::Variant(int32_t{1});
    };
    // A value that is not a string gives a null pointer here and is reported like an empty
    // statement.
    const auto* text = std::get_if<rtl::String>(&statement->Raw());
    if (text == nullptr || IsBlank(*text)) {
        return fail(u"La sentencia SQL está vacía");
    }
    try {
        RefuseReadOnly(*backend_);
        // The module's changes and removals differ only in their literals:
        // bound, their statements are prepared once.
        if (const auto bound = BindLiterals(*text, backend_->GetDialect())) {
            backend_->Execute(bound->text, bound->params);
        } else {
            // A text that could not be bound runs as it came, literals included.
            backend_->ExecuteUncached(Utf8(*text));
        }
    } catch (const rtl::Exception& e) {
        return fail(e.Message());
    }
    if (errorText != nullptr) {
        *errorText = rtl::Variant(rtl::String());
    }
    return rtl::Variant(int32_t{0});
}

}  // namespace server
