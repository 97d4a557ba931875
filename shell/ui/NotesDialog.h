// The notes of a record: the ones kept so far and a box to add another.
#pragma once

#include <QDialog>

#include "platform/rtl/Api.h"

class TQNotas;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace shell::ui {

class RRHH_API NotesDialog : public QDialog {
  public:
    NotesDialog(TQNotas& notas, QWidget* parent = nullptr);

    QListWidget* List() const { return list_; }
    QPlainTextEdit* Editor() const { return editor_; }
    QPushButton* AddButton() const { return add_; }

    // Adds the typed note; errors go to the error display and the text
    // stays for another try.
    void AddNote();
    void Reload();

  private:
    TQNotas& notas_;
    QListWidget* list_;
    QPlainTextEdit* editor_;
    QPushButton* add_;
};

}  // namespace shell::ui
