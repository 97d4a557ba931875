#include "shell/ui/ReportPreviewWindow.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "reportengine/Exports.h"
#include "shell/ui/Glyphs.h"
#include "shell/ui/QtText.h"
#include "vcl/Services.h"

namespace shell::ui {

namespace {

constexpr int kMinZoom = 10;
constexpr int kMaxZoom = 800;
constexpr int kZoomSteps[] = {10, 25, 50, 75, 100, 125, 150, 200, 300, 400, 800};

// The file dialog has asked already.
class AlreadyConfirmed : public report::IOverwrite {
  public:
    bool ConfirmOverwrite(const rtl::String&) override { return true; }
};

double ScreenScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->logicalDotsPerInch() / 96.0 : 1.0;
}

}  // namespace

ReportPreviewWindow::ReportPreviewWindow(QWidget* parent, QPrinter* printer)
    : QDialog(parent), printer_(printer) {
    if (printer_ == nullptr) {
        ownPrinter_ = std::make_unique<QPrinter>();
        printer_ = ownPrinter_.get();
    }
    setWindowTitle(QStringLiteral("Vista previa"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolBar_ = new QToolBar(this);
    layout->addWidget(toolBar_);

    auto* splitter = new QSplitter(this);
    outline_ = new QListWidget(splitter);
    outline_->setVisible(false);
    area_ = new QScrollArea(splitter);
    area_->setAlignment(Qt::AlignCenter);
    area_->setBackgroundRole(QPalette::Dark);
    pageView_ = new QLabel;
    pageView_->setAlignment(Qt::AlignCenter);
    area_->setWidget(pageView_);
    area_->setWidgetResizable(false);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    status_ = new QLabel(this);
    status_->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(status_);

    BuildToolBar();
    connect(outline_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { GoToPage(item->data(Qt::UserRole).toInt()); });
    connect(outline_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { GoToPage(item->data(Qt::UserRole).toInt()); });
    resize(900, 700);
}

ReportPreviewWindow::~ReportPreviewWindow() = default;

QAction* ReportPreviewWindow::AddAction(const QString& name, const QString& text,
                                        const QIcon& icon) {
    QAction* action = toolBar_->addAction(icon, text);
    action->setObjectName(name);
    action->setToolTip(text);
    return action;
}

QAction* ReportPreviewWindow::Action(const QString& name) const {
    return toolBar_->findChild<QAction*>(name);
}

void ReportPreviewWindow::BuildToolBar() {
    const QStyle* s = style();
    connect(AddAction("print", "Imprimir", GlyphIcon(u"imprimir", s)), &QAction::triggered, this,
            &ReportPreviewWindow::PrintReport);
    connect(AddAction("export", "Exportar", s->standardIcon(QStyle::SP_DriveFDIcon)),
            &QAction::triggered, this, &ReportPreviewWindow::ExportReport);
    connect(AddAction("page-setup", "Configurar página",
                      s->standardIcon(QStyle::SP_FileDialogDetailedView)),
            &QAction::triggered, this, &ReportPreviewWindow::PageSetup);
    toolBar_->addSeparator();
    connect(AddAction("zoom-out", "Alejar", QIcon()), &QAction::triggered, this, [this] {
        int next = kMinZoom;
        for (int step : kZoomSteps) {
            if (step < zoom_) {
                next = step;
            }
        }
        SetZoom(next);
    });
    connect(AddAction("zoom-in", "Acercar", QIcon()), &QAction::triggered, this, [this] {
        for (int step : kZoomSteps) {
            if (step > zoom_) {
                SetZoom(step);
                return;
            }
        }
        SetZoom(kMaxZoom);
    });
    connect(AddAction("zoom-100", "100%", QIcon()), &QAction::triggered, this,
            [this] { SetZoom(100); });
    connect(AddAction("zoom-fit", "Ajustar al ancho", QIcon()), &QAction::triggered, this,
            &ReportPreviewWindow::ZoomToFit);
    toolBar_->addSeparator();
    findText_ = new QLineEdit(toolBar_);
    findText_->setPlaceholderText("Buscar");
    findText_->setMaximumWidth(160);
    toolBar_->addWidget(findText_)->setObjectName("find-text");
    QAction* find = AddAction("find", "Buscar", s->standardIcon(QStyle::SP_FileDialogContentsView));
    auto findNext = [this] {
        const QString text = findText_->text();
        if (!text.isEmpty() && FindText(text) < 0) {
            status_->setText(QStringLiteral("No se encontró «%1».").arg(text));
        }
    };
    connect(find, &QAction::triggered, this, findNext);
    connect(findText_, &QLineEdit::returnPressed, this, findNext);
    QAction* outline =
        AddAction("outline", "Esquema", s->standardIcon(QStyle::SP_FileDialogListView));
    outline->setCheckable(true);
    connect(outline, &QAction::toggled, outline_, &QWidget::setVisible);
    toolBar_->addSeparator();
    connect(AddAction("first", "Primera página", s->standardIcon(QStyle::SP_MediaSkipBackward)),
            &QAction::triggered, this, [this] { GoToPage(0); });
    connect(AddAction("prior", "Página anterior", s->standardIcon(QStyle::SP_MediaSeekBackward)),
            &QAction::triggered, this, [this] { GoToPage(page_ - 1); });
    pageNumber_ = new QSpinBox(toolBar_);
    pageNumber_->setMinimum(1);
    toolBar_->addWidget(pageNumber_)->setObjectName("page-number");
    pageTotal_ = new QLabel(toolBar_);
    toolBar_->addWidget(pageTotal_);
    connect(pageNumber_, &QSpinBox::valueChanged, this, [this](int value) {
        if (value - 1 != page_) {
            GoToPage(value - 1);
        }
    });
    connect(AddAction("next", "Página siguiente", s->standardIcon(QStyle::SP_MediaSeekForward)),
            &QAction::triggered, this, [this] { GoToPage(page_ + 1); });
    connect(AddAction("last", "Última página", s->standardIcon(QStyle::SP_MediaSkipForward)),
            &QAction::triggered, this, [this] { GoToPage(PageCount() - 1); });
    QAction* close = new QAction("Cerrar", this);
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(close);
    connect(close, &QAction::triggered, this, &QDialog::reject);
}

void ReportPreviewWindow::Show(const report::PreviewRequest& request) {
    Present(request);
    exec();
}

void ReportPreviewWindow::Present(const report::PreviewRequest& request) {
    request_ = request;
    page_ = 0;
    zoom_ = std::clamp(request.settings.zoomPercent, kMinZoom, kMaxZoom);
    const QString title = request_.report ? ToQString(request_.report->title) : QString();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Vista previa")
                                   : QStringLiteral("Vista previa - %1").arg(title));
    findText_->clear();
    status_->clear();
    BuildOutline();
    UpdateCommands();
    Render();
}

bool ReportPreviewWindow::Offers(report::PreviewCommand command) const {
    return (request_.settings.commands & static_cast<uint32_t>(command)) != 0;
}

void ReportPreviewWindow::UpdateCommands() {
    using report::PreviewCommand;
    const bool exports = Offers(PreviewCommand::Export) || Offers(PreviewCommand::Save) ||
                         Offers(PreviewCommand::QuickExport);
    const bool zoom = Offers(PreviewCommand::Zoom);
    const bool navigation = Offers(PreviewCommand::PageNavigation);
    const std::pair<const char*, bool> shown[] = {
        {"print", Offers(PreviewCommand::Print)},
        {"export", exports},
        {"page-setup", Offers(PreviewCommand::PageSetup)},
        {"zoom-in", zoom},
        {"zoom-out", zoom},
        {"zoom-100", zoom},
        {"zoom-fit", zoom},
        {"find", Offers(PreviewCommand::Find)},
        {"find-text", Offers(PreviewCommand::Find)},
        {"outline", Offers(PreviewCommand::Outline)},
        {"first", navigation},
        {"prior", navigation},
        {"page-number", navigation},
        {"next", navigation},
        {"last", navigation},
    };
    for (const auto& [name, visible] : shown) {
        if (QAction* action = Action(name)) {
            action->setVisible(visible);
        }
    }
    if (!Offers(PreviewCommand::Outline)) {
        Action("outline")->setChecked(false);
    }
    const bool hasPages = PageCount() > 0;
    for (const char* name : {"print", "export", "find"}) {
        Action(name)->setEnabled(hasPages);
    }
}

int ReportPreviewWindow::PageCount() const {
    return request_.report ? request_.report->PageCount() : 0;
}

void ReportPreviewWindow::GoToPage(int index) {
    if (PageCount() == 0) {
        return;
    }
    const int page = std::clamp(index, 0, PageCount() - 1);
    if (page != page_) {
        page_ = page;
        Render();
    }
}

void ReportPreviewWindow::SetZoom(int percent) {
    const int zoom = std::clamp(percent, kMinZoom, kMaxZoom);
    if (zoom != zoom_) {
        zoom_ = zoom;
        Render();
    }
}

void ReportPreviewWindow::ZoomToFit() {
    if (PageCount() == 0) {
        return;
    }
    const double pageWidthAt100 = request_.report->GetPage(page_)->widthMm / 25.4 * 96.0 * ScreenScale();
    const int available = area_->viewport()->width() - 20;
    if (pageWidthAt100 > 0 && available > 0) {
        SetZoom(static_cast<int>(std::floor(available / pageWidthAt100 * 100.0)));
    }
}

int ReportPreviewWindow::FindText(const QString& text) {
    const int count = PageCount();
    for (int step = 1; step <= count; ++step) {
        const int page = (page_ + step) % count;
        for (const rtl::String& pageText : request_.report->PageTexts(page)) {
            if (ToQString(pageText).contains(text, Qt::CaseInsensitive)) {
                GoToPage(page);
                status_->setText(QStringLiteral("«%1» en la página %2.").arg(text).arg(page + 1));
                return page;
            }
        }
    }
    return -1;
}

void ReportPreviewWindow::BuildOutline() {
    outline_->clear();
    for (int p = 0; p < PageCount(); ++p) {
        auto* pageItem = new QListWidgetItem(QStringLiteral("Página %1").arg(p + 1), outline_);
        pageItem->setData(Qt::UserRole, p);
        (void)p;
    }
}

void ReportPreviewWindow::Render() {
    const int count = PageCount();
    pageNumber_->blockSignals(true);
    pageNumber_->setMaximum(std::max(1, count));
    pageNumber_->setValue(page_ + 1);
    pageNumber_->blockSignals(false);
    pageTotal_->setText(QStringLiteral(" de %1 ").arg(count));
    Action("first")->setEnabled(page_ > 0);
    Action("prior")->setEnabled(page_ > 0);
    Action("next")->setEnabled(page_ + 1 < count);
    Action("last")->setEnabled(page_ + 1 < count);
    if (count == 0) {
        pageView_->setPixmap(QPixmap());
        pageView_->setText(QStringLiteral("El informe no tiene páginas."));
        pageView_->adjustSize();
        return;
    }
    const double dpi = 96.0 * ScreenScale() * zoom_ / 100.0;
    report::PageBitmap bitmap = report::RenderPageBitmap(*request_.report, page_, dpi);
    QImage image(reinterpret_cast<const uchar*>(bitmap.pixels.data()), bitmap.width, bitmap.height,
                 bitmap.width * 4, QImage::Format_ARGB32);
    pageView_->setPixmap(QPixmap::fromImage(image.copy()));
    pageView_->adjustSize();
    status_->setText(QStringLiteral("Página %1 de %2 - %3%").arg(page_ + 1).arg(count).arg(zoom_));
}

void ReportPreviewWindow::PrintReport() {
    if (PageCount() == 0) {
        return;
    }
    QPrintDialog dialog(printer_, this);
    dialog.setMinMax(1, PageCount());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    report::PrintOptions options;
    options.printerName = FromQString(printer_->printerName());
    options.orientation = printer_->pageLayout().orientation() == QPageLayout::Landscape
                              ? report::Orientation::Landscape
                              : report::Orientation::Portrait;
    options.copies = std::max(1, printer_->copyCount());
    if (printer_->outputFormat() == QPrinter::PdfFormat) {
        options.outputFile = FromQString(printer_->outputFileName());
    }
    try {
        report::Print(*request_.report, options);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("VEdAzudu"),
                              ToQString(vcl::ExceptionMessage(e)));
    }
}

void ReportPreviewWindow::ExportReport() {
    if (PageCount() == 0) {
        return;
    }
    using Format = report::ExportFilter::Format;
    const std::pair<QString, Format> formats[] = {
        {QStringLiteral("Documento PDF (*.pdf)"), Format::Pdf},
        {QStringLiteral("Texto (*.txt)"), Format::Text},
        {QStringLiteral("Página HTML (*.html *.htm)"), Format::Html},
        {QStringLiteral("Valores separados por comas (*.csv)"), Format::Csv},
    };
    QStringList filters;
    for (const auto& [filter, format] : formats) {
        filters << filter;
    }
    QString chosen;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Exportar"),
                                                      ToQString(request_.report->title),
                                                      filters.join(";;"), &chosen);
    if (path.isEmpty()) {
        return;
    }
    for (const auto& [filter, format] : formats) {
        if (filter == chosen) {
            ExportTo(path, format);
            return;
        }
    }
    ExportTo(path, Format::Pdf);
}

bool ReportPreviewWindow::ExportTo(const QString& path, report::ExportFilter::Format format) {
    if (!request_.report) {
        return false;
    }
    report::ExportFilter filter;
    filter.format = format;
    for (const report::ExportFilter& offered : request_.exports) {
        if (offered.format == format) {
            filter = offered;
            break;
        }
    }
    AlreadyConfirmed confirmed;
    for (report::FileExportOptions* options :
         {static_cast<report::FileExportOptions*>(&filter.pdf),
          static_cast<report::FileExportOptions*>(&filter.text),
          static_cast<report::FileExportOptions*>(&filter.html),
          static_cast<report::FileExportOptions*>(&filter.csv)}) {
        options->overwrite = &confirmed;
    }
    try {
        const bool written = report::RunExport(filter, *request_.report, FromQString(path));
        status_->setText(written ? QStringLiteral("Exportado a %1.").arg(path) : QString());
        return written;
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("VEdAzudu"),
                              ToQString(vcl::ExceptionMessage(e)));
        return false;
    }
}

void ReportPreviewWindow::PageSetup() {
    QPageSetupDialog dialog(printer_, this);
    dialog.exec();
}

}  // namespace shell::ui
