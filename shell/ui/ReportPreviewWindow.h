// The report preview on the desktop: the prepared pages one at a time with
// print, export, zoom, find, outline, page set-up and page navigation.
#pragma once

#include <QDialog>
#include <memory>

#include "reportengine/Preview.h"
#include "rtl/Api.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QToolBar;

namespace shell::ui {

class RRHH_API ReportPreviewWindow : public QDialog, public report::PreviewWindow {
  public:
    // `printer` is the application's printer (its set-up applies to the
    // preview's printing); nullptr: the preview keeps its own.
    explicit ReportPreviewWindow(QWidget* parent = nullptr, QPrinter* printer = nullptr);
    ~ReportPreviewWindow() override;

    // Shows the pages modally; returns when the user closes the preview.
    void Show(const report::PreviewRequest& request) override;
    // Loads the pages without waiting, for a window the caller shows.
    void Present(const report::PreviewRequest& request);

    int PageCount() const;
    int PageIndex() const { return page_; }  // 0-based
    void GoToPage(int index);
    int ZoomPercent() const { return zoom_; }
    void SetZoom(int percent);
    void ZoomToFit();
    // The next page from the current one (wrapping) whose texts contain
    // `text`, ignoring case; the preview moves there. -1 when none.
    int FindText(const QString& text);
    // The outline: one entry per page and per group header on it.
    QListWidget* Outline() const { return outline_; }
    QLabel* PageView() const { return pageView_; }
    // The toolbar's actions by name: "print", "export", "zoom-in",
    // "zoom-out", "zoom-100", "zoom-fit", "find", "outline", "page-setup",
    // "first", "prior", "next", "last".
    QAction* Action(const QString& name) const;

    // The toolbar's commands. ExportTo writes `path` in `format`, with the
    // report's own export of that format when it offers one; errors are
    // shown and answer false.
    void PrintReport();
    void ExportReport();
    bool ExportTo(const QString& path, report::ExportFilter::Format format);
    void PageSetup();

  private:
    void BuildToolBar();
    void BuildOutline();
    void Render();
    void UpdateCommands();
    bool Offers(report::PreviewCommand command) const;
    QAction* AddAction(const QString& name, const QString& text, const QIcon& icon);

    report::PreviewRequest request_;
    int page_ = 0;
    int zoom_ = 100;
    QPrinter* printer_;
    std::unique_ptr<QPrinter> ownPrinter_;
    QToolBar* toolBar_;
    QScrollArea* area_;
    QLabel* pageView_;
    QListWidget* outline_;
    QSpinBox* pageNumber_;
    QLabel* pageTotal_;
    QLineEdit* findText_;
    QLabel* status_;
};

}  // namespace shell::ui
