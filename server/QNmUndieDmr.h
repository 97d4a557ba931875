// The remote data module "QNmUndie.QNmUndieDmr": the providers the module's
// datasets name, the update of unit rows, and the method EjecutarSQL.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/db/AppServer.h"
#include "platform/rtl/Api.h"
#include "server/Backend.h"

namespace server {

inline constexpr char16_t kNmUndieServerGuid[] = u"{3F1A9C27-8B4D-4E62-9A15-C07D2E9B6F48}";
inline constexpr char16_t kNmUndieServerName[] = u"QNmUndie.QNmUndieDmr";

class RRHH_API QNmUndieDmr final : public db::AppServer {
  public:
    explicit QNmUndieDmr(std::unique_ptr<Backend> backend);

    // Providers that run the client's text, except DtsGnEmpre, which runs
    // its own query on the company table with :PSM_COD_EMPR. An unknown
    // provider or an empty text raises rtl::EDatabaseError.
    db::DataPacket GetRecords(rtl::StringView provider, rtl::StringView commandText,
                              std::span<const db::ParamValue> params) override;
    std::vector<db::DataPacket> GetRecordsMany(std::span<const RecordsRequest> requests) override;

    // DtsPNmUndie (NM_UNDIE) and DtsPNotas (RR_NOTAS) take updates: inserts,
    // and changes and removals by primary key; DtsPHistorial (RR_HIST_UNDIE)
    // inserts only, and makes its table on first use, as its reads do. All records go in one
    // transaction (a part of the client's, when one runs); a failed record
    // is rolled back alone and reported, and more than `maxErrors` failures
    // (-1: no limit) roll back everything.
    db::ApplyResult ApplyUpdates(rtl::StringView provider, rtl::StringView commandText,
                                 const db::Delta& delta, int maxErrors) override;

    // "EjecutarSQL" (any letter case): args[0] an array holding the
    // statement, args[1] ignored, args[2] receives the error text. Returns 0
    // when the statement ran, 1 otherwise.
    // "HistorialPropio", no arguments: true when the database writes the
    // history of the splits' changes itself (PostgreSQL with its rules);
    // false when the module must write it. Makes the history's table on
    // first use, as the history's provider does, and raises when it cannot.
    rtl::Variant Invoke(rtl::StringView method, std::span<rtl::Variant*> args) override;

    // A transaction of the backend's connection; its lock key becomes an
    // advisory lock on PostgreSQL (SQLite's writer lock covers every key).
    void StartTransaction(rtl::StringView lockKey) override;
    void LockInTransaction(rtl::StringView lockKey) override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override;
    // The snapshot is taken by the scope's first read and ended by its end
    // or by any write.
    void StartReadTransaction() override;
    void EndReadTransaction() override;

    uint64_t RequestCount() const override { return requests_; }
    uint64_t FailureCount() const override { return failures_; }

    Backend& GetBackend() { return *backend_; }

  private:
    struct Prepared;
    Prepared Prepare(rtl::StringView provider, rtl::StringView commandText,
                     std::span<const db::ParamValue> params);
    rtl::Variant EjecutarSQL(std::span<rtl::Variant*> args);
    bool HistorialPropio();
    void EnsureHistory();
    void OpenReadSnapshot();
    void CloseReadSnapshot();

    std::unique_ptr<Backend> backend_;
    uint64_t requests_ = 0;
    uint64_t failures_ = 0;
    int readScopes_ = 0;
    bool readSnapshot_ = false;
    bool historyReady_ = false;
    // Once the database writes the history it keeps doing so: asked until
    // then, so that rules installed while the program runs count at once.
    bool historyByDatabase_ = false;
};

}  // namespace server
