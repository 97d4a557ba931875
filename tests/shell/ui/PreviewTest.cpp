// The Qt preview over prepared pages: rendering, navigation and its keys,
// zoom, find with its mark, outline, print, load and save, export, page
// set-up, the page editor; and the preview the installed services open.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <cmath>
#include <map>
#include <memory>

#include "platform/reportengine/Preview.h"
#include "platform/vcl/Services.h"
#include "shell/ui/QtServices.h"
#include "shell/ui/ReportPreviewWindow.h"
#include "tests/shell/ui/TestSupport.h"
#include "tests/support/Regional.h"
#include "tests/support/Tools.h"

namespace {

using shell::ui::ReportPreviewWindow;

// Two Letter pages: a title, a group header and a detail line on each.
std::shared_ptr<report::PreparedReport> TwoPages() {
    // The font is interned first because the style holds its id, and every text in turn holds the
    // style's id. Each page gets its texts in the same order, title 0, group header 1, detail 2,
    // and the tests below address them by those positions.
    auto prepared = std::make_shared<report::PreparedReport>();
    prepared->title = u"Unidades por empleado";
    const uint16_t font = prepared->InternFont({u"Arial", 10, report::kRegular});
    report::TextStyle style;
    style.font = font;
    const uint16_t styleId = prepared->InternStyle(style);
    const char16_t* groups[] = {u"Unidad: 10 Ventas", u"Unidad: 20 Compras"};
    const char16_t* details[] = {u"E1 Primera persona", u"E2 Segunda persona"};
    for (int p = 0; p < 2; ++p) {
        report::Page page;
        page.widthMm = 215.9f;
        page.heightMm = 279.4f;
        auto add = [&](float y, const char16_t* text) {
            page.texts.push_back(page.AddText(10, y, 150, 6, text, styleId));
        };
        add(10, u"Unidades por empleado");
        // The numbers 0, 1 and 2 after the band kinds are the positions of the matching texts in
        // page.texts, so a text added in between would shift those that follow.
        page.bands.push_back({report::BandKind::PageHeader, 0, 1, 10, 8});
        add(20, groups[p]);
        page.bands.push_back({report::BandKind::GroupHeader, 1, 1, 20, 6});
        add(26, details[p]);
        page.bands.push_back({report::BandKind::MasterData, 2, 1, 26, 6});
        page.lines.push_back({10, 18, 200, 18, 0.5f, report::kBlack});
        // One data row per page, its cells in the order of dataColumns; the CSV test expects
        // exactly these two rows under the column names.
        page.AddCell(groups[p]);
        page.AddCell(details[p]);
        prepared->AddPage(std::move(page));
    }
    prepared->dataColumns = {u"Unidad", u"Empleado"};
    return prepared;
}

// Builds a new report on each call, so a test that edits its pages does not change what another
// one sees.
report::PreviewRequest Request() {
    report::PreviewRequest request;
    request.report = TwoPages();
    return request;
}

// The expected width in pixels of a Letter page: 215.9 mm is 8.5 inches, which gives 816 pixels at
// 100 % on a screen of 96 dots per inch and 1020 at 125 %. Callers allow 2 pixels for rounding.
int PageWidthAt(int zoomPercent) {
    const double scale = QApplication::primaryScreen()->logicalDotsPerInch() / 96.0;
    return static_cast<int>(std::lround(215.9 / 25.4 * 96 * scale * zoomPercent / 100.0));
}

// A file that cannot be opened gives an empty text, so a check on its contents fails instead of
// reading nothing unnoticed.
QString FileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(ReportPreviewWindowTest, RendersThePagesAndMovesBetweenThemByButtonsAndKeys) {
    ReportPreviewWindow window;
    window.Present(Request());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.PageCount(), 2);
    EXPECT_EQ(window.PageIndex(), 0);
    // A copy, kept to compare with the second page after the view has been redrawn.
    const QPixmap first = window.PageView()->pixmap();
    ASSERT_FALSE(first.isNull());
    EXPECT_NEAR(first.width(), PageWidthAt(100), 2);
    EXPECT_FALSE(window.Action("prior")->isEnabled());

    window.Action("next")->trigger();
    EXPECT_EQ(window.PageIndex(), 1);
    EXPECT_NE(window.PageView()->pixmap().toImage(), first.toImage()) << "the second page drawn";
    EXPECT_FALSE(window.Action("next")->isEnabled());
    window.Action("first")->trigger();
    EXPECT_EQ(window.PageIndex(), 0);
    window.Action("last")->trigger();
    EXPECT_EQ(window.PageIndex(), 1);

    // The keys a reader expects.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int page;
        int zoom;
    } keys[] = {
        {Qt::Key_PageUp, Qt::NoModifier, 0, 100}, {Qt::Key_PageDown, Qt::NoModifier, 1, 100},
        {Qt::Key_Home, Qt::NoModifier, 0, 100},   {Qt::Key_End, Qt::NoModifier, 1, 100},
        {Qt::Key_Plus, Qt::NoModifier, 1, 125},   {Qt::Key_Minus, Qt::NoModifier, 1, 100},
        {Qt::Key_Minus, Qt::NoModifier, 1, 75},   {Qt::Key_0, Qt::ControlModifier, 1, 100}};
    // The rows are one walk, not separate cases: each expects the page and zoom left by the rows
    // before it. It starts on the last page at 100 %, so Page Up must reach 0, and the two Minus
    // keys after Plus go from 125 to 100 and then to 75.
    for (const auto& k : keys) {
        QTest::keyClick(&window, static_cast<Qt::Key>(k.key), k.modifiers);
        EXPECT_EQ(window.PageIndex(), k.page) << k.key;
        EXPECT_EQ(window.ZoomPercent(), k.zoom) << k.key;
    }
    // ZoomPercent alone could be right with a stale picture, so the drawn width is measured again
    // once Ctrl+0 has undone the 75 %.
    EXPECT_NEAR(window.PageView()->pixmap().width(), PageWidthAt(100), 2);
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(window.findChild<QLineEdit*>()->hasFocus()) << "Ctrl+F goes to the search";

    QListWidget* outline = window.Outline();
    // Two entries per page: the page itself, then its group header. Titles and detail lines get
    // none. The header entries are compared trimmed, so an indent does not matter.
    ASSERT_EQ(outline->count(), 4);
    EXPECT_EQ(outline->item(0)->text(), "Página 1");
    EXPECT_EQ(outline->item(1)->text().trimmed(), "Unidad: 10 Ventas");
    EXPECT_EQ(outline->item(3)->text().trimmed(), "Unidad: 20 Compras");
    // The signal is emitted directly, so the outline needs no mouse click. The keys above left the
    // window on the second page, so index 0 can only come from this entry.
    emit outline->itemClicked(outline->item(1));
    EXPECT_EQ(window.PageIndex(), 0);
}

// Every command by key and by Tab, each with a picture of its own, all of
// them on the tool bar at the opening size; Escape in the find box goes
// back to the page, and only a second one closes.
TEST(ReportPreviewWindowTest, EveryCommandHasAKeyAndAnIconOfItsOwnAndEscapeLeavesTheFindBox) {
    ReportPreviewWindow window;
    window.Present(Request());
    window.show();
    // The focus checks below need an active window; one that is merely exposed may not hold the
    // keyboard focus.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const char* commands[] = {"print",    "load",     "save", "export",  "zoom-out",    "zoom-in",
                              "zoom-100", "zoom-fit", "find", "outline", "page-setup",  "edit",
                              "first",    "prior",    "next", "last",    "quick-export"};
    std::map<qint64, std::string> icons;
    QToolBar* bar = window.findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    for (const char* name : commands) {
        SCOPED_TRACE(name);
        QAction* action = window.Action(name);
        ASSERT_NE(action, nullptr);
        EXPECT_FALSE(action->shortcut().isEmpty());
        ASSERT_FALSE(action->icon().isNull());
        // emplace keeps the entry already there when the key is taken, so `fresh` turns false and
        // `other` names the command that had the picture first.
        const auto [other, fresh] = icons.emplace(action->icon().cacheKey(), name);
        EXPECT_TRUE(fresh) << "the same picture as " << other->second;
        // Two checks are needed: an action missing from the bar has no widget at all, while one
        // pushed into the overflow has a widget that is hidden.
        QWidget* button = bar->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible()) << "not behind the tool bar's overflow";
        // The Tab bit is masked out because a policy such as Qt::StrongFocus carries the click bit
        // as well.
        EXPECT_EQ(button->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    }
    QTest::keyClick(&window, Qt::Key_F9);
    EXPECT_TRUE(window.Outline()->isVisible()) << "F9 shows the outline";

    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    QLineEdit* find = window.findChild<QLineEdit*>();
    ASSERT_TRUE(find->hasFocus());
    QTest::keyClicks(find, "Ventas");
    QTest::keyClick(find, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible()) << "Escape in the find box leaves the box only";
    EXPECT_FALSE(find->hasFocus());
    EXPECT_EQ(find->text(), "Ventas");
    // Sent to whichever widget took the focus over from the find box, as a real key press would
    // be.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

// A screen reader names every command and field, and reads the page shown
// (a picture) by its number and its text.
TEST(ReportPreviewWindowTest, ScreenReadersHearEveryCommandAndThePageShown) {
    ReportPreviewWindow window;
    window.Present(Request());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int named = 0;
    shell_ui_test::VisitAccessible(
        QAccessible::queryAccessibleInterface(&window), [&](QAccessibleInterface* iface) {
            // Only controls a user operates must have a name; containers and other roles pass
            // without one.
            switch (iface->role()) {
                case QAccessible::PushButton:
                case QAccessible::CheckBox:
                case QAccessible::EditableText:
                case QAccessible::SpinBox:
                case QAccessible::List:
                    EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty()) << iface->role();
                    ++named;
                    break;
                default:
                    break;
            }
        });
    // The lower bound keeps the test from passing on a walk that met no controls and so checked no
    // names.
    EXPECT_GE(named, 20);

    // The same interface is asked again after each change, so its name and description have to
    // follow the page shown and not stay as they were when it was first queried.
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(window.PageView());
    EXPECT_EQ(page->text(QAccessible::Name), "Página 1 de 2");
    EXPECT_TRUE(page->text(QAccessible::Description).contains("Unidad: 10 Ventas"));
    QTest::keyClick(&window, Qt::Key_PageDown);
    EXPECT_EQ(page->text(QAccessible::Name), "Página 2 de 2");
    EXPECT_TRUE(page->text(QAccessible::Description).contains("Unidad: 20 Compras"));

    // A request without a report: the view remains, and its name has to say that there are no
    // pages instead of repeating the last page number.
    window.Present({});
    EXPECT_EQ(page->text(QAccessible::Name), "El informe no tiene páginas");
}

TEST(ReportPreviewWindowTest, FindMarksTheMatchAndGoesOnOnTheSamePageThenTheNext) {
    ReportPreviewWindow window;
    window.Present(Request());
    // "unidad" is on each page twice: the title and the group header.
    const std::pair<int, uint32_t> expected[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 0}};
    // Each call with the same text goes on from the match before. Case is ignored, so UNIDAD
    // matches "Unidades por empleado" (item 0) and then the "Unidad: ..." header (item 1); the
    // fifth call finds nothing after the second page and wraps round to the first match.
    for (const auto& [page, item] : expected) {
        const report::TextMatch match = window.FindText("UNIDAD");
        ASSERT_TRUE(match.Found());
        EXPECT_EQ(match.page, page);
        EXPECT_EQ(match.item, item);
        EXPECT_EQ(window.PageIndex(), page);
    }
    // The mark: the match's box drawn in yellow under the text.
    const report::TextMatch& match = window.CurrentMatch();
    // The wrap ended on the title, so the match is the first six letters of "Unidades". Its box
    // starts at the text's own left edge, 10 mm, and must be far narrower than the 150 mm given to
    // the whole text.
    EXPECT_EQ(match.offset, 0u);
    EXPECT_EQ(match.length, 6u);
    EXPECT_NEAR(match.rect.left, 10, 0.01);
    EXPECT_GT(match.rect.width, 5);
    EXPECT_LT(match.rect.width, 30);
    const QImage page = window.PageView()->pixmap().toImage();
    // Pixels per millimetre of the drawn page, to turn the match's box into a point of the
    // picture.
    const double k = page.width() / 215.9;
    // The sample is taken one pixel inside the right edge and 0.3 mm below the top, in a corner
    // where the letters are unlikely to cover the mark. White paper would pass the red check but
    // not the blue one.
    const QColor inside =
        page.pixelColor(static_cast<int>((match.rect.left + match.rect.width) * k) - 1,
                        static_cast<int>((match.rect.top + 0.3) * k));
    EXPECT_GT(inside.red(), 200);
    EXPECT_LT(inside.blue(), 100) << "marked";
    EXPECT_FALSE(window.FindText("no está").Found());

    window.GoToPage(1);
    // "persona" is on both pages, so a search that began at the first page would return 0 here.
    EXPECT_EQ(window.FindText("persona").page, 1) << "a new search starts at the page shown";
}

TEST(ReportPreviewWindowTest, OffersTheTwelveCommandsOrOnlyTheRequestedOnes) {
    ReportPreviewWindow window;
    window.Present(Request());
    for (const char* name : {"print", "load", "save", "export", "zoom-in", "find", "outline",
                             "page-setup", "tools", "edit", "next", "quick-export"}) {
        ASSERT_NE(window.Action(name), nullptr) << name;
        EXPECT_TRUE(window.Action(name)->isVisible()) << name;
    }
    report::PreviewRequest request = Request();
    // The same window is presented again, so commands already visible from the first request have
    // to be hidden now, not just left out when the window is built.
    request.settings.commands = report::PreviewCommand::Print | report::PreviewCommand::Export;
    window.Present(request);
    EXPECT_TRUE(window.Action("print")->isVisible());
    EXPECT_FALSE(window.Action("find")->isVisible());
    EXPECT_FALSE(window.Action("next")->isVisible());
    EXPECT_FALSE(window.Action("edit")->isVisible());
    EXPECT_FALSE(window.Action("load")->isVisible());
}

TEST(ReportPreviewWindowTest, ExportsWithTheChosenTypesExtensionAndCsvIsTheData) {
    QTemporaryDir dir;
    ReportPreviewWindow window;
    window.Present(Request());
    // The extension is added only to a name that has none: "unidades" becomes "unidades.csv",
    // while "u.txt" is kept although the chosen type is CSV.
    EXPECT_EQ(ReportPreviewWindow::WithExtension(dir.filePath("unidades"), "csv"),
              dir.filePath("unidades.csv"));
    EXPECT_EQ(ReportPreviewWindow::WithExtension(dir.filePath("u.txt"), "csv"),
              dir.filePath("u.txt"));

    const QString pdf = dir.filePath("unidades.pdf");
    ASSERT_TRUE(window.ExportTo(pdf, report::ExportFilter::Format::Pdf));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
    const QString text = dir.filePath("unidades.txt");
    ASSERT_TRUE(window.ExportTo(text, report::ExportFilter::Format::Text));
    EXPECT_TRUE(FileText(text).contains("Segunda persona"));

    // The CSV in either form, as chosen among the export dialog's types:
    // for the spreadsheet of the regional setting, or for programs.
    const QByteArray plain(
        "\xEF\xBB\xBFUnidad,Empleado\r\nUnidad: 10 Ventas,E1 Primera "
        "persona\r\nUnidad: 20 Compras,E2 Segunda persona\r\n");
    QByteArray regional = plain;
    // Where the decimal sign is a comma, the spreadsheet form separates its fields with
    // semicolons. None of the sample values contains a comma, so the replacement touches
    // separators only.
    if (testing_support::CommaDecimal()) {
        regional.replace(',', ';');
    }
    for (const auto& [type, expected] :
         {std::pair{QStringLiteral("Datos CSV para la hoja de cálculo"), regional},
          std::pair{QStringLiteral("Datos CSV para programas"), plain}}) {
        SCOPED_TRACE(type.toStdString());
        const QString csv = dir.filePath("unidades.csv");
        // Both passes write to the same name; without this the second could read the file the
        // first one left.
        QFile::remove(csv);
        // The handler is set before the command is triggered because the dialog is modal:
        // trigger() does not return until something has closed it.
        shell_ui_test::OnNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            for (const QString& filter : dialog->nameFilters()) {
                // Matched by its beginning, as the file pattern follows the description in a name
                // filter.
                if (filter.startsWith(type)) {
                    dialog->selectNameFilter(filter);
                }
            }
            // Typed into the name, as a clerk would.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            // Typed without an extension, while the file is looked for as unidades.csv, so the
            // window must add the extension of the chosen type.
            name->setText(dir.filePath("unidades"));
            // QFileDialog declares accept() protected; through the base class it can be called.
            static_cast<QDialog*>(dialog)->accept();
        });
        window.Action("export")->trigger();
        QFile data(csv);
        // On failure the folder's contents are listed, which shows under what name the file was
        // written, if it was.
        ASSERT_TRUE(data.open(QIODevice::ReadOnly))
            << QDir(dir.path()).entryList().join(" ").toStdString();
        EXPECT_EQ(data.readAll(), expected);
    }
}

TEST(ReportPreviewWindowTest, SavesAndLoadsThePreparedReportPageForPage) {
    QTemporaryDir dir;
    ReportPreviewWindow window;
    window.Present(Request());
    const QString path = dir.filePath("unidades.rrhhrep");
    ASSERT_TRUE(window.SaveTo(path));

    ReportPreviewWindow other;
    // Starts with no pages, so the two counted after loading can only come from the file.
    other.Present({});
    EXPECT_EQ(other.PageCount(), 0);
    ASSERT_TRUE(other.LoadFrom(path));
    ASSERT_EQ(other.PageCount(), 2);
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(other.Report()->PageTexts(p), window.Report()->PageTexts(p));
    }
    // The outline and the title are not set by the test; both have to be rebuilt from the loaded
    // report.
    EXPECT_EQ(other.Outline()->count(), 4);
    EXPECT_EQ(other.windowTitle(), "Vista previa - Unidades por empleado");

    // It has the usual extension, so it has to be refused for its contents and not for its name.
    const QString notOne = dir.filePath("otro.rrhhrep");
    QFile bad(notOne);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("no soy un reporte");
    // Closing flushes the text to disk before LoadFrom reads it.
    bad.close();
    bool shown = false;
    shell_ui_test::OnNextModal([&](QWidget* modal) {
        shown = true;
        modal->close();
    });
    EXPECT_FALSE(other.LoadFrom(notOne));
    EXPECT_TRUE(shown) << "the error is shown";
    EXPECT_EQ(other.PageCount(), 2) << "the report shown stays";
}

// A file sent by someone else, with a page of 20 metres and a name that
// looks like HTML: refused with its name shown as it is, and the report
// shown before stays, drawn and usable.
TEST(ReportPreviewWindowTest, ACraftedFileIsRefusedAndThePreviewKeepsItsReport) {
    QTemporaryDir dir;
    auto crafted = std::make_shared<report::PreparedReport>();
    {
        auto two = TwoPages();
        report::Page page = *two->GetPage(0);
        page.heightMm = 20000;
        // The copied page's texts refer to a style by id and the style to a font. Both are
        // interned here too, so those ids have entries in this report and the page's height is the
        // one thing out of order.
        crafted->InternFont(two->Fonts()[0]);
        crafted->InternStyle(two->Styles()[0]);
        crafted->AddPage(std::move(page));
    }
    // No slash in a file's name: no closing tags.
    const QString path = dir.filePath("<h2>Vencido<h2><a href='#'>aqu\u00ed<a>.rrhhrep");
    crafted->Save(path.toStdU16String());

    ReportPreviewWindow window;
    window.Present(Request());
    window.show();
    QString text;
    // Starts as AutoText, under which a message box would treat a text with tags as rich text, so
    // PlainText below must come from the box itself.
    Qt::TextFormat format = Qt::AutoText;
    shell_ui_test::OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        format = box->textFormat();
        box->close();
    });
    EXPECT_FALSE(window.LoadFrom(path));
    EXPECT_EQ(format, Qt::PlainText);
    // The whole path has to appear with its angle brackets. Only the beginning is compared, so
    // more may follow it.
    EXPECT_TRUE(text.startsWith("'" + path + "' no es un reporte preparado válido"))
        << text.toStdString();
    EXPECT_EQ(window.PageCount(), 2);
    // Moving to the other page makes the window draw the old report again, which shows that it is
    // still usable and not merely counted.
    window.GoToPage(1);
    EXPECT_FALSE(window.PageView()->pixmap().isNull());
    EXPECT_EQ(window.Report()->PageTexts(1).at(2), u"E2 Segunda persona");
}

TEST(ReportPreviewWindowTest, TheEditorChangesTheTextsOfThePreparedPage) {
    ReportPreviewWindow window;
    window.Present(Request());
    // The editor works on the page shown, so the page is chosen before it opens.
    window.GoToPage(1);
    shell_ui_test::OnNextModal([&](QWidget* modal) {
        auto* table = modal->findChild<QTableWidget*>("texts");
        ASSERT_NE(table, nullptr);
        // One row per text of the page, in the order of page.texts: row 2 is the detail line that
        // PageTexts(1).at(2) returns below.
        ASSERT_EQ(table->rowCount(), 3);
        EXPECT_EQ(table->item(2, 0)->text(), "E2 Segunda persona");
        table->item(2, 0)->setText("E2 Persona corregida");
        qobject_cast<QDialog*>(modal)->accept();
    });
    window.EditPage();
    EXPECT_EQ(window.Report()->PageTexts(1).at(2), u"E2 Persona corregida");
    // The search has to see the new text as well, not one remembered from before the edit.
    EXPECT_EQ(window.FindText("corregida").page, 1);
}

TEST(ReportPreviewWindowTest, PageSetUpShowsTheReportsPaper) {
    // Paper and orientation both differ from the report's upright Letter page, so the test can
    // tell which of the two the dialog takes from the report and which from the printer.
    QPrinter printer;
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    ReportPreviewWindow window(nullptr, &printer);
    window.Present(Request());
    // Both start at values the checks below reject, so a dialog that never opened would fail the
    // test.
    QPageSize::PageSizeId shown = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    shell_ui_test::OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QPageSetupDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        shown = dialog->printer()->pageLayout().pageSize().id();
        orientation = dialog->printer()->pageLayout().orientation();
        dialog->reject();
    });
    window.PageSetup();
    EXPECT_EQ(shown, QPageSize::Letter);
    EXPECT_EQ(orientation, QPageLayout::Landscape) << "the printer's orientation stays";
}

TEST(ReportPreviewWindowTest, PrintsWhatThePrintDialogChose) {
    QTemporaryDir dir;
    QPrinter printer;
    const QString path = dir.filePath("impreso.pdf");
    // With an output file name QPrinter writes a PDF, so the test needs no real printer.
    printer.setOutputFileName(path);
    printer.setPageOrientation(QPageLayout::Landscape);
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
    EXPECT_TRUE(asked);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "nothing printed";
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
    file.close();
    // Without pdftotext the texts are not checked, only that a PDF was written.
    if (testing_support::HaveTool("pdftotext")) {
        const std::string text = testing_support::PdfText(path.toStdString());
        EXPECT_NE(text.find("Primera persona"), std::string::npos);
        EXPECT_NE(text.find("Segunda persona"), std::string::npos);
    }

    // The dialog's range, copies and order reach the printout.
    printer.setPrintRange(QPrinter::PageRange);
    // Qt counts printed pages from 1, so this is the page the preview has at index 1.
    printer.setFromTo(2, 2);
    printer.setCopyCount(3);
    shell_ui_test::OnNextModal([&](QWidget* modal) { qobject_cast<QDialog*>(modal)->accept(); });
    window.PrintReport();
    if (testing_support::HaveTool("pdftotext")) {
        const std::string text = testing_support::PdfText(path.toStdString());
        // The detail line stands once on the page, so each time it is found is one copy. The first
        // page lies outside the range and must leave no text.
        size_t copies = 0;
        for (size_t at = text.find("Segunda persona"); at != std::string::npos;
             at = text.find("Segunda persona", at + 1)) {
            ++copies;
        }
        EXPECT_EQ(copies, 3u);
        EXPECT_EQ(text.find("Primera persona"), std::string::npos);
    }
    EXPECT_EQ(printer.copyCount(), 3) << "the printer keeps the user's choice";
}

TEST(ReportPreviewWindowTest, ReportsShowInTheInstalledPreview) {
    shell::ui::InstallQtServices(nullptr);
    // -1 is no possible page count, so a preview that never opened is told apart from an empty
    // one.
    int pages = -1;
    shell_ui_test::OnNextModal([&](QWidget* modal) {
        auto* preview = dynamic_cast<ReportPreviewWindow*>(modal);
        ASSERT_NE(preview, nullptr);
        pages = preview->PageCount();
        preview->Action("next")->trigger();
        preview->reject();
    });
    // Show returns once the handler has rejected the window, so `pages` is set by the time it is
    // checked.
    report::CurrentPreviewWindow().Show(Request());
    EXPECT_EQ(pages, 2);
    // The services belong to the whole process; left installed, they would reach the tests that
    // run after this one.
    shell::ui::UninstallQtServices();
    vcl::Services().Reset();
}

}  // namespace
