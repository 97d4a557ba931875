// The Qt preview over two prepared pages: rendering, navigation, zoom,
// find, outline and export; and the preview the installed services open.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "TestSupport.h"
#include "reportengine/Preview.h"
#include "shell/ui/QtServices.h"
#include "shell/ui/ReportPreviewWindow.h"
#include "vcl/Services.h"

namespace {

using shell::ui::ReportPreviewWindow;

// Two A4 pages: a title, a group header and a detail line on each.
std::shared_ptr<const report::PreparedReport> TwoPages() {
    auto prepared = std::make_shared<report::PreparedReport>();
    prepared->title = u"Unidades por empleado";
    // Ids are handed on from step to step: the style needs the font's id and each text needs the
    // style's, so this order must stay.
    const uint16_t font = prepared->InternFont({u"Arial", 10, report::kRegular});
    report::TextStyle style;
    style.font = font;
    const uint16_t styleId = prepared->InternStyle(style);
    // Both arrays are indexed by page: page 0 gets Ventas and E1, page 1 gets Compras and E2. The
    // searches and the outline checks below rely on it.
    const char16_t* groups[] = {u"Unidad: 10 Ventas", u"Unidad: 20 Compras"};
    const char16_t* details[] = {u"E1 Primera persona", u"E2 Segunda persona"};
    for (int p = 0; p < 2; ++p) {
        report::Page page;
        page.widthMm = 210;
        page.heightMm = 297;
        // Each call is followed by its band, whose second value matches the index of the text just
        // added (0, 1, 2) and whose fourth matches its y. Change them together.
        auto add = [&](float y, const char16_t* text) {
            page.texts.push_back(page.AddText(10, y, 150, 6, text, styleId));
        };
        add(10, u"Unidades por empleado");
        page.bands.push_back({report::BandKind::PageHeader, 0, 1, 10, 8});
        add(20, groups[p]);
        page.bands.push_back({report::BandKind::GroupHeader, 1, 1, 20, 6});
        add(26, details[p]);
        page.bands.push_back({report::BandKind::MasterData, 2, 1, 26, 6});
        // Drawn at y 18, where the page header band ends (10 + 8).
        page.lines.push_back({10, 18, 200, 18, 0.5f, report::kBlack});
        prepared->AddPage(std::move(page));
    }
    return prepared;
}

// Builds a new report on each call, so no test sees another's pages.
report::PreviewRequest Request() {
    report::PreviewRequest request;
    request.report = TwoPages();
    return request;
}

// The expected pixmap width of an A4 page: 210 mm / 25.4 * 96 is 793.7, so 794 pixels at 100 % on
// a 96 dpi screen and 992 at 125 %. Other screens scale it by their dpi.
int PageWidthAt(int zoomPercent) {
    const double scale = QApplication::primaryScreen()->logicalDotsPerInch() / 96.0;
    return static_cast<int>(std::lround(210 / 25.4 * 96 * scale * zoomPercent / 100.0));
}

TEST(ReportPreviewWindowTest, RendersThePagesAndMovesBetweenThem) {
    ReportPreviewWindow window;
    window.Present(Request());
    window.show();
    EXPECT_EQ(window.PageCount(), 2);
    EXPECT_EQ(window.PageIndex(), 0);
    // Kept as a copy, to compare with the second page once the view shows that one.
    const QPixmap first = window.PageView()->pixmap();
    ASSERT_FALSE(first.isNull());
    EXPECT_NEAR(first.width(), PageWidthAt(100), 2);
    EXPECT_FALSE(window.Action("prior")->isEnabled());

    window.Action("next")->trigger();
    EXPECT_EQ(window.PageIndex(), 1);
    EXPECT_NE(window.PageView()->pixmap().toImage(), first.toImage()) << "the second page drawn";
    EXPECT_FALSE(window.Action("next")->isEnabled());
    // The action is disabled on the last page, so triggering it again must leave the index at 1.
    window.Action("next")->trigger();
    EXPECT_EQ(window.PageIndex(), 1);
    window.Action("first")->trigger();
    EXPECT_EQ(window.PageIndex(), 0);
    window.Action("last")->trigger();
    EXPECT_EQ(window.PageIndex(), 1);

    window.Action("zoom-in")->trigger();
    EXPECT_EQ(window.ZoomPercent(), 125);
    EXPECT_NEAR(window.PageView()->pixmap().width(), PageWidthAt(125), 2);
    // Two steps down from 125: first back to 100, then to 75.
    window.Action("zoom-out")->trigger();
    window.Action("zoom-out")->trigger();
    EXPECT_EQ(window.ZoomPercent(), 75);
    window.Action("zoom-100")->trigger();
    EXPECT_EQ(window.ZoomPercent(), 100);

    // Find goes to the next page holding the text; outline lists pages and groups.
    EXPECT_EQ(window.FindText("primera PERSONA"), 0);
    EXPECT_EQ(window.PageIndex(), 0);
    EXPECT_EQ(window.FindText("Compras"), 1);
    // A failed search returns -1 and leaves the page where the last match put it.
    EXPECT_EQ(window.FindText("no está"), -1);
    EXPECT_EQ(window.PageIndex(), 1);
    QListWidget* outline = window.Outline();
    // Two entries for each page, the page itself and its group: 2 * 2 = 4.
    ASSERT_EQ(outline->count(), 4);
    EXPECT_EQ(outline->item(0)->text(), "Página 1");
    EXPECT_EQ(outline->item(1)->text().trimmed(), "Unidad: 10 Ventas");
    // Sends the list's signal directly, without a mouse. The window is on page 1, so arriving at
    // page 0 proves the jump.
    emit outline->itemClicked(outline->item(1));
    EXPECT_EQ(window.PageIndex(), 0);
}

TEST(ReportPreviewWindowTest, ExportsAndOffersOnlyTheRequestedCommands) {
    QTemporaryDir dir;
    ReportPreviewWindow window;
    report::PreviewRequest request = Request();
    request.settings.commands = report::PreviewCommand::Print | report::PreviewCommand::Export;
    window.Present(request);
    // An action's visibility is its own property, so the window need not be shown for these
    // checks.
    EXPECT_TRUE(window.Action("print")->isVisible());
    EXPECT_FALSE(window.Action("find")->isVisible());
    EXPECT_FALSE(window.Action("next")->isVisible());

    const QString pdf = dir.filePath("unidades.pdf");
    ASSERT_TRUE(window.ExportTo(pdf, report::ExportFilter::Format::Pdf));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
    const QString text = dir.filePath("unidades.txt");
    ASSERT_TRUE(window.ExportTo(text, report::ExportFilter::Format::Text));
    QFile textFile(text);
    ASSERT_TRUE(textFile.open(QIODevice::ReadOnly));
    // This text is on the second page, so the export must have gone past the first one.
    EXPECT_TRUE(QString::fromUtf8(textFile.readAll()).contains("Segunda persona"));
}

TEST(ReportPreviewWindowTest, PrintsToThePrinterChosenInThePrintDialog) {
    QTemporaryDir dir;
    QPrinter printer;
    const QString path = dir.filePath("impreso.pdf");
    // With an output file set, QPrinter writes a PDF there and no real printer is needed.
    printer.setOutputFileName(path);
    printer.setPageOrientation(QPageLayout::Landscape);
    // The window gets only a pointer. The printer is declared first and so outlives it.
    ReportPreviewWindow window(nullptr, &printer);
    window.Present(Request());
    bool asked = false;
    shell_ui_test::OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QPrintDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        asked = true;
        dialog->accept();
    });
    window.Action("print")->trigger();
    // Without this, printing straight away with no dialog would also pass.
    EXPECT_TRUE(asked);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "nothing printed";
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
}

TEST(ReportPreviewWindowTest, ReportsShowInTheInstalledPreview) {
    shell::ui::InstallQtServices(nullptr);
    // No report has -1 pages, so the check below also fails if the preview never opens.
    int pages = -1;
    shell_ui_test::OnNextModal([&](QWidget* modal) {
        auto* preview = dynamic_cast<ReportPreviewWindow*>(modal);
        ASSERT_NE(preview, nullptr);
        // Read while the preview is still open, since the window belongs to the service and may be
        // gone once Show() returns.
        pages = preview->PageCount();
        preview->Action("next")->trigger();
        // Ends the preview's modal loop, which lets Show() return to the test.
        preview->reject();
    });
    report::CurrentPreviewWindow().Show(Request());
    EXPECT_EQ(pages, 2);
    // These tests have no fixture to clean up after them, so the shared services are put back by
    // hand.
    shell::ui::UninstallQtServices();
    vcl::Services().Reset();
}

}  // namespace
