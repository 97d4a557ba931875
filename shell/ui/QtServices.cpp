/*
 * Puts Qt behind the application's service interfaces: messages, questions, printing, progress,
 * preview, clipboard and file dialogs. InstallQtServices creates one set of service objects,
 * registers their addresses and sets three dialog hooks; UninstallQtServices withdraws all of them
 * before it deletes the set. Services that open windows share one parent pointer held in
 * Installed, so installing again just changes the window. Printer setup and preview work on the
 * same QPrinter. The stop request is kept apart from the set and is checked at each progress step.
 */
#include "shell/ui/QtServices.h"

#include <QClipboard>
#include <QGuiApplication>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPointer>
#include <QPrinter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <memory>

#include "framework/QConsultaEjemplo.h"
#include "framework/QHistorial.h"
#include "framework/QNotas.h"
#include "platform/reportengine/Preview.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Services.h"
#include "shell/ui/FileDialogs.h"
#include "shell/ui/HistoryDialog.h"
#include "shell/ui/NotesDialog.h"
#include "shell/ui/PlainText.h"
#include "shell/ui/QtText.h"
#include "shell/ui/QueryDialog.h"
#include "shell/ui/ReadableColours.h"
#include "shell/ui/ReportPreviewWindow.h"

namespace shell::ui {

namespace {

const QString kTitle = QStringLiteral("VEdAzudu");

// A static inside the function exists from its first use, whatever the order in which other
// statics start. It holds an empty function until SetStopRequest is called.
std::function<bool()>& StopRequest() {
    static std::function<bool()> stop;
    return stop;
}

class QtErrorDisplay : public vcl::IErrorDisplay {
  public:
    explicit QtErrorDisplay(QPointer<QWidget>& parent) : parent_(parent) {}
    void ShowError(const rtl::String& message) override {
        ShowPlainMessage(parent_, QMessageBox::Critical, kTitle, ToQString(message));
    }

  private:
    // A reference to the shared QPointer, not a copy: a window set later is seen here, and the
    // pointer turns null when the window is deleted.
    QPointer<QWidget>& parent_;
};

// The answers as buttons in their order; Escape takes the last one.
class QtQuestion : public vcl::IQuestion {
  public:
    explicit QtQuestion(QPointer<QWidget>& parent) : parent_(parent) {}
    // Returns the position of the chosen answer, or -1 if none of them was clicked. With two
    // answers, the second button and Escape both give 1.
    int Ask(const rtl::String& message, const std::vector<rtl::String>& answers) override {
        QMessageBox box(QMessageBox::Warning, kTitle, ToQString(message), QMessageBox::NoButton,
                        parent_);
        box.setTextFormat(Qt::PlainText);
        UseReadableColours(box);
        std::vector<QPushButton*> buttons;
        for (const rtl::String& answer : answers) {
            // Qt arranges the buttons of a message box by role; one role for all keeps the order
            // of the answers.
            buttons.push_back(box.addButton(ToQString(answer), QMessageBox::ActionRole));
        }
        // front() and back() must not be called on an empty list.
        if (!buttons.empty()) {
            box.setDefaultButton(buttons.front());
            box.setEscapeButton(buttons.back());
        }
        box.exec();
        const auto it = std::find(buttons.begin(), buttons.end(), box.clickedButton());
        return it == buttons.end() ? -1 : static_cast<int>(it - buttons.begin());
    }

  private:
    QPointer<QWidget>& parent_;
};

// Owns the one QPrinter, so an orientation set here and the choices made in the setup dialog also
// apply to the preview.
class QtPrinterService : public vcl::IPrinter {
  public:
    QtPrinterService() : printer_(QPrinter::HighResolution) {}
    QPrinter& Printer() { return printer_; }

    rtl::String PrinterName() const override {
        const QString name = printer_.printerName();
        // QPrinter has no printer name when its output goes to a PDF file, so that case gets a
        // name of its own.
        return name.isEmpty() ? rtl::String(u"PDF") : FromQString(name);
    }
    vcl::TPrinterOrientation Orientation() const override {
        return printer_.pageLayout().orientation() == QPageLayout::Landscape
                   ? vcl::TPrinterOrientation::poLandscape
                   : vcl::TPrinterOrientation::poPortrait;
    }
    void SetOrientation(vcl::TPrinterOrientation orientation) override {
        printer_.setPageOrientation(orientation == vcl::TPrinterOrientation::poLandscape
                                        ? QPageLayout::Landscape
                                        : QPageLayout::Portrait);
    }
    // A page size is defined upright, whatever the orientation.
    double PaperWidthMm() const override {
        // Read from the page size and not from the laid out page: A4 gives 210 here and 297 for
        // the height, in landscape too.
        return printer_.pageLayout().pageSize().size(QPageSize::Millimeter).width();
    }
    double PaperHeightMm() const override {
        return printer_.pageLayout().pageSize().size(QPageSize::Millimeter).height();
    }

  private:
    QPrinter printer_;
};

class QtPrinterSetup : public vcl::IPrinterSetupDialog {
  public:
    QtPrinterSetup(QtPrinterService& printer, QPointer<QWidget>& parent)
        : printer_(printer), parent_(parent) {}
    bool Execute() override {
        // The dialog works directly on the shared printer, so there is nothing to copy back after
        // it is accepted.
        QPageSetupDialog dialog(&printer_.Printer(), parent_);
        return dialog.exec() == QDialog::Accepted;
    }

  private:
    QtPrinterService& printer_;
    QPointer<QWidget>& parent_;
};

// Shown only when a run takes long enough to be noticed.
class QtProgress : public vcl::IProgress {
  public:
    explicit QtProgress(QPointer<QWidget>& parent) : parent_(parent) {}
    // If the parent window has already deleted the dialog, the QPointer is null and the delete
    // does nothing.
    ~QtProgress() override { delete dialog_.data(); }

    void Begin(const rtl::String& title, int total) override {
        // A run that did not reach End may have left its dialog behind; the new run replaces it.
        delete dialog_.data();
        total_ = std::max(0, total);
        position_ = 0;
        dialog_ = new QProgressDialog(parent_);
        // The title of a report, which may come from a file.
        dialog_->setLabel(NewPlainLabel(ToQString(title)));
        // A range from 0 to 0 would make Qt show a busy indicator, so a total of 0 gets the range
        // 0 to 1.
        dialog_->setRange(0, std::max(1, total_));
        dialog_->setWindowTitle(kTitle);
        UseReadableColours(*dialog_);
        // The bar reads as the run it measures.
        if (auto* bar = dialog_->findChild<QProgressBar*>()) {
            bar->setAccessibleName(ToQString(title));
        }
        // The user cannot cancel a run from here; the stop request in Step is the way to break it
        // off.
        dialog_->setCancelButton(nullptr);
        dialog_->setMinimumDuration(800);
        dialog_->setWindowModality(Qt::ApplicationModal);
        // Otherwise the dialog would hide itself on reaching the maximum; it stays up until End.
        dialog_->setAutoClose(false);
        // Starts the clock against which Qt measures the minimum duration.
        dialog_->setValue(0);
    }
    void Step(int count) override {
        // The first call tests whether a function is set, the second runs it. The exception leaves
        // the run before the position moves; the dialog stays until End, the next Begin or the
        // destructor.
        if (StopRequest() && StopRequest()()) {
            throw rtl::Exception(u"Interrumpido: el programa termina");
        }
        position_ += count;
        if (dialog_ != nullptr) {
            // Steps may add up to more than was announced: position 12 of a total of 10 shows as
            // 10. Because the dialog is modal, setValue also processes pending events, so other
            // interface code can run during a step.
            dialog_->setValue(std::clamp(position_, 0, std::max(1, total_)));
        }
    }
    void End() override {
        if (dialog_ != nullptr) {
            dialog_->hide();
            // Deleted from the event loop, since End may be reached from events the dialog itself
            // is processing. Clearing the pointer at once makes a late Step skip the display.
            dialog_->deleteLater();
            dialog_ = nullptr;
        }
    }

  private:
    QPointer<QWidget>& parent_;
    QPointer<QProgressDialog> dialog_;
    int total_ = 0;
    int position_ = 0;
};

// Reports of this engine show in the Qt preview window, a new one each
// time so that nothing is left of the previous report.
class QtPreview : public report::PreviewWindow {
  public:
    QtPreview(QtPrinterService& printer, QPointer<QWidget>& parent)
        : printer_(printer), parent_(parent) {}
    void Show(const report::PreviewRequest& request) override {
        // The window is a local object and is destroyed when this call returns; the shared printer
        // outlives it.
        ReportPreviewWindow window(parent_, &printer_.Printer());
        window.Show(request);
    }

  private:
    QtPrinterService& printer_;
    QPointer<QWidget>& parent_;
};

// The application's preview service: pages of this engine go to the Qt
// preview; any other document is announced.
class QtReportPreviewService : public vcl::IReportPreview {
  public:
    QtReportPreviewService(QtPreview& preview, QPointer<QWidget>& parent)
        : preview_(preview), parent_(parent) {}
    void Show(const vcl::PreviewDocument& document) override {
        // Only PreviewPages carries a request that the Qt preview can show; other documents are
        // reported by title and number of pages.
        if (const auto* pages = dynamic_cast<const report::PreviewPages*>(&document)) {
            preview_.Show(pages->request);
            return;
        }
        ShowPlainMessage(parent_, QMessageBox::Information, kTitle,
                         QStringLiteral("%1\n%2 páginas")
                             .arg(ToQString(document.title))
                             .arg(document.pageCount));
    }

  private:
    QtPreview& preview_;
    QPointer<QWidget>& parent_;
};

class QtClipboard : public vcl::IClipboard {
  public:
    rtl::String Text() const override { return FromQString(QGuiApplication::clipboard()->text()); }
    void SetText(const rtl::String& text) override {
        QGuiApplication::clipboard()->setText(ToQString(text));
    }
};

class QtSaveDialog : public vcl::ISaveDialog {
  public:
    explicit QtSaveDialog(QPointer<QWidget>& parent) : parent_(parent) {}
    bool Execute(const rtl::String& title, const rtl::String& filter, rtl::String& path) override {
        // The filter's extension goes on a name typed without one.
        const QString pattern = ToQString(filter).section(QStringLiteral("*."), 1);
        // From "Text (*.txt *.log)" the pattern is "txt *.log)", and cutting it at the first space
        // or bracket leaves "txt". A filter without "*." gives an empty extension.
        const QString chosen = AskFileName(
            parent_, QFileDialog::AcceptSave, ToQString(title), ToQString(path), ToQString(filter),
            nullptr, pattern.section(QRegularExpression(QStringLiteral("[ )]")), 0, 0));
        // On cancel the caller's path is left untouched; until then it serves as the suggested
        // name.
        if (chosen.isEmpty()) {
            return false;
        }
        path = FromQString(chosen);
        return true;
    }

  private:
    QPointer<QWidget>& parent_;
};

class QtOpenDialog : public vcl::IOpenDialog {
  public:
    explicit QtOpenDialog(QPointer<QWidget>& parent) : parent_(parent) {}
    bool Execute(const rtl::String& title, const rtl::String& filter, rtl::String& path) override {
        const QString chosen = AskFileName(parent_, QFileDialog::AcceptOpen, ToQString(title),
                                           ToQString(path), ToQString(filter));
        if (chosen.isEmpty()) {
            return false;
        }
        path = FromQString(chosen);
        return true;
    }

  private:
    QPointer<QWidget>& parent_;
};

// Members are built from top to bottom and destroyed in reverse, so each stands after the ones it
// refers to: parent first, printer before setup and preview, preview before previewService. Those
// references, and the addresses given to the services, also mean that the object must stay where
// it is.
struct Installed {
    QPointer<QWidget> parent;
    QtErrorDisplay errors{parent};
    QtQuestion question{parent};
    QtPrinterService printer;
    QtPrinterSetup setup{printer, parent};
    QtProgress progress{parent};
    QtPreview preview{printer, parent};
    QtReportPreviewService previewService{preview, parent};
    QtClipboard clipboard;
    QtSaveDialog save{parent};
    QtOpenDialog open{parent};
};

// Null means that nothing is installed.
std::unique_ptr<Installed>& Current() {
    static std::unique_ptr<Installed> installed;
    return installed;
}

}  // namespace

void InstallQtServices(QWidget* parent) {
    std::unique_ptr<Installed>& installed = Current();
    // A second call keeps the existing set, and with it the printer settings and the addresses
    // already registered.
    if (!installed) {
        installed = std::make_unique<Installed>();
    }
    installed->parent = parent;
    vcl::TServices& services = vcl::Services();
    services.SetErrorDisplay(&installed->errors);
    services.SetQuestion(&installed->question);
    services.SetPrinter(&installed->printer);
    services.SetPrinterSetupDialog(&installed->setup);
    services.SetProgress(&installed->progress);
    services.SetReportPreview(&installed->previewService);
    services.SetClipboard(&installed->clipboard);
    services.SetSaveDialog(&installed->save);
    services.SetOpenDialog(&installed->open);
    report::SetPreviewWindow(&installed->preview);
    // The hooks hold the address of the shared pointer, so they open over the window current at
    // that moment. The address is valid until the set is deleted, which is why UninstallQtServices
    // clears the hooks first.
    QPointer<QWidget>* dialogParent = &installed->parent;
    TQNotas::Editor() = [dialogParent](TQNotas& notas) {
        NotesDialog dialog(notas, *dialogParent);
        dialog.exec();
    };
    TQSDBQbe::DialogoConsulta() = [dialogParent](std::vector<TQSDBQbe::Campo>& campos) {
        QueryDialog dialog(campos, *dialogParent);
        return dialog.exec() == QDialog::Accepted;
    };
    TQHistorial::Visor() = [dialogParent](const THistorial& historial) {
        HistoryDialog dialog(historial, *dialogParent);
        dialog.exec();
    };
}

void UninstallQtServices() {
    std::unique_ptr<Installed>& installed = Current();
    // Makes a second call, or one without an install, harmless.
    if (!installed) {
        return;
    }
    vcl::TServices& services = vcl::Services();
    services.SetErrorDisplay(nullptr);
    services.SetQuestion(nullptr);
    services.SetPrinter(nullptr);
    services.SetPrinterSetupDialog(nullptr);
    services.SetProgress(nullptr);
    services.SetReportPreview(nullptr);
    services.SetClipboard(nullptr);
    services.SetSaveDialog(nullptr);
    services.SetOpenDialog(nullptr);
    report::SetPreviewWindow(nullptr);
    TQNotas::Editor() = nullptr;
    TQSDBQbe::DialogoConsulta() = nullptr;
    TQHistorial::Visor() = nullptr;
    // Last, once the services and hooks no longer point into the set.
    installed.reset();
}

// An empty function turns the check off. The request is not part of the installed set, so it stays
// in force across uninstalling and installing again.
void SetStopRequest(std::function<bool()> stopRequested) {
    StopRequest() = std::move(stopRequested);
}

// Null while nothing is installed. The pointer must not be kept beyond UninstallQtServices, which
// destroys the printer.
QPrinter* InstalledPrinter() {
    const std::unique_ptr<Installed>& installed = Current();
    return installed ? &installed->printer.Printer() : nullptr;
}

}  // namespace shell::ui
