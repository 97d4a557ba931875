/*
 * Keeps a statement both as text and as lines. A new text only marks the lines stale, and SQL()
 * splits them when next read.
 */
#include "framework/VClientDataSet.h"

VClientDataSet::VClientDataSet(vcl::TComponent* owner) : db::TClientDataSet(owner) {}

const rtl::StringList& VClientDataSet::SQL() const {
    if (sqlStale_) {
        sql_.SetText(CommandText());
        sqlStale_ = false;
    }
    return sql_;
}

void VClientDataSet::SetSQL(const rtl::StringList& lines) {
    sql_ = lines;
    sqlStale_ = false;
    // Calls the base directly: the override would mark the lines just stored as stale.
    db::TClientDataSet::SetCommandText(lines.Text());
}

void VClientDataSet::SetSQLText(rtl::StringView text) {
    rtl::StringList lines;
    lines.SetText(text);
    SetSQL(lines);
}

void VClientDataSet::SetCommandText(rtl::StringView text) {
    db::TClientDataSet::SetCommandText(text);
    sqlStale_ = true;
}

void VClientDataSet::VortaReconcileError(db::TClientDataSet* dataSet, rtl::Exception& error,
                                         db::UpdateKind /*kind*/, db::ReconcileAction& action) {
    // Set before the cast, so other dataset classes get Cancel too, without a stored message.
    action = db::ReconcileAction::Cancel;
    if (auto* ds = dynamic_cast<VClientDataSet*>(dataSet)) {
        ds->lastReconcileError_ = error.Message();
    }
}
