// The Qt host services: the error display as a message box, the printer
// and its orientation, and going back to the headless services.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "platform/reportengine/Preview.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Services.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/ui/FormPresenter.h"
#include "shell/ui/QtServices.h"
#include "shell/ui/Translations.h"
#include "tests/shell/ui/TestSupport.h"

namespace {

using shell_ui_test::OnNextModal;

// Puts each test between installing the Qt services and taking them out again, since the services
// are shared by the whole process and would otherwise carry over into the next test. A test that
// expects a box calls CaptureNextMessageBox() first and then does what opens it. By the time that
// call returns, the box has been read and closed, so the fields can be checked on the next line.
class QtServicesTest : public ::testing::Test {
  protected:
    void SetUp() override { shell::ui::InstallQtServices(nullptr); }
    // UninstallGoesBackToTheHeadlessServices has already uninstalled when this runs, so a second
    // uninstall in a row must stay harmless.
    void TearDown() override {
        shell::ui::UninstallQtServices();
        vcl::Services().Reset();
    }

    // The title and text of the next message box, which it then closes.
    void CaptureNextMessageBox() {
        // The lambda runs from a timer after this method has returned, so it writes to the
        // fixture's fields and not to locals.
        OnNextModal([this](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->close();
        });
    }

    // What the last captured box showed. If no box opens, the values of the capture before stay
    // here.
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

TEST_F(QtServicesTest, ErrorsShowInAMessageBox) {
    CaptureNextMessageBox();
    vcl::Services().ErrorDisplay().ShowError(u"No se encontró la unidad «10»");
    EXPECT_EQ(title, "VEdAzudu");
    EXPECT_EQ(text, "No se encontró la unidad «10»");
    EXPECT_EQ(icon, QMessageBox::Critical);

    // An error escaping a handler of a click on a presented button.
    vcl::TForm form{nullptr};
    auto* button = new vcl::TButton(&form);
    button->SetParent(&form);
    button->SetBounds(8, 8, 75, 25);
    // Qt does not support exceptions passing through its event delivery, so this one has to be
    // caught between the handler and the click, and shown from there.
    button->OnClick = [](vcl::TComponent*) { throw rtl::Exception(u"Porcentaje inválido"); };
    shell::ui::FormPresenter presenter(form);
    presenter.Root()->show();
    // One capture answers one window and its timer then goes away, so the second box needs its
    // own.
    CaptureNextMessageBox();
    QTest::mouseClick(qobject_cast<QPushButton*>(presenter.WidgetFor(button)), Qt::LeftButton);
    // This text differs from the first error's, so a box that never opened would leave the old
    // text and fail here.
    EXPECT_EQ(text, "Porcentaje inválido");
    // The headless display keeps a list of its messages. An empty list shows that neither error
    // went there.
    EXPECT_TRUE(vcl::Services().DefaultErrorDisplay().Messages().empty());
}

// A database trigger's message (a hostile SQLite file, a server reached
// without verify-full) shows its tags as they are: no heading, no link.
TEST_F(QtServicesTest, ErrorsFromOutsideShowAsPlainTextWithoutLinks) {
    const QString hostile = QStringLiteral(
        "<h2 style=\"color:red\">Sesión vencida</h2><b>x</b><a href=\"http://e.example/\">y</a>");
    // Starts at a value other than the expected one, so the check below fails if the lambda never
    // runs.
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        format = box->textFormat();
        // The box draws its text in a child label. Checking that label too covers what is really
        // drawn, beyond the box's own setting.
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text() == hostile) {
                shown = label->text();
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
            }
        }
        box->close();
    });
    vcl::Services().ErrorDisplay().ShowError(hostile.toStdU16String());
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, hostile) << "the tags are the text";
}

TEST_F(QtServicesTest, PrinterServiceIsTheQtPrinter) {
    QPrinter* printer = shell::ui::InstalledPrinter();
    ASSERT_NE(printer, nullptr);
    vcl::IPrinter& service = vcl::Printer();
    // Orientation is set through the service and read from the printer, then the other way round,
    // so a copy kept on either side would show.
    service.SetOrientation(vcl::TPrinterOrientation::poLandscape);
    EXPECT_EQ(printer->pageLayout().orientation(), QPageLayout::Landscape);
    printer->setPageOrientation(QPageLayout::Portrait);
    EXPECT_EQ(service.Orientation(), vcl::TPrinterOrientation::poPortrait);
    printer->setPageSize(QPageSize(QPageSize::A4));
    service.SetOrientation(vcl::TPrinterOrientation::poLandscape);
    // The page is landscape at this point, so a width taken from the turned page would be 297 and
    // not 210.
    EXPECT_NEAR(service.PaperWidthMm(), 210, 0.5) << "paper is measured upright";
    EXPECT_NEAR(service.PaperHeightMm(), 297, 0.5);
    EXPECT_FALSE(service.PrinterName().empty());
}

TEST_F(QtServicesTest, UninstallGoesBackToTheHeadlessServices) {
    shell::ui::UninstallQtServices();
    // No answer is prepared for a modal window here, so a box opened by mistake would wait with
    // nobody to close it.
    vcl::Services().ErrorDisplay().ShowError(u"sin ventana");
    ASSERT_EQ(vcl::Services().DefaultErrorDisplay().Messages().size(), 1u);
    // Addresses are compared, because the very same default object must be back and not one that
    // merely behaves like it.
    EXPECT_EQ(&vcl::Printer(), &vcl::Services().DefaultPrinter());
    EXPECT_EQ(shell::ui::InstalledPrinter(), nullptr);
    EXPECT_EQ(&vcl::Services().ReportPreview(), &vcl::Services().DefaultReportPreview());
}

}  // namespace

namespace {

// Qt's own buttons speak the program's language, whatever the locale.
TEST(QtTranslations, StandardButtonsAreInSpanish) {
    ASSERT_TRUE(shell::ui::InstallSpanishTranslations(*QCoreApplication::instance()))
        << "Qt's Spanish translations (qt6-translations-l10n) are not installed";
    // The box makes its buttons, with their texts, in the constructor, so the translations must be
    // installed before it. It need not be shown.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("t"), QStringLiteral("x"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Save);
    // The ampersand only marks the shortcut letter, and its place may vary, so it is removed:
    // "&Cancelar" compares as "Cancelar".
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')).toStdString(),
              "Cancelar");
    EXPECT_EQ(box.button(QMessageBox::Save)->text().remove(QLatin1Char('&')).toStdString(),
              "Guardar");
}

}  // namespace

namespace {

// The save dialog: a name typed without the filter's extension gets it.
TEST_F(QtServicesTest, TheSaveDialogAddsTheFiltersExtension) {
    QTemporaryDir dir;
    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Exportar la lista a hoja de cálculo");
        dialog->selectFile(dir.filePath("lista"));
        // QFileDialog's own accept() is protected, while QDialog's is public. The call is virtual,
        // so it still runs the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();  // as its Save button does
    });
    // Goes in as the suggested name and comes back as the chosen path. Only the dialog's answer
    // can hold the temporary directory, so an unchanged value fails below.
    rtl::String path = u"lista.xlsx";
    ASSERT_TRUE(vcl::Services().SaveDialog().Execute(u"Exportar la lista a hoja de cálculo",
                                                     u"Libro de Excel (*.xlsx)", path));
    EXPECT_EQ(QString::fromStdString(rtl::ToUtf8(path)), dir.filePath("lista.xlsx"));
}

}  // namespace
