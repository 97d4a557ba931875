// Choosing a detail line in the Qt preview: a click marks the line under
// it, a double click or Enter chooses it, the report's answer closes the
// preview, and a refusal is shown while the preview stays.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QTest>
#include <memory>

#include "platform/reportengine/Preview.h"
#include "platform/rtl/Exceptions.h"
#include "shell/ui/ReportPreviewWindow.h"
#include "tests/shell/ui/TestSupport.h"

namespace {

using shell::ui::ReportPreviewWindow;

// One Letter page: a header band and three detail lines of 6 mm from 30 mm.
std::shared_ptr<report::PreparedReport> ThreeLines() {
    auto prepared = std::make_shared<report::PreparedReport>();
    prepared->title = u"Revisión";
    report::TextStyle style;
    style.font = prepared->InternFont({u"Arial", 10, report::kRegular});
    const uint16_t styleId = prepared->InternStyle(style);
    report::Page page;
    page.widthMm = 215.9f;
    page.heightMm = 279.4f;
    page.texts.push_back(page.AddText(10, 10, 150, 6, u"Revisión", styleId));
    page.bands.push_back({report::BandKind::PageHeader, 0, 1, 10, 8});
    const char16_t* contracts[] = {u"C-1", u"C-2", u"C-3"};
    for (int i = 0; i < 3; ++i) {
        const float top = 30.0f + 6.0f * static_cast<float>(i);
        page.texts.push_back(page.AddText(10, top, 100, 6, contracts[i], styleId));
        page.bands.push_back(
            {report::BandKind::MasterData, static_cast<uint32_t>(i + 1), 1, top, 6});
        page.AddCell(u"1");
        page.AddCell(contracts[i]);
    }
    prepared->AddPage(std::move(page));
    prepared->dataColumns = {u"cod_empr", u"nro_cont"};
    return prepared;
}

// The point of the page view over a point of the page, in millimetres.
QPoint At(const ReportPreviewWindow& window, double xMm, double yMm) {
    const QLabel* view = window.PageView();
    const QSize picture = view->pixmap().deviceIndependentSize().toSize();
    const double k = picture.width() / 215.9;
    const QSize margin = (view->size() - picture) / 2;
    return {margin.width() + static_cast<int>(xMm * k),
            margin.height() + static_cast<int>(yMm * k)};
}

TEST(PreviewChoiceTest, ADoubleClickOrEnterChoosesTheLineAndTheAnswerClosesThePreview) {
    std::vector<std::string> chosen;
    bool take = false;
    report::PreviewRequest request;
    request.report = ThreeLines();
    request.onChooseDetail = [&](const report::DetailLine& line) {
        chosen.push_back(rtl::ToUtf8(line.Cell(u"NRO_CONT")));
        if (!take) {
            throw rtl::Exception(u"No está en la lista");
        }
        return true;
    };
    ReportPreviewWindow window;
    window.Present(request);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(window.Action("choose")->isVisible());
    EXPECT_FALSE(window.Action("choose")->isEnabled()) << "nothing marked yet";

    // A click on the header marks nothing; one on the second line marks it.
    QTest::mouseClick(window.PageView(), Qt::LeftButton, {}, At(window, 50, 12));
    EXPECT_FALSE(window.SelectedDetail().Found());
    QTest::mouseClick(window.PageView(), Qt::LeftButton, {}, At(window, 50, 39));
    ASSERT_TRUE(window.SelectedDetail().Found());
    EXPECT_EQ(window.SelectedDetail().row, 1);
    EXPECT_TRUE(window.Action("choose")->isEnabled());
    EXPECT_TRUE(chosen.empty()) << "a click only marks";

    // A refusal is shown and the preview stays.
    shell_ui_test::OnNextModal([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "No está en la lista");
        box->accept();
    });
    QTest::mouseDClick(window.PageView(), Qt::LeftButton, {}, At(window, 50, 45));
    EXPECT_EQ(chosen, std::vector<std::string>{"C-3"});
    EXPECT_TRUE(window.isVisible());

    // Without the mouse: Up and Down mark the lines, Enter chooses the
    // marked one; taken, the preview closes.
    take = true;
    auto* area = window.findChild<QScrollArea*>();
    QTest::keyClick(area, Qt::Key_Up);
    EXPECT_EQ(window.SelectedDetail().row, 1);
    QTest::keyClick(area, Qt::Key_Up);
    QTest::keyClick(area, Qt::Key_Up);
    EXPECT_EQ(window.SelectedDetail().row, 0) << "the first line stays marked";
    QTest::keyClick(area, Qt::Key_Return);
    EXPECT_EQ(chosen, (std::vector<std::string>{"C-3", "C-1"}));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

TEST(PreviewChoiceTest, AReportThatTakesNoChoiceOffersNone) {
    report::PreviewRequest request;
    request.report = ThreeLines();
    ReportPreviewWindow window;
    window.Present(request);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.Action("choose")->isVisible());
    QTest::mouseDClick(window.PageView(), Qt::LeftButton, {}, At(window, 50, 33));
    EXPECT_FALSE(window.SelectedDetail().Found());
    EXPECT_TRUE(window.isVisible());
}

}  // namespace
