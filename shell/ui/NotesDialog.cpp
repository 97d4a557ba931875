/*
 * Lists a record's notes and adds new ones through a TQNotas, which the dialog holds by reference
 * and which must therefore outlive it. The list is never patched: after a note is added, Reload
 * reads all of them again, so it shows what the notes object returns. Failures in reading or
 * adding go to vcl::ShowException and leave the dialog open.
 */
#include "shell/ui/NotesDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "framework/QNotas.h"
#include "platform/vcl/Services.h"
#include "shell/ui/PlainText.h"
#include "shell/ui/QtText.h"
#include "shell/ui/ReadableColours.h"

namespace shell::ui {

namespace {

// Day first, padded with zeros and without the seconds: 5 March 2024, 9:07:30 gives "05/03/2024
// 09:07".
QString DateTimeText(const rtl::DateTime& moment) {
    int year, month, day, hour, minute, second, msec;
    moment.ToParts(year, month, day, hour, minute, second, msec);
    return QStringLiteral("%1/%2/%3 %4:%5")
        .arg(day, 2, 10, QChar('0'))
        .arg(month, 2, 10, QChar('0'))
        .arg(year, 4, 10, QChar('0'))
        .arg(hour, 2, 10, QChar('0'))
        .arg(minute, 2, 10, QChar('0'));
}

}  // namespace

NotesDialog::NotesDialog(TQNotas& notas, QWidget* parent) : QDialog(parent), notas_(notas) {
    const QString title = ToQString(notas.TituloForma()).trimmed();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Notas")
                                   : QStringLiteral("Notas - %1").arg(title));
    auto* layout = new QVBoxLayout(this);
    auto* key = NewPlainLabel({}, this);  // the record's key, from the data
    layout->addWidget(key);
    list_ = new QListWidget(this);
    list_->setAccessibleName(QStringLiteral("Notas"));
    list_->setWordWrap(true);
    layout->addWidget(list_, 1);
    auto* editorLabel = new QLabel(QStringLiteral("&Nueva nota:"), this);
    layout->addWidget(editorLabel);
    editor_ = new QPlainTextEdit(this);
    // The buddy makes the label's mnemonic, Alt+N, move the focus to the editor.
    editorLabel->setBuddy(editor_);
    editor_->setMaximumHeight(90);
    layout->addWidget(editor_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    add_ = buttons->addButton(QStringLiteral("Agregar"), QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    connect(add_, &QPushButton::clicked, this, &NotesDialog::AddNote);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A key that can't be read is shown as a dash, and the notes are still loaded.
    try {
        key->setText(QStringLiteral("Registro: %1").arg(ToQString(notas.Clave())));
    } catch (const std::exception&) {
        key->setText(QStringLiteral("Registro: -"));
    }
    Reload();
    UseReadableColours(*this);
    resize(480, 380);
}

void NotesDialog::Reload() {
    // Cleared before reading, so a failure leaves the list empty or with the notes read so far,
    // not the old ones.
    list_->clear();
    try {
        for (const TQNotas::Nota& nota : notas_.Notas()) {
            // One arg call with all three texts replaces the markers in a single pass. Chained
            // calls would treat a "%3" typed in a note or user name as a marker.
            list_->addItem(
                QStringLiteral("%1  %2\n%3")
                    .arg(DateTimeText(nota.hora), ToQString(nota.usuario), ToQString(nota.texto)));
        }
    } catch (const std::exception& e) {
        vcl::ShowException(e);
    }
}

void NotesDialog::AddNote() {
    const QString text = editor_->toPlainText().trimmed();
    // The text is trimmed first, so spaces and line breaks alone add nothing.
    if (text.isEmpty()) {
        return;
    }
    try {
        notas_.AgregarNota(FromQString(text));
    } catch (const std::exception& e) {
        vcl::ShowException(e);
        return;
    }
    // Reached when the note has been added; a failure has returned above.
    editor_->clear();
    Reload();
}

}  // namespace shell::ui
