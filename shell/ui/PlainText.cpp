/*
 * Creates message boxes and labels with the text format fixed to plain, so markup in the text is
 * shown as typed. The boxes are modal and block until answered.
 */
#include "shell/ui/PlainText.h"

#include "shell/ui/ReadableColours.h"

namespace shell::ui {

void ShowPlainMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                      const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    UseReadableColours(box);
    box.exec();
}

bool AskPlainQuestion(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    UseReadableColours(box);
    // Anything but Yes counts as no, Escape included.
    return box.exec() == QMessageBox::Yes;
}

QLabel* NewPlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    // Set after the format, so the text is never tested for markup.
    label->setText(text);
    return label;
}

}  // namespace shell::ui
