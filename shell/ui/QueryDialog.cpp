/*
 * Builds a form with one line edit per entry of the caller's vector, filled with the present
 * values, and copies the typed texts back into that same vector when the dialog is accepted. Edits
 * and entries are paired by position, so the vector must outlive the dialog and keep its size and
 * order while it is open. Clearing touches the boxes alone, and cancelling leaves the caller's
 * values as they were.
 */
#include "shell/ui/QueryDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "shell/ui/PlainText.h"
#include "shell/ui/QtText.h"
#include "shell/ui/ReadableColours.h"

namespace shell::ui {

QueryDialog::QueryDialog(std::vector<TQSDBQbe::Campo>& campos, QWidget* parent)
    : QDialog(parent), campos_(campos) {
    setObjectName(QStringLiteral("QueryDialog"));
    setWindowTitle(QStringLiteral("Consulta por ejemplo"));
    auto* layout = new QVBoxLayout(this);
    auto* help = new QLabel(
        QStringLiteral("Escriba los valores que deben tener los registros; un texto terminado en * "
                       "busca los que empiezan así, y en los campos marcados «contiene» basta una "
                       "parte, sin distinguir mayúsculas ni tildes. Los campos vacíos no "
                       "restringen."));
    help->setWordWrap(true);
    layout->addWidget(help);
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    auto* inner = new QWidget;
    auto* form = new QFormLayout(inner);
    for (const TQSDBQbe::Campo& campo : campos_) {
        auto* edit = new QLineEdit(ToQString(campo.valor));
        // The object name is the key by which Value() finds this box.
        edit->setObjectName(ToQString(campo.campo));
        auto* label = NewPlainLabel(ToQString(campo.titulo) +
                                    (campo.contiene ? QStringLiteral(" (contiene)") : QString()));
        label->setBuddy(edit);
        form->addRow(label, edit);
        edits_.push_back(edit);
    }
    area->setWidget(inner);
    layout->addWidget(area);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Aceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancelar"));
    // A button with ResetRole emits neither accepted nor rejected, so clearing leaves the dialog
    // open.
    QPushButton* clear =
        buttons->addButton(QStringLiteral("&Limpiar"), QDialogButtonBox::ResetRole);
    connect(clear, &QPushButton::clicked, this, [this] { Clear(); });
    // QDialog::accept is virtual, so this connection runs the override below, which writes the
    // values back before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    UseReadableColours(*this);
    resize(420, 480);
    if (!edits_.empty()) {
        edits_.front()->setFocus();
    }
}

// Ignores case and returns the first match, or nullptr when no box has that name.
QLineEdit* QueryDialog::Value(const QString& field) const {
    for (QLineEdit* edit : edits_) {
        if (edit->objectName().compare(field, Qt::CaseInsensitive) == 0) {
            return edit;
        }
    }
    return nullptr;
}

void QueryDialog::Clear() {
    for (QLineEdit* edit : edits_) {
        edit->clear();
    }
}

// The text of edits_[2] goes to campos_[2].valor; an emptied box writes an empty value.
void QueryDialog::accept() {
    for (size_t i = 0; i < edits_.size(); ++i) {
        campos_[i].valor = FromQString(edits_[i]->text());
    }
    QDialog::accept();
}

}  // namespace shell::ui
