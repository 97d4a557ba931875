// The host framework's client dataset: the statement also as lines (SQL),
// the framework's company and audit settings, and its standard handling of
// changes the server refuses.
#pragma once

#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Api.h"
#include "platform/rtl/StringList.h"

class RRHH_API VClientDataSet : public db::TClientDataSet {
  public:
    explicit VClientDataSet(vcl::TComponent* owner);

    // The command text as lines; CommandText is the lines joined by CR LF
    // with one more CR LF after the last.
    const rtl::StringList& SQL() const;
    void SetSQL(const rtl::StringList& lines);
    void SetSQLText(rtl::StringView text);
    void SetCommandText(rtl::StringView text) override;

    int Company() const { return company_; }
    void SetCompany(int company) { company_ = company; }
    bool VAuditFields() const { return vAuditFields_; }
    void SetVAuditFields(bool on) { vAuditFields_ = on; }

    // The message of the last change the server refused, as handled by
    // VortaReconcileError; empty when none.
    const rtl::String& LastReconcileError() const { return lastReconcileError_; }

    // The framework's reconcile handling, without a dialog: the refused
    // change is dropped from the log and the record reverts.
    static void VortaReconcileError(db::TClientDataSet* dataSet, rtl::Exception& error,
                                    db::UpdateKind kind, db::ReconcileAction& action);

  private:
    mutable rtl::StringList sql_;
    mutable bool sqlStale_ = false;  // split lazily: texts change on every re-open
    int company_ = 0;
    bool vAuditFields_ = false;
    rtl::String lastReconcileError_;
};
