#include "shell/Program.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Services.h"
#include "shell/Batch.h"
#include "shell/Help.h"
#include "shell/Login.h"
#include "shell/ModuleHost.h"
#include "shell/StandardOutput.h"

#ifdef RRHH_HAVE_SHELL_UI
#include <QApplication>
#include <QMessageBox>

#include <QTimer>

#include "shell/Desktop.h"
#include "shell/Ending.h"
#include "shell/LoginDialog.h"
#include "shell/Probe.h"
#include "shell/QtNotices.h"
#include "shell/ui/PlainText.h"
#include "shell/ui/Translations.h"
#endif

namespace shell {

namespace {

std::string ModulePath(const Options& options) {
    return options.module.empty() ? DefaultModulePath() : options.module;
}

// One line, whatever the message held.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

#ifdef RRHH_HAVE_SHELL_UI
// Qt's own options are not ours: the application sees only the name. Qt
// keeps these for the application's life.
struct NameOnly {
    int argc = 1;
    char name[5] = "rrhh";
    char* argv[2] = {name, nullptr};
};
NameOnly& QtArguments() {
    static NameOnly arguments;
    return arguments;
}
#endif

}  // namespace

int RunCreateDatabase(const Options& options) {
    std::printf("%s\n", CreateDatabaseFromOptions(options).c_str());
    return 0;
}

int RunBatchReport(const Options& options) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#ifdef RRHH_HAVE_SHELL_UI
    // The report engine draws with Qt; Qt's own words in the messages (a
    // file that cannot be written) are Spanish, as in the window.
    QGuiApplication app(QtArguments().argc, QtArguments().argv);
    ui::InstallSpanishTranslations(app);
#endif
    const Login login = PrepareLogin(options);
    ModuleHost module(ModulePath(options));
    StandardOutput standardOutput;
    rtl::CsvStyle csvStyle = rtl::CsvStyle::Regional;
    if (!options.csvFormat.empty()) {
        rtl::ParseCsvStyle(options.csvFormat, csvStyle);
    }
    BatchOutputs outputs;
    outputs.pdf = standardOutput.Target(options.reportPdf, "pdf");
    outputs.csv = standardOutput.Target(options.reportCsv, "csv");
    outputs.xlsx = standardOutput.Target(options.reportXlsx, "xlsx");
    outputs.csvStyle = csvStyle;
    outputs.print = options.print;
    report::PrintOptions& printing = outputs.printing;
    printing.printerName = rtl::FromUtf8(options.printer);
    printing.outputFile = rtl::FromUtf8(standardOutput.Target(options.printTo, "pdf"));
    if (!options.pages.empty()) {
        ParsePageRange(options.pages, printing.fromPage, printing.toPage);
    }
    printing.copies = options.copies.empty() ? 1 : std::stoi(options.copies);
    if (options.landscape) {
        printing.orientation = report::Orientation::Landscape;
    }
    printing.showProgress = false;
    vcl::TCustomForm& form = module.LoadForm(login);
    if (!options.importSplits.empty()) {
        // The summary goes to standard error when the list takes the output.
        const int status =
            RunImportBatch(form, options.importSplits, options.dryRun,
                           standardOutput.Target(options.importReport, "csv"), csvStyle,
                           options.importReport == kStandardOutputName ? stderr : stdout);
        module.Unload();
        standardOutput.Send();
        return status;
    }
    if (ReportBatch(options)) {
        RunReportBatch(form, outputs);
    }
    if (!options.checkReportPdf.empty() || !options.checkReportCsv.empty()) {
        BatchOutputs check;
        check.pdf = standardOutput.Target(options.checkReportPdf, "pdf");
        check.csv = standardOutput.Target(options.checkReportCsv, "csv");
        check.csvStyle = csvStyle;
        RunCommandBatch(form, u"spbRevisar", check);
    }
    if (CostReportBatch(options)) {
        BatchOutputs cost;
        cost.pdf = standardOutput.Target(options.costReportPdf, "pdf");
        cost.csv = standardOutput.Target(options.costReportCsv, "csv");
        cost.xlsx = standardOutput.Target(options.costReportXlsx, "xlsx");
        cost.csvStyle = csvStyle;
        RunCommandBatch(form, u"spbCosto", cost);
    }
    if (!options.historyCsv.empty()) {
        WriteHistoryCsv(form, standardOutput.Target(options.historyCsv, "csv"), csvStyle);
    }
    module.Unload();
    standardOutput.Send();
    return 0;
}

int RunInteractive(const Options& options) {
#ifdef RRHH_HAVE_SHELL_UI
    // Without a display Qt would abort: the window is drawn off screen
    // instead, so the program still starts on a headless machine.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::fprintf(stderr,
                     "rrhh: no hay pantalla (DISPLAY): la ventana se dibuja fuera de pantalla; "
                     "use xvfb-run para verla; Ctrl+C termina\n");
    }
    QApplication app(QtArguments().argc, QtArguments().argv);
    QApplication::setApplicationName(QStringLiteral("rrhh"));
    ui::InstallSpanishTranslations(app);

    Probe probe(options.testAction);
    std::optional<ModuleHost> module;
    vcl::TCustomForm* form = nullptr;
    // From here on a terminating signal or a lost display ends the program
    // through the same way out as a close (it goes before what it uses).
    Ending ending;
    ending.OnDisplayLost([&module, &probe] {
        if (module) {
            module->Unload();
            // From inside one of the module's events the unload waits for
            // that event's end, which does not come: the process ends with
            // the connection open, as a killed one does.
            if (!vcl::InputRunning()) {
                probe.Tell("módulo descargado");
            }
        }
    });
    try {
        const Login login = PrepareLogin(options, AskPassword);
        if (ending.Requested()) {
            return ending.Status();
        }
        module.emplace(ModulePath(options));
        form = &module->LoadForm(login);
    } catch (const std::exception& e) {
        if (ending.Requested()) {
            return ending.Status();  // the login dialog was left on the way out
        }
        // A clerk who started the program from a menu sees no terminal.
        const std::string message = OneLine(rtl::ToUtf8(vcl::ExceptionMessage(e)));
        if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
            ui::ShowPlainMessage(nullptr, QMessageBox::Critical, QStringLiteral("rrhh"),
                                 QString::fromStdString(message));
        }
        if (ending.Requested()) {  // told to end while the message was shown
            std::fprintf(stderr, "rrhh: %s\n", message.c_str());
            return ending.Status();
        }
        throw;
    }
    int rc = 0;
    if (!ending.Requested()) {
        Desktop desktop(*form, *module);
        // A request handled before the main loop started still ends it.
        QTimer::singleShot(0, &app, [&ending] { ending.Enforce(); });
        if (options.screenshot.empty() && options.previewScreenshot.empty()) {
            rc = desktop.Run([&] { probe.Act(desktop.Form()); });
        } else {
            rc = desktop.RunScreenshots(options.screenshot, options.previewScreenshot);
        }
    }
    module->Unload();
    probe.Tell("módulo descargado");
    return ending.Requested() ? ending.Status() : rc;
#else
    (void)options;
    throw std::runtime_error("este programa se construyó sin ventana; use --report-pdf");
#endif
}

int Main(int argc, char** argv) {
    // The process locale follows the environment in every mode, as Qt sets
    // it for the window; numbers never go through it (the runtime reads
    // only the regional separators from LC_NUMERIC).
    std::setlocale(LC_ALL, "");
#ifdef RRHH_HAVE_SHELL_UI
    QuietQtNotices();
#endif
    Options options;
    if (auto error = ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "rrhh: %s\n%s", error->c_str(), ShortUsage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    }
    try {
        if (!options.createDb.empty()) {
            return RunCreateDatabase(options);
        }
        if (Batch(options)) {
            return RunBatchReport(options);
        }
        return RunInteractive(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rrhh: %s\n", OneLine(rtl::ToUtf8(vcl::ExceptionMessage(e))).c_str());
        return 1;
    }
}

}  // namespace shell
