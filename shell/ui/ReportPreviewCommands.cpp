// The preview's commands that open a dialog: print, load, save, export,
// quick export, page set-up and the page editor.
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

#include "platform/reportengine/Exports.h"
#include "platform/reportengine/QtPrinting.h"
#include "platform/vcl/Services.h"
#include "shell/ui/FileDialogs.h"
#include "shell/ui/PlainText.h"
#include "shell/ui/QtText.h"
#include "shell/ui/ReadableColours.h"
#include "shell/ui/ReportPreviewWindow.h"

namespace shell::ui {

namespace {

constexpr char kReportExtension[] = "rrhhrep";
const QString kReportFilter = QStringLiteral("Reporte preparado (*.rrhhrep)");

// The file dialog has asked already.
class AlreadyConfirmed : public report::IOverwrite {
  public:
    bool ConfirmOverwrite(const rtl::String&) override { return true; }
};

// The filter text is also the key by which ExportReport finds the format chosen in the file
// dialog, so no two entries may share it.
struct ExportFormat {
    QString filter;
    QString extension;
    report::ExportFilter::Format format;
    rtl::CsvStyle csvStyle = rtl::CsvStyle::Regional;
};

// PDF has to stay first: ExportReport starts from entry 0 and falls back on it, and QuickExport
// takes its filter from there. The two CSV entries share format and extension and differ in
// csvStyle.
const ExportFormat kFormats[] = {
    {QStringLiteral("Documento PDF (*.pdf)"), QStringLiteral("pdf"),
     report::ExportFilter::Format::Pdf},
    {QStringLiteral("Texto (*.txt)"), QStringLiteral("txt"), report::ExportFilter::Format::Text},
    {QStringLiteral("Página HTML (*.html *.htm)"), QStringLiteral("html"),
     report::ExportFilter::Format::Html},
    {QStringLiteral("Datos CSV para la hoja de cálculo, según la configuración regional (*.csv)"),
     QStringLiteral("csv"), report::ExportFilter::Format::Csv, rtl::CsvStyle::Regional},
    {QStringLiteral("Datos CSV para programas, con comas y punto decimal (*.csv)"),
     QStringLiteral("csv"), report::ExportFilter::Format::Csv, rtl::CsvStyle::Plain},
    {QStringLiteral("Libro de Excel con los datos (*.xlsx)"), QStringLiteral("xlsx"),
     report::ExportFilter::Format::Xlsx},
};

}  // namespace

// Adds the extension only to a name without one: "lista" becomes "lista.pdf", while "lista.txt"
// stays as typed. Whatever follows the last dot counts as an extension, so "lista.2024" stays too.
QString ReportPreviewWindow::WithExtension(const QString& path, const QString& extension) {
    return QFileInfo(path).suffix().isEmpty() ? path + '.' + extension : path;
}

void ReportPreviewWindow::ShowError(const std::exception& e) {
    ShowPlainMessage(this, QMessageBox::Critical, QStringLiteral("VEdAzudu"),
                     ToQString(vcl::ExceptionMessage(e)));
}

void ReportPreviewWindow::PrintReport() {
    if (PageCount() == 0) {
        return;
    }
    // The dialog writes its choices into printer_ itself, so they are still set the next time it
    // opens.
    QPrintDialog dialog(printer_, this);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCollateCopies |
                      QAbstractPrintDialog::PrintShowPageSize |
                      QAbstractPrintDialog::PrintCurrentPage);
    // The dialog counts pages from 1, page_ from 0.
    dialog.setMinMax(1, PageCount());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    try {
        report::PrintOn(*request_.report, *printer_, page_);
        // Printing to a PDF file has no printer worth naming, so the message gives the file
        // instead.
        status_->setText(QStringLiteral("Enviado a %1.")
                             .arg(printer_->outputFormat() == QPrinter::PdfFormat
                                      ? printer_->outputFileName()
                                      : printer_->printerName()));
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void ReportPreviewWindow::LoadReport() {
    const QString path =
        AskFileName(this, QFileDialog::AcceptOpen, QStringLiteral("Abrir un reporte preparado"),
                    QString(), kReportFilter + QStringLiteral(";;Todos los archivos (*)"));
    if (!path.isEmpty()) {
        LoadFrom(path);
    }
}

bool ReportPreviewWindow::LoadFrom(const QString& path) {
    try {
        // Load finishes before SetReport is called, so a file that cannot be read leaves the
        // present report on show.
        SetReport(report::PreparedReport::Load(FromQString(path)));
        status_->setText(QStringLiteral("Abierto %1.").arg(path));
        return true;
    } catch (const std::exception& e) {
        ShowError(e);
        return false;
    }
}

void ReportPreviewWindow::SaveReport() {
    if (PageCount() == 0) {
        return;
    }
    // The extension is added to the suggested name and again to the answer, in case the user typed
    // a name without it.
    const QString path = AskFileName(
        this, QFileDialog::AcceptSave, QStringLiteral("Guardar el reporte preparado"),
        WithExtension(ToQString(request_.report->title), kReportExtension), kReportFilter);
    if (!path.isEmpty()) {
        SaveTo(WithExtension(path, kReportExtension));
    }
}

// Needs a report to be present; SaveReport checks the page count before coming here. A failure is
// shown to the user and returned as false.
bool ReportPreviewWindow::SaveTo(const QString& path) {
    try {
        request_.report->Save(FromQString(path));
        status_->setText(QStringLiteral("Guardado en %1.").arg(path));
        return true;
    } catch (const std::exception& e) {
        ShowError(e);
        return false;
    }
}

void ReportPreviewWindow::ExportReport() {
    if (PageCount() == 0) {
        return;
    }
    QStringList filters;
    for (const ExportFormat& f : kFormats) {
        filters << f.filter;
    }
    // Names the filter to start with, and after the dialog is compared with the table to find the
    // format.
    QString chosen = kFormats[0].filter;
    const QString path =
        AskFileName(this, QFileDialog::AcceptSave, QStringLiteral("Exportar"),
                    ToQString(request_.report->title), filters.join(";;"), &chosen);
    if (path.isEmpty()) {
        return;
    }
    // Stays at PDF when the chosen text matches no entry.
    const ExportFormat* format = &kFormats[0];
    for (const ExportFormat& f : kFormats) {
        if (f.filter == chosen) {
            format = &f;
        }
    }
    // Typing "lista" with the Excel filter gives "lista.xlsx", a file the dialog may not have
    // asked about. When the name did not change there is no second question, and answering no
    // drops the export.
    const QString target = WithExtension(path, format->extension);
    // The dialog asked about the name as typed, not with the extension.
    if (target != path && QFileInfo::exists(target) &&
        !AskPlainQuestion(this, QStringLiteral("Exportar"),
                          QStringLiteral("«%1» ya existe. ¿Reemplazarlo?").arg(target))) {
        return;
    }
    ExportTo(target, format->format, format->csvStyle);
}

void ReportPreviewWindow::QuickExport() {
    if (PageCount() == 0) {
        return;
    }
    // Same path as ExportReport with the format fixed to PDF, so there is no filter to look up
    // afterwards.
    const QString path =
        AskFileName(this, QFileDialog::AcceptSave, QStringLiteral("Exportar a PDF"),
                    WithExtension(ToQString(request_.report->title), QStringLiteral("pdf")),
                    kFormats[0].filter);
    if (!path.isEmpty()) {
        ExportTo(WithExtension(path, QStringLiteral("pdf")), report::ExportFilter::Format::Pdf);
    }
}

// Does the writing for both export commands without asking about an existing file: callers must
// have settled that beforehand. Returns true only when the export was written; exceptions are
// shown here and do not reach the caller.
bool ReportPreviewWindow::ExportTo(const QString& path, report::ExportFilter::Format format,
                                   rtl::CsvStyle csvStyle) {
    if (!request_.report) {
        return false;
    }
    report::ExportFilter filter = report::OfferedExport(request_.exports, format);
    filter.csv.style = csvStyle;
    // The options keep a pointer to this object, so it has to live until RunExport returns. It is
    // set on all five formats, which spares a case for the one in use.
    AlreadyConfirmed confirmed;
    for (report::FileExportOptions* options :
         {static_cast<report::FileExportOptions*>(&filter.pdf),
          static_cast<report::FileExportOptions*>(&filter.text),
          static_cast<report::FileExportOptions*>(&filter.html),
          static_cast<report::FileExportOptions*>(&filter.csv),
          static_cast<report::FileExportOptions*>(&filter.xlsx)}) {
        options->overwrite = &confirmed;
    }
    try {
        const bool written = report::RunExport(filter, *request_.report, FromQString(path));
        // An export that ends unwritten without an exception clears the status, so that an earlier
        // success message does not seem to belong to it.
        status_->setText(written ? QStringLiteral("Exportado a %1.").arg(path) : QString());
        return written;
    } catch (const std::exception& e) {
        ShowError(e);
        return false;
    }
}

void ReportPreviewWindow::PageSetup() {
    // Works on the same printer_ that PrintReport prints with, so the settings carry over and the
    // dialog's result is not needed.
    QPageSetupDialog dialog(printer_, this);
    dialog.exec();
}

// A plain editor of the page's texts, one line of text per row; what is
// changed replaces the text on the prepared page, which printing, exports
// and saving then use.
void ReportPreviewWindow::EditPage() {
    if (PageCount() == 0) {
        return;
    }
    // A copy: the edits below go into it, and cancelling leaves the prepared page untouched.
    report::Page page = *request_.report->GetPage(page_);
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Editar la página %1").arg(page_ + 1));
    UseReadableColours(dialog);
    auto* layout = new QVBoxLayout(&dialog);
    auto* table = new QTableWidget(&dialog);
    table->setObjectName("texts");
    table->setAccessibleName(QStringLiteral("Textos de la página"));
    table->setColumnCount(1);
    table->setHorizontalHeaderLabels({QStringLiteral("Texto")});
    table->horizontalHeader()->setStretchLastSection(true);
    // Each row carries the index of the text it came from. The texts "Ana\nRuiz" and "100" give
    // three rows, marked 0, 0 and 1. An empty text still gives one empty row, so every text has at
    // least one.
    for (uint32_t i = 0; i < page.texts.size(); ++i) {
        const QStringList lines = ToQString(page.Text(page.texts[i])).split('\n');
        for (int l = 0; l < lines.size(); ++l) {
            const int row = table->rowCount();
            table->insertRow(row);
            auto* item = new QTableWidgetItem(lines[l]);
            item->setData(Qt::UserRole, i);
            table->setItem(row, 0, item);
        }
    }
    layout->addWidget(table);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(600, 500);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // Gathers the rows again by that index. They are read in table order, so the lines of a text
    // keep their sequence, and joining with '\n' undoes the split: an untouched text comes out
    // equal to the original.
    std::vector<QStringList> texts(page.texts.size());
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* item = table->item(row, 0);
        texts[item->data(Qt::UserRole).toUInt()] << item->text();
    }
    bool changed = false;
    for (size_t i = 0; i < texts.size(); ++i) {
        report::TextItem& item = page.texts[i];
        const rtl::String text = FromQString(texts[i].join('\n'));
        if (text != page.Text(item)) {
            // The new item takes the old one's place in the list, with the same position, size and
            // style, so the indexes of the other texts still hold.
            item = page.AddText(item.x, item.y, item.w, item.h, text, item.style);
            changed = true;
        }
    }
    // Without a change the report, the stored match and the outline are left alone.
    if (!changed) {
        return;
    }
    try {
        // The copy is moved from here and must not be read afterwards. If the replacement fails,
        // the view is not refreshed.
        request_.report->ReplacePage(page_, std::move(page));
    } catch (const std::exception& e) {
        ShowError(e);
        return;
    }
    // The stored match and the outline may rest on the texts just replaced, so one is cleared and
    // the other rebuilt before the page is drawn again.
    match_ = {};
    BuildOutline();
    Render();
    status_->setText(QStringLiteral("Página %1 editada.").arg(page_ + 1));
}

}  // namespace shell::ui
