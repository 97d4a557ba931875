/*
 * Shows a prepared report one page at a time in a dialog with a toolbar, an outline list and a
 * status line. Present and Show copy the request and hand its report to SetReport, which resets
 * page, match and selection, then refreshes the outline, the commands and the picture. Page turns,
 * zoom changes and searches change page_, zoom_ or match_ and then call Render, which redraws the
 * page and brings the navigation controls into line. Commands are found by object name, so the
 * names given in BuildToolBar tie together the shortcuts, the visibility table and Render. The
 * toolbar must exist before the shortcuts, and UpdateCommands must run before Render.
 */
#include "shell/ui/ReportPreviewWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/reportengine/Exports.h"
#include "shell/ui/Glyphs.h"
#include "shell/ui/PlainText.h"
#include "shell/ui/QtText.h"
#include "shell/ui/ReadableColours.h"

namespace shell::ui {

namespace {

// The bounds equal the first and last entries of kZoomSteps, so stepping ends exactly at a bound.
// The steps must stay in ascending order, because both zoom commands scan them from the left.
constexpr int kMinZoom = 10;
constexpr int kMaxZoom = 800;
constexpr int kZoomSteps[] = {10, 25, 50, 75, 100, 125, 150, 200, 300, 400, 800};

// Ratio of the primary screen's logical resolution to 96 dpi: 120 dpi gives 1.25. Without a screen
// it is 1.0.
double ScreenScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->logicalDotsPerInch() / 96.0 : 1.0;
}

// The QImage built here only borrows the pixels of the local bitmap, four bytes to a pixel. copy()
// gives the result its own memory; without it the image would point at freed memory once this
// function returns.
QImage PageImage(const report::PreparedReport& report, int page, double dpi) {
    report::PageBitmap bitmap = report::RenderPageBitmap(report, page, dpi);
    return QImage(reinterpret_cast<const uchar*>(bitmap.pixels.data()), bitmap.width, bitmap.height,
                  bitmap.width * 4, QImage::Format_ARGB32)
        .copy();
}

}  // namespace

ReportPreviewWindow::ReportPreviewWindow(QWidget* parent, QPrinter* printer)
    : QDialog(parent), printer_(printer) {
    // printer_ is used whichever printer applies; ownPrinter_ is filled only when the caller gave
    // none. A caller's printer is borrowed, so it has to outlive the window.
    if (printer_ == nullptr) {
        ownPrinter_ = std::make_unique<QPrinter>();
        printer_ = ownPrinter_.get();
    }
    setWindowTitle(QStringLiteral("Vista previa"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    UseReadableColours(*this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolBar_ = new QToolBar(this);
    layout->addWidget(toolBar_);

    auto* splitter = new QSplitter(this);
    outline_ = new QListWidget(splitter);
    // Hidden to match the "outline" action, which starts unchecked and shows or hides the list
    // through its toggled signal.
    outline_->setVisible(false);
    area_ = new QScrollArea(splitter);
    area_->setAlignment(Qt::AlignCenter);
    area_->setBackgroundRole(QPalette::Dark);
    pageView_ = new QLabel;
    pageView_->setAlignment(Qt::AlignCenter);
    area_->setWidget(pageView_);
    // The label keeps its own size instead of being stretched to the area, so a page larger than
    // the viewport can be scrolled. That is why Render calls adjustSize after each new picture or
    // text.
    area_->setWidgetResizable(false);
    // Index 1 is the scroll area: extra width goes to the page and not to the outline.
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    // It names files and repeats what was searched for.
    status_ = NewPlainLabel({}, this);
    status_->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(status_);

    // BuildShortcuts looks up the toolbar's actions by name, so the toolbar is built first. The
    // outline list has to exist before that, since BuildToolBar connects an action to it.
    BuildToolBar();
    BuildShortcuts();
    BuildChoice();
    NameForReaders();
    // Each entry carries its 0-based page in UserRole. A double click can raise both signals; the
    // second call changes nothing, because GoToPage ignores the page already shown.
    connect(outline_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { GoToPage(item->data(Qt::UserRole).toInt()); });
    connect(outline_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { GoToPage(item->data(Qt::UserRole).toInt()); });
    // Wide enough for every command of the tool bar, as far as the screen lets it.
    int width = std::max(900, toolBar_->sizeHint().width() + 8);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        width = std::min(width, screen->availableGeometry().width());
    }
    resize(width, 700);
}

// Defined here, where QPrinter is a complete type. The header only declares it, and ownPrinter_
// needs the full type to delete it.
ReportPreviewWindow::~ReportPreviewWindow() = default;

// The object name is the key by which Action() finds the command later, so it must be unique
// within the window. The toolbar owns the action.
QAction* ReportPreviewWindow::AddAction(const QString& name, const QString& text,
                                        const QIcon& icon) {
    QAction* action = toolBar_->addAction(icon, text);
    action->setObjectName(name);
    action->setToolTip(text);
    return action;
}

// The toolbar's own actions are tried first, then everything else below the window, such as the
// entries of the tools menu and "find-focus". An unknown name gives nullptr.
QAction* ReportPreviewWindow::Action(const QString& name) const {
    if (QAction* action = toolBar_->findChild<QAction*>(name)) {
        return action;
    }
    return findChild<QAction*>(name);
}

void ReportPreviewWindow::BuildToolBar() {
    const QStyle* s = style();
    connect(AddAction("print", "Imprimir", GlyphIcon(u"imprimir", s)), &QAction::triggered, this,
            &ReportPreviewWindow::PrintReport);
    connect(AddAction("load", "Abrir reporte", s->standardIcon(QStyle::SP_DialogOpenButton)),
            &QAction::triggered, this, &ReportPreviewWindow::LoadReport);
    connect(AddAction("save", "Guardar reporte", s->standardIcon(QStyle::SP_DialogSaveButton)),
            &QAction::triggered, this, &ReportPreviewWindow::SaveReport);
    connect(AddAction("export", "Exportar", GlyphIcon(u"exportar", s)), &QAction::triggered, this,
            &ReportPreviewWindow::ExportReport);
    toolBar_->addSeparator();
    connect(AddAction("zoom-out", "Alejar", GlyphIcon(u"alejar", s)), &QAction::triggered, this,
            [this] {
                // Keeps the last step below the current zoom: 110 goes to 100. At 10 no step is
                // smaller, so next stays at kMinZoom and SetZoom does nothing.
                int next = kMinZoom;
                for (int step : kZoomSteps) {
                    if (step < zoom_) {
                        next = step;
                    }
                }
                SetZoom(next);
            });
    connect(AddAction("zoom-in", "Acercar", GlyphIcon(u"acercar", s)), &QAction::triggered, this,
            [this] {
                // Takes the first step above the current zoom: 110 goes to 125. At 800 the loop
                // finds none and the call after it leaves the zoom as it is.
                for (int step : kZoomSteps) {
                    if (step > zoom_) {
                        SetZoom(step);
                        return;
                    }
                }
                SetZoom(kMaxZoom);
            });
    connect(AddAction("zoom-100", "100%", GlyphIcon(u"tamano-real", s)), &QAction::triggered, this,
            [this] { SetZoom(100); });
    connect(AddAction("zoom-fit", "Ajustar al ancho", GlyphIcon(u"ajustar-ancho", s)),
            &QAction::triggered, this, &ReportPreviewWindow::ZoomToFit);
    toolBar_->addSeparator();
    findText_ = new QLineEdit(toolBar_);
    findText_->setPlaceholderText("Buscar");
    findText_->setMaximumWidth(160);
    // addWidget returns the action that wraps the widget, and that action gets the name. Qt shows
    // and hides a toolbar widget through its action, which is what UpdateCommands does.
    toolBar_->addWidget(findText_)->setObjectName("find-text");
    QAction* find =
        AddAction("find", "Buscar siguiente", s->standardIcon(QStyle::SP_FileDialogContentsView));
    // Shared by the button and the Return key. The message is set after FindText, because Render,
    // called inside it, writes the page and zoom to the status line when no match is on the page.
    auto findNext = [this] {
        const QString text = findText_->text();
        if (!text.isEmpty() && !FindText(text).Found()) {
            status_->setText(QStringLiteral("No se encontró «%1».").arg(text));
        }
    };
    connect(find, &QAction::triggered, this, findNext);
    connect(findText_, &QLineEdit::returnPressed, this, findNext);
    QAction* outline =
        AddAction("outline", "Esquema", s->standardIcon(QStyle::SP_FileDialogListView));
    outline->setCheckable(true);
    connect(outline, &QAction::toggled, outline_, &QWidget::setVisible);
    connect(AddAction("page-setup", "Configurar página",
                      s->standardIcon(QStyle::SP_FileDialogDetailedView)),
            &QAction::triggered, this, &ReportPreviewWindow::PageSetup);

    // Tools: the page as a picture or as text for another program, and the
    // preview on the whole screen.
    auto* menu = new QMenu(this);
    QAction* copyPage = menu->addAction("Copiar la página como imagen");
    copyPage->setObjectName("copy-page");
    connect(copyPage, &QAction::triggered, this, [this] {
        // No pages also covers no report, so request_.report may be dereferenced inside. The
        // picture is drawn anew at 150 dpi times the screen scale, independent of the zoom and
        // without the marks for a match or a chosen line.
        if (PageCount() > 0) {
            QApplication::clipboard()->setImage(
                PageImage(*request_.report, page_, 150.0 * ScreenScale()));
            status_->setText(QStringLiteral("Página %1 copiada como imagen.").arg(page_ + 1));
        }
    });
    QAction* copyText = menu->addAction("Copiar el texto de la página");
    copyText->setObjectName("copy-text");
    connect(copyText, &QAction::triggered, this, [this] {
        if (PageCount() > 0) {
            QStringList lines;
            for (const rtl::String& text : request_.report->PageTexts(page_)) {
                lines << ToQString(text);
            }
            QApplication::clipboard()->setText(lines.join('\n'));
            status_->setText(QStringLiteral("Texto de la página %1 copiado.").arg(page_ + 1));
        }
    });
    QAction* fullScreen = menu->addAction("Pantalla completa");
    fullScreen->setObjectName("full-screen");
    fullScreen->setCheckable(true);
    fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    // The action also belongs to the window itself, so F11 works without opening the menu.
    addAction(fullScreen);
    connect(fullScreen, &QAction::toggled, this,
            [this](bool on) { on ? showFullScreen() : showNormal(); });
    tools_ = new QToolButton(toolBar_);
    tools_->setText("Herramientas");
    tools_->setToolTip("Herramientas");
    tools_->setIcon(s->standardIcon(QStyle::SP_FileDialogInfoView));
    tools_->setMenu(menu);
    tools_->setPopupMode(QToolButton::InstantPopup);
    toolBar_->addWidget(tools_)->setObjectName("tools");
    connect(AddAction("edit", "Editar la página", GlyphIcon(u"editar", s)), &QAction::triggered,
            this, &ReportPreviewWindow::EditPage);
    toolBar_->addSeparator();
    // The navigation commands pass an index that may be out of range, such as page_ - 1 on the
    // first page. GoToPage clamps it, and returns early when there are no pages.
    connect(AddAction("first", "Primera página", s->standardIcon(QStyle::SP_MediaSkipBackward)),
            &QAction::triggered, this, [this] { GoToPage(0); });
    connect(AddAction("prior", "Página anterior", s->standardIcon(QStyle::SP_MediaSeekBackward)),
            &QAction::triggered, this, [this] { GoToPage(page_ - 1); });
    pageNumber_ = new QSpinBox(toolBar_);
    pageNumber_->setMinimum(1);
    toolBar_->addWidget(pageNumber_)->setObjectName("page-number");
    pageTotal_ = new QLabel(toolBar_);
    toolBar_->addWidget(pageTotal_)->setObjectName("page-total");
    // The box counts from 1 and page_ from 0. Render writes the box with its signals blocked, so
    // this answers the user's changes; the comparison skips a value that already matches the page.
    connect(pageNumber_, &QSpinBox::valueChanged, this, [this](int value) {
        if (value - 1 != page_) {
            GoToPage(value - 1);
        }
    });
    connect(AddAction("next", "Página siguiente", s->standardIcon(QStyle::SP_MediaSeekForward)),
            &QAction::triggered, this, [this] { GoToPage(page_ + 1); });
    connect(AddAction("last", "Última página", s->standardIcon(QStyle::SP_MediaSkipForward)),
            &QAction::triggered, this, [this] { GoToPage(PageCount() - 1); });
    toolBar_->addSeparator();
    connect(AddAction("quick-export", "Exportar a PDF", GlyphIcon(u"pdf", s)), &QAction::triggered,
            this, &ReportPreviewWindow::QuickExport);

    // Every command is reached by Tab as well as by the mouse.
    for (QAction* action : toolBar_->actions()) {
        // A toolbar gives its buttons no keyboard focus by default. Widgets that are not tool
        // buttons, such as the find box and the page number, fail the cast and keep their own
        // policy.
        if (auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(action))) {
            button->setFocusPolicy(Qt::TabFocus);
        }
    }
    tools_->setFocusPolicy(Qt::TabFocus);
    // The find box lets Escape go back to the page, not close the preview.
    findText_->installEventFilter(this);
}

// The keys a reader of a document expects.
void ReportPreviewWindow::BuildShortcuts() {
    // Each name must be one that BuildToolBar registered, and each list needs at least one key,
    // since the first is shown in the tooltip. Plain keys such as W, + and Home do not disturb
    // typing in the find box: a focused QLineEdit claims them before they count as shortcuts.
    const std::pair<const char*, QList<QKeySequence>> keys[] = {
        {"print", {QKeySequence::Print}},
        {"load", {QKeySequence::Open}},
        {"save", {QKeySequence::Save}},
        {"export", {QKeySequence(Qt::CTRL | Qt::Key_E)}},
        {"zoom-in",
         {QKeySequence::ZoomIn, QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal)}},
        {"zoom-out", {QKeySequence::ZoomOut, QKeySequence(Qt::Key_Minus)}},
        {"zoom-100", {QKeySequence(Qt::CTRL | Qt::Key_0)}},
        {"zoom-fit", {QKeySequence(Qt::Key_W)}},
        {"find", {QKeySequence::FindNext}},
        {"outline", {QKeySequence(Qt::Key_F9)}},
        {"page-setup", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)}},
        {"edit", {QKeySequence(Qt::Key_F2)}},
        {"quick-export", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)}},
        {"prior", {QKeySequence(Qt::Key_PageUp)}},
        {"next", {QKeySequence(Qt::Key_PageDown)}},
        {"first", {QKeySequence(Qt::Key_Home), QKeySequence(Qt::CTRL | Qt::Key_Home)}},
        {"last", {QKeySequence(Qt::Key_End), QKeySequence(Qt::CTRL | Qt::Key_End)}},
    };
    for (const auto& [name, sequences] : keys) {
        QAction* action = Action(name);
        // This replaces whatever keys the action had. With several keys the tooltip names the
        // first, so zoom-in shows the platform's standard key and not + or =.
        action->setShortcuts(sequences);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setToolTip(action->text() + " (" +
                           sequences.front().toString(QKeySequence::NativeText) + ")");
    }
    // Lives on the window and not on the toolbar, as it has no button. Its name lets
    // UpdateCommands switch the shortcut off together with the find box.
    auto* focusFind = new QAction("Buscar", this);
    focusFind->setObjectName("find-focus");
    focusFind->setShortcut(QKeySequence::Find);
    addAction(focusFind);
    connect(focusFind, &QAction::triggered, this, [this] {
        findText_->setFocus(Qt::ShortcutFocusReason);
        findText_->selectAll();
    });
    auto* close = new QAction("Cerrar", this);
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(close);
    connect(close, &QAction::triggered, this, &QDialog::reject);
}

// The pages are loaded and drawn before exec starts the modal loop, which ends when the dialog is
// accepted or rejected.
void ReportPreviewWindow::Show(const report::PreviewRequest& request) {
    Present(request);
    exec();
}

// The request is copied, so its settings and callback stay available after the call. zoom_ is set
// directly and not through SetZoom, which would draw the new zoom before SetReport has reset the
// page. A requested zoom of 0 becomes 10, and 1000 becomes 800.
void ReportPreviewWindow::Present(const report::PreviewRequest& request) {
    request_ = request;
    zoom_ = std::clamp(request.settings.zoomPercent, kMinZoom, kMaxZoom);
    findText_->clear();
    SetReport(request.report);
}

// Replaces the report and drops what referred to the old one: a match or selection holds a page
// and a rectangle that would mark the wrong place in the new pages. The zoom is kept. A null
// report is accepted and shows as one without pages.
void ReportPreviewWindow::SetReport(std::shared_ptr<report::PreparedReport> report) {
    request_.report = std::move(report);
    page_ = 0;
    match_ = {};
    selected_ = {};
    const QString title = request_.report ? ToQString(request_.report->title) : QString();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Vista previa")
                                   : QStringLiteral("Vista previa - %1").arg(title));
    // Page set-up and printing start from the report's own paper.
    if (request_.report) {
        const report::PageSettings& ps = request_.report->pageSettings;
        printer_->setPageSize(
            QPageSize(QSizeF(ps.paperWidthMm, ps.paperHeightMm), QPageSize::Millimeter));
    }
    status_->clear();
    BuildOutline();
    // Must come before Render: this enables the navigation actions by what the report offers, and
    // Render then turns off those that lead nowhere from the current page.
    UpdateCommands();
    Render();
}

// The settings hold the offered commands as a bit mask, one test per command.
bool ReportPreviewWindow::Offers(report::PreviewCommand command) const {
    return (request_.settings.commands & static_cast<uint32_t>(command)) != 0;
}

// Works in passes: first each command is shown and enabled by the mask, then the ones that need
// pages or a marked line are disabled again. A hidden command is disabled too, so its shortcut
// does not fire. "choose" has no bit and depends on whether the request brought a callback.
void ReportPreviewWindow::UpdateCommands() {
    using report::PreviewCommand;
    const bool zoom = Offers(PreviewCommand::Zoom);
    const bool navigation = Offers(PreviewCommand::PageNavigation);
    const std::pair<const char*, bool> shown[] = {
        {"print", Offers(PreviewCommand::Print)},
        {"load", Offers(PreviewCommand::Load)},
        {"save", Offers(PreviewCommand::Save)},
        {"export", Offers(PreviewCommand::Export)},
        {"zoom-in", zoom},
        {"zoom-out", zoom},
        {"zoom-100", zoom},
        {"zoom-fit", zoom},
        {"find", Offers(PreviewCommand::Find)},
        {"find-text", Offers(PreviewCommand::Find)},
        {"find-focus", Offers(PreviewCommand::Find)},
        {"outline", Offers(PreviewCommand::Outline)},
        {"page-setup", Offers(PreviewCommand::PageSetup)},
        {"tools", Offers(PreviewCommand::Tools)},
        {"edit", Offers(PreviewCommand::Edit)},
        {"first", navigation},
        {"prior", navigation},
        {"page-number", navigation},
        {"page-total", navigation},
        {"next", navigation},
        {"last", navigation},
        {"quick-export", Offers(PreviewCommand::QuickExport)},
        {"choose", static_cast<bool>(request_.onChooseDetail)},
    };
    for (const auto& [name, visible] : shown) {
        if (QAction* action = Action(name)) {
            action->setVisible(visible);
            action->setEnabled(visible);
        }
    }
    // Unchecking raises toggled, which hides the list. Hiding the button alone would leave an open
    // outline that the user could not close.
    if (!Offers(PreviewCommand::Outline)) {
        Action("outline")->setChecked(false);
    }
    const bool hasPages = PageCount() > 0;
    // isVisible() is the flag the loop above has just set on the action, so it stands for
    // "offered". "load" is not in the list: it stays usable in an empty preview.
    for (const char* name : {"print", "save", "export", "find", "edit", "quick-export"}) {
        Action(name)->setEnabled(Action(name)->isVisible() && hasPages);
    }
    Action("choose")->setEnabled(Action("choose")->isVisible() && selected_.Found());
}

// Zero both for no report and for an empty one, so a positive count is the guard used before
// request_.report is dereferenced.
int ReportPreviewWindow::PageCount() const {
    return request_.report ? request_.report->PageCount() : 0;
}

// With 5 pages, index 9 goes to page 4 and -1 to page 0. The early return is needed because
// std::clamp must not be given an upper bound of -1 below its lower bound of 0. Asking for the
// page already shown draws nothing and leaves the status line alone.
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

// Computes the zoom at which the current page fills the viewport less 20 pixels. At scale 1 a page
// 210 mm wide takes 793.7 pixels, so a 900-pixel viewport leaves 880 and gives 110%. Rounding down
// keeps the page within the space. Other pages may differ in width; only the one shown is
// measured.
void ReportPreviewWindow::ZoomToFit() {
    if (PageCount() == 0) {
        return;
    }
    const double pageWidthAt100 =
        request_.report->GetPage(page_)->widthMm / 25.4 * 96.0 * ScreenScale();
    const int available = area_->viewport()->width() - 20;
    if (pageWidthAt100 > 0 && available > 0) {
        SetZoom(static_cast<int>(std::floor(available / pageWidthAt100 * 100.0)));
    }
}

report::TextMatch ReportPreviewWindow::FindText(const QString& text) {
    if (PageCount() == 0 || text.isEmpty()) {
        return {};
    }
    // A search starts at the page shown unless the last match is on it.
    report::TextMatch after = match_;
    // After the user has turned to another page, the old match no longer says where to continue,
    // so it is dropped.
    if (after.Found() && after.page != page_) {
        after = {};
    }
    // To begin at the top of page_, the search is told that the last match lay beyond every item
    // of the page before. On page index 3 it continues after page 2, item UINT32_MAX. On the first
    // page the empty match is passed as it is.
    if (!after.Found() && page_ > 0) {
        after.page = page_ - 1;
        after.item = UINT32_MAX;
    }
    const report::TextMatch found = report::FindText(*request_.report, FromQString(text), after);
    // Stored even when nothing was found: Render then removes the old mark, and the next search
    // starts again from the page shown.
    match_ = found;
    if (found.Found()) {
        page_ = found.page;
        status_->setText(QStringLiteral("«%1» en la página %2.").arg(text).arg(page_ + 1));
    }
    Render();
    return found;
}

// Merges pages and group entries in one pass, so the entries must come in page order. With 3 pages
// and entries on pages 0, 0 and 2, the list reads page 1, two groups, page 2, page 3, one group.
// Items join the list through their parent argument, and the list owns them.
void ReportPreviewWindow::BuildOutline() {
    outline_->clear();
    if (!request_.report) {
        return;
    }
    const auto& entries = request_.report->Outline();
    size_t e = 0;
    for (int p = 0; p < PageCount(); ++p) {
        auto* pageItem = new QListWidgetItem(QStringLiteral("Página %1").arg(p + 1), outline_);
        pageItem->setData(Qt::UserRole, p);
        for (; e < entries.size() && entries[e].page <= p; ++e) {
            auto* group =
                new QListWidgetItem(QStringLiteral("    ") + ToQString(entries[e].text), outline_);
            group->setData(Qt::UserRole, entries[e].page);
        }
    }
}

// Redraws everything that depends on page_, zoom_, match_ and selected_. Callers change those
// fields first and call this once.
void ReportPreviewWindow::Render() {
    const int count = PageCount();
    // Lowering the maximum can change the value and emit valueChanged. Coming from page 10 of a
    // long report to one of 3 pages, the box would jump to 3 and send GoToPage to the last page in
    // the middle of drawing.
    pageNumber_->blockSignals(true);
    // The maximum stays at 1 for an empty report; a maximum of 0 would pull the box's minimum down
    // with it.
    pageNumber_->setMaximum(std::max(1, count));
    pageNumber_->setValue(page_ + 1);
    pageNumber_->blockSignals(false);
    pageTotal_->setText(QStringLiteral(" de %1 ").arg(count));
    const bool navigation = Offers(report::PreviewCommand::PageNavigation);
    // On the last of 3 pages, page_ + 1 is 3, so next and last go off. With no pages all four are
    // off.
    Action("first")->setEnabled(navigation && page_ > 0);
    Action("prior")->setEnabled(navigation && page_ > 0);
    Action("next")->setEnabled(navigation && page_ + 1 < count);
    Action("last")->setEnabled(navigation && page_ + 1 < count);
    DescribePageForReaders();
    if (count == 0) {
        pageView_->setPixmap(QPixmap());
        pageView_->setText(QStringLiteral("El informe no tiene páginas."));
        pageView_->adjustSize();
        return;
    }
    const double dpi = Dpi();
    QImage image;
    // If drawing fails the error is shown and the rest is skipped, so the label gets no new
    // picture here and the status line no page text.
    try {
        image = PageImage(*request_.report, page_, dpi);
    } catch (const std::exception& e) {
        ShowError(e);
        return;
    }
    // Match rectangles are in millimetres and k is pixels per millimetre: at 96 dpi it is 3.78, so
    // 10 mm becomes 37.8 pixels. Multiply tints the white paper yellow and leaves black text
    // black. The strip reaches one pixel further on each side.
    if (match_.Found() && match_.page == page_) {
        const double k = dpi / 25.4;
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        const report::RectMm& r = match_.rect;
        painter.fillRect(QRectF(r.left * k - 1, r.top * k, r.width * k + 2, r.height * k),
                         QColor(255, 230, 0));
    }
    if (selected_.Found() && selected_.page == page_) {
        const double k = dpi / 25.4;
        // The painter above ended with its block, which matters because an image takes only one
        // active painter. Where both marks overlap the colours multiply, to about (190, 194, 0).
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        const report::RectMm& r = selected_.rect;
        painter.fillRect(QRectF(r.left * k, r.top * k, r.width * k, r.height * k),
                         QColor(190, 215, 255));
    }
    pageView_->setPixmap(QPixmap::fromImage(image));
    pageView_->adjustSize();
    // Scrolling comes after adjustSize, since the area works with the label's new size. While the
    // match is on the page shown, the status line keeps the message FindText wrote; otherwise it
    // gives page and zoom.
    if (match_.Found() && match_.page == page_) {
        const double k = dpi / 25.4;
        area_->ensureVisible(static_cast<int>(match_.rect.left * k),
                             static_cast<int>(match_.rect.top * k), 50, 50);
    } else {
        status_->setText(
            QStringLiteral("Página %1 de %2 - %3%").arg(page_ + 1).arg(count).arg(zoom_));
    }
}

}  // namespace shell::ui
