#include "shell/ui/FileDialogs.h"

#include <QComboBox>
#include <QLabel>

#include "shell/ui/ReadableColours.h"

namespace shell::ui {

namespace {

// Qt's dialog leaves the folder and file-type labels unlinked: a screen
// reader would name those lists by their value alone.
void LinkLabels(QFileDialog& dialog) {
    const std::pair<const char*, const char*> links[] = {{"lookInLabel", "lookInCombo"},
                                                         {"fileTypeLabel", "fileTypeCombo"}};
    for (const auto& [label, field] : links) {
        auto* shown = dialog.findChild<QLabel*>(QString::fromLatin1(label));
        auto* choices = dialog.findChild<QComboBox*>(QString::fromLatin1(field));
        if (shown != nullptr && choices != nullptr && shown->buddy() == nullptr) {
            shown->setBuddy(choices);
        }
    }
}

}  // namespace

QString AskFileName(QWidget* parent, QFileDialog::AcceptMode mode, const QString& title,
                    const QString& path, const QString& filters, QString* chosenFilter,
                    const QString& defaultSuffix) {
    QFileDialog dialog(parent, title, path, filters);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (chosenFilter != nullptr && !chosenFilter->isEmpty()) {
        dialog.selectNameFilter(*chosenFilter);
    }
    UseReadableColours(dialog);
    LinkLabels(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    if (chosenFilter != nullptr) {
        *chosenFilter = dialog.selectedNameFilter();
    }
    return dialog.selectedFiles().front();
}

}  // namespace shell::ui
