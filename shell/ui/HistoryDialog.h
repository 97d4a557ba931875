// The history of a record's changes: a read-only table, newest first.
#pragma once

#include <QDialog>

#include "platform/rtl/Api.h"

struct THistorial;
class QTableWidget;

namespace shell::ui {

class RRHH_API HistoryDialog : public QDialog {
  public:
    explicit HistoryDialog(const THistorial& historial, QWidget* parent = nullptr);

    QTableWidget* Table() const { return table_; }

  private:
    QTableWidget* table_;
};

}  // namespace shell::ui
