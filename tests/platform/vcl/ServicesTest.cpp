// Host services: headless defaults, scripting the printer set-up dialog,
// replacing a service.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Services.h"

namespace {

using namespace vcl;

class ServicesFixture : public ::testing::Test {
  protected:
    void SetUp() override { Services().Reset(); }
    void TearDown() override { Services().Reset(); }
};

TEST_F(ServicesFixture, PrinterSetupDialogIsRecordedAndCanBeScripted) {
    TPrinterSetupDialog dialog(nullptr);
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(Printer().Orientation(), TPrinterOrientation::poPortrait);

    Services().DefaultPrinterSetupDialog().Script([](IPrinter& printer) {
        printer.SetOrientation(TPrinterOrientation::poLandscape);
        return true;
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(Printer().Orientation(), TPrinterOrientation::poLandscape);
    EXPECT_EQ(Services().DefaultPrinterSetupDialog().ExecuteCount(), 2);
    EXPECT_EQ(Printer().PaperWidthMm(), 210);
    EXPECT_EQ(Printer().PaperHeightMm(), 297);

    Services().Reset();
    EXPECT_EQ(Printer().Orientation(), TPrinterOrientation::poPortrait);
    EXPECT_EQ(Services().DefaultPrinterSetupDialog().ExecuteCount(), 0);
}

TEST_F(ServicesFixture, InstalledServicesReplaceTheDefaultsUntilCleared) {
    struct Counting : IErrorDisplay {
        void ShowError(const rtl::String&) override { ++shown; }
        int shown = 0;
    } counting;
    Services().SetErrorDisplay(&counting);
    ShowException(rtl::Exception(u"uno"));
    Services().SetErrorDisplay(nullptr);
    ShowException(std::runtime_error("dos"));
    EXPECT_EQ(counting.shown, 1);
    EXPECT_EQ(Services().DefaultErrorDisplay().Messages(), std::vector<rtl::String>{u"dos"});
}

TEST_F(ServicesFixture, PreviewAndProgressRecordWhatTheyWereGiven) {
    struct Prepared : PreviewDocument {
        int internal = 42;
    } doc;
    doc.title = u"Relación Unidades";
    doc.pageCount = 3;
    doc.commands = {u"print", u"pdf"};
    Services().ReportPreview().Show(doc);
    const auto& shown = Services().DefaultReportPreview().Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, u"Relación Unidades");
    EXPECT_EQ(shown[0].pageCount, 3);
    EXPECT_EQ(shown[0].commands.size(), 2u);

    IProgress& progress = Services().Progress();
    progress.Begin(u"Guardando", 3);
    progress.Step(1);
    progress.Step(2);
    EXPECT_EQ(Services().DefaultProgress().Position(), 3);
    EXPECT_TRUE(Services().DefaultProgress().Active());
    progress.End();
    EXPECT_FALSE(Services().DefaultProgress().Active());
    EXPECT_EQ(Services().DefaultProgress().Calls().size(), 4u);
}

}  // namespace
