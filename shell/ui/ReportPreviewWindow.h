// The report preview on the desktop: the prepared pages one at a time with
// the report's commands, in the order the report's layout lists them:
// print, load, save, export, zoom, find, outline, page set-up, tools, edit,
// page navigation and quick export.
#pragma once

#include <QDialog>
#include <memory>

#include "platform/reportengine/Preview.h"
#include "platform/rtl/Api.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QToolBar;
class QToolButton;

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
    const report::PreparedReport* Report() const { return request_.report.get(); }

    int PageCount() const;
    int PageIndex() const { return page_; }  // 0-based
    void GoToPage(int index);
    int ZoomPercent() const { return zoom_; }
    void SetZoom(int percent);
    void ZoomToFit();
    // The next occurrence of `text`, ignoring case, after the one shown
    // (on the same page, then on the following ones, round to the first);
    // the preview moves there and marks it. Not found: none.
    report::TextMatch FindText(const QString& text);
    const report::TextMatch& CurrentMatch() const { return match_; }
    // The outline: one entry per page and per group header on it.
    QListWidget* Outline() const { return outline_; }
    QLabel* PageView() const { return pageView_; }
    // The toolbar's actions by name: "print", "load", "save", "export",
    // "zoom-out", "zoom-in", "zoom-100", "zoom-fit", "find", "outline",
    // "page-setup", "tools", "copy-page", "copy-text", "full-screen",
    // "edit", "first", "prior", "next", "last", "quick-export".
    QAction* Action(const QString& name) const;

    // The commands. The *To forms take the file the dialog would ask for
    // and answer whether they wrote or read it; errors are shown.
    void PrintReport();
    void LoadReport();
    bool LoadFrom(const QString& path);
    void SaveReport();
    bool SaveTo(const QString& path);
    void ExportReport();
    // A CSV in the form chosen (the export dialog offers both).
    bool ExportTo(const QString& path, report::ExportFilter::Format format,
                  rtl::CsvStyle csvStyle = rtl::CsvStyle::Regional);
    void QuickExport();
    void PageSetup();
    void EditPage();
    // The file name with the format's extension when it has none.
    static QString WithExtension(const QString& path, const QString& extension);

    // Detail lines, when the report takes a chosen one (the split check):
    // a click marks the line under it, a double click, Enter or the
    // "choose" action chooses the marked one, and the report's answer may
    // close the preview.
    report::DetailLine DetailAt(const QPoint& pageViewPoint) const;
    void SelectDetail(const report::DetailLine& line);
    const report::DetailLine& SelectedDetail() const { return selected_; }
    bool ChooseDetail(const report::DetailLine& line);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildChoice();
    // What screen readers call the preview's parts (ReportPreviewAccessible):
    // its commands once, the page shown at every turn.
    void NameForReaders();
    void DescribePageForReaders();
    double Dpi() const;
    void BuildToolBar();
    void BuildShortcuts();
    void BuildOutline();
    void Render();
    void UpdateCommands();
    void ShowError(const std::exception& e);
    bool Offers(report::PreviewCommand command) const;
    QAction* AddAction(const QString& name, const QString& text, const QIcon& icon);
    void SetReport(std::shared_ptr<report::PreparedReport> report);

    report::PreviewRequest request_;
    int page_ = 0;
    int zoom_ = 100;
    report::TextMatch match_;
    report::DetailLine selected_;
    QPrinter* printer_;
    std::unique_ptr<QPrinter> ownPrinter_;
    QToolBar* toolBar_;
    QScrollArea* area_;
    QLabel* pageView_;
    QListWidget* outline_;
    QSpinBox* pageNumber_;
    QLabel* pageTotal_;
    QLineEdit* findText_;
    QToolButton* tools_;
    QLabel* status_;
};

}  // namespace shell::ui
