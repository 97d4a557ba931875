// Message boxes and labels for text that comes from outside the program
// (the data, a database server, a file and its name): shown as plain text,
// always. Qt would take a text that looks like HTML for rich text, with
// its headings, colours and live links.
#pragma once

#include <QLabel>
#include <QMessageBox>
#include <QString>

#include "platform/rtl/Api.h"

namespace shell::ui {

// A modal box with an OK button.
RRHH_API void ShowPlainMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                               const QString& text);
// Yes or No; true for Yes.
RRHH_API bool AskPlainQuestion(QWidget* parent, const QString& title, const QString& text);
RRHH_API QLabel* NewPlainLabel(const QString& text = {}, QWidget* parent = nullptr);

}  // namespace shell::ui
