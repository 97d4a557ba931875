/*
 * Builds a modal dialog for a single password attempt, runs it and hands back what was typed as an
 * rtl::String. The server's error stands above a read-only user field; nothing here connects or
 * retries. Accepting an empty field gives an empty string, which is not the nullopt of a cancel.
 */
#include "shell/LoginDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "shell/ui/PlainText.h"
#include "shell/ui/ReadableColours.h"

namespace shell {

std::optional<rtl::String> AskPassword(const std::string& user, const std::string& error) {
    QDialog dialog;
    dialog.setObjectName("LoginDialog");
    dialog.setWindowTitle(QStringLiteral("VEdAzudu - Iniciar sesión"));

    // What the server said.
    auto* message = ui::NewPlainLabel(QString::fromStdString(error));
    message->setWordWrap(true);
    auto* userField = new QLineEdit(user.empty() ? QStringLiteral("(usuario de la conexión)")
                                                 : QString::fromStdString(user));
    userField->setReadOnly(true);
    auto* password = new QLineEdit;
    password->setObjectName("password");
    password->setEchoMode(QLineEdit::Password);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Usuario:"), userField);
    fields->addRow(QStringLiteral("Contraseña:"), password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // The widgets are created without a parent; putting the layout on the dialog makes it their
    // parent, so they are destroyed with it on either return.
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(message);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    password->setFocus();
    ui::UseReadableColours(dialog);

    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QString text = password->text();
    // The length counts UTF-16 code units, not characters: one outside the basic plane counts as
    // two.
    rtl::String out(reinterpret_cast<const char16_t*>(text.utf16()),
                    static_cast<size_t>(text.size()));
    password->clear();
    return out;
}

}  // namespace shell
