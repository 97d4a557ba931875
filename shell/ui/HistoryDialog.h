// The history of a record's changes: a read-only table, newest first.
#pragma once

#include <QDialog>

#include "platform/rtl/Api.h"

struct THistorial;
class QPushButton;
class QTableWidget;

namespace shell::ui {

class RRHH_API HistoryDialog : public QDialog {
  public:
    explicit HistoryDialog(const THistorial& historial, QWidget* parent = nullptr);

    QTableWidget* Table() const { return table_; }
    // "Restaurar este momento", where the history can restore; else null.
    QPushButton* RestoreButton() const { return restore_; }

  private:
    QTableWidget* table_;
    QPushButton* restore_ = nullptr;
};

}  // namespace shell::ui
