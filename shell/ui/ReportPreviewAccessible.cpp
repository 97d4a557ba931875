// The preview as a screen reader reads it: its commands and fields by
// name, and the page shown by its number, with its text as description
// (the page itself is a picture).
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QSpinBox>
#include <QStringList>
#include <QToolBar>
#include <QToolButton>

#include "shell/ui/QtText.h"
#include "shell/ui/ReportPreviewWindow.h"

namespace shell::ui {

void ReportPreviewWindow::NameForReaders() {
    toolBar_->setAccessibleName(QStringLiteral("Comandos de la vista previa"));
    findText_->setAccessibleName(QStringLiteral("Buscar en el informe"));
    pageNumber_->setAccessibleName(QStringLiteral("Página"));
    outline_->setAccessibleName(QStringLiteral("Esquema del informe"));
    // The button of the commands that do not fit.
    if (auto* more = toolBar_->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        more->setAccessibleName(QStringLiteral("Más comandos"));
    }
}

void ReportPreviewWindow::DescribePageForReaders() {
    const int count = PageCount();
    QString name = QStringLiteral("El informe no tiene páginas");
    QString text;
    if (count > 0) {
        name = QStringLiteral("Página %1 de %2").arg(page_ + 1).arg(count);
        QStringList lines;
        for (const rtl::String& line : request_.report->PageTexts(page_)) {
            lines << ToQString(line);
        }
        text = lines.join(u'\n');
    }
    for (QWidget* page : {static_cast<QWidget*>(area_), static_cast<QWidget*>(pageView_)}) {
        page->setAccessibleName(name);
        page->setAccessibleDescription(text);
    }
}

}  // namespace shell::ui
