// The program's end in-process, where the test can act at an exact moment:
// an export that runs when the signal comes stops at its next page and
// leaves its target as it was; the error it shows returns at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <memory>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Input.h"
#include "server/DatabaseCreation.h"
#include "shell/Desktop.h"
#include "shell/Ending.h"
#include "shell/Login.h"
#include "shell/ModuleHost.h"
#include "shell/ui/ReportPreviewWindow.h"

namespace {

namespace fs = std::filesystem;

// A timer polls from inside the desktop's own event loops while the report button's handler is
// still running, so the export starts in the middle of a modal dialog, after the signal has been
// taken in. The inner block ends before the module is unloaded, so the desktop and the ending
// object, which were built while the form was loaded, are gone by then.
TEST(EndingInProcess, AnExportRunningWhenTheSignalComesStopsAndWritesNothing) {
    const fs::path folder =
        fs::temp_directory_path() / ("rrhh_ending_desktop_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string database = (folder / "nomina.db").string();
    server::CreateFreshSqliteDatabase(database, server::DemoSize::Small);
    shell::Options options;
    options.db = database;
    options.user = "ana";
    const shell::Login login = shell::PrepareLogin(options);
    shell::ModuleHost module(VEDAZUDU_MODULE_PATH);
    vcl::TCustomForm& form = module.LoadForm(login);

    const fs::path target = folder / "reporte.pdf";
    // Starts as true so that a callback that never reaches the export fails the test instead of
    // passing it.
    bool exported = true;
    bool previewShown = false;
    int status = 0;
    {
        shell::Ending ending;
        shell::Desktop desktop(form, module);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* preview =
                dynamic_cast<shell::ui::ReportPreviewWindow*>(QApplication::activeModalWidget());
            // The timer fires every 20 ms. Ticks before the preview is the active modal window do
            // nothing, and the flag keeps later ticks from raising a second signal.
            if (preview == nullptr || previewShown) {
                return;
            }
            previewShown = true;
            raise(SIGTERM);
            QCoreApplication::processEvents();  // the signal's event: all loops are left
            EXPECT_TRUE(ending.Requested());
            exported = preview->ExportTo(QString::fromStdString(target.string()),
                                         report::ExportFilter::Format::Pdf);
        });
        poll.start(20);
        status = desktop.Run(
            [&] { vcl::Click(dynamic_cast<vcl::TControl*>(form.FindComponent(u"spbReporte"))); });
    }
    module.Unload();
    EXPECT_TRUE(previewShown);
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_FALSE(exported);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        left.push_back(entry.path().filename().string());
    }
    // SQLite's companion files, such as nomina.db-wal, share the database's prefix and are dropped
    // too. Whatever remains was written by the export, under the target's name or a temporary one.
    std::erase_if(left, [](const std::string& name) { return name.starts_with("nomina.db"); });
    EXPECT_TRUE(left.empty()) << "a file was written: " << left.front();
    fs::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so the variable must be set
    // before that. A value already in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
