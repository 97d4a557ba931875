// Query by example: a value to type for each column of a list (empty for
// any); Aceptar narrows the list to the rows that match every value.
#pragma once

#include <QDialog>
#include <vector>

#include "framework/QConsultaEjemplo.h"
#include "platform/rtl/Api.h"

class QLineEdit;

namespace shell::ui {

class RRHH_API QueryDialog : public QDialog {
  public:
    QueryDialog(std::vector<TQSDBQbe::Campo>& campos, QWidget* parent = nullptr);

    // The value box of a field (object name: the field's name).
    QLineEdit* Value(const QString& field) const;
    // Empties every box.
    void Clear();
    // Writes the typed values back to the fields.
    void accept() override;

  private:
    std::vector<TQSDBQbe::Campo>& campos_;
    std::vector<QLineEdit*> edits_;
};

}  // namespace shell::ui
