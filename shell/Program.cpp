#include "shell/Program.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "shell/Batch.h"
#include "shell/Login.h"
#include "shell/ModuleHost.h"
#include "vcl/Forms.h"
#include "vcl/Services.h"

#ifdef RRHH_HAVE_SHELL_UI
#include <QApplication>
#include <QMessageBox>

#include "shell/Desktop.h"
#include "shell/LoginDialog.h"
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

}  // namespace

int RunCreateDatabase(const Options& options) {
    std::printf("%s\n", CreateDatabaseFromOptions(options).c_str());
    return 0;
}

int RunBatchReport(const Options& options) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const Login login = PrepareLogin(options);
    ModuleHost module(ModulePath(options));
    BatchOutputs outputs;
    outputs.pdf = options.reportPdf;
    outputs.csv = options.reportCsv;
    outputs.print = options.print;
    report::PrintOptions& printing = outputs.printing;
    printing.printerName = rtl::FromUtf8(options.printer);
    printing.outputFile = rtl::FromUtf8(options.printTo);
    if (!options.pages.empty()) {
        ParsePageRange(options.pages, printing.fromPage, printing.toPage);
    }
    printing.copies = options.copies.empty() ? 1 : std::stoi(options.copies);
    if (options.landscape) {
        printing.orientation = report::Orientation::Landscape;
    }
    printing.showProgress = false;
    vcl::TCustomForm& form = module.LoadForm(login);
    RunReportBatch(form, outputs);
    module.Unload();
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
    // Qt's own options are not ours: the application sees only the name.
    static int argc = 1;
    static char name[] = "rrhh";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("rrhh"));
    ui::InstallSpanishTranslations(app);

    std::optional<ModuleHost> module;
    vcl::TCustomForm* form = nullptr;
    try {
        const Login login = PrepareLogin(options, AskPassword);
        module.emplace(ModulePath(options));
        form = &module->LoadForm(login);
    } catch (const std::exception& e) {
        // A clerk who started the program from a menu sees no terminal.
        if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
            QMessageBox::critical(
                nullptr, QStringLiteral("rrhh"),
                QString::fromStdString(OneLine(rtl::ToUtf8(vcl::ExceptionMessage(e)))));
        }
        throw;
    }
    int rc = 0;
    {
        Desktop desktop(*form, *module);
        rc = options.screenshot.empty() && options.previewScreenshot.empty()
                 ? desktop.Run()
                 : desktop.RunScreenshots(options.screenshot, options.previewScreenshot);
    }
    module->Unload();
    return rc;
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
    Options options;
    if (auto error = ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "rrhh: %s\n%s", error->c_str(), Usage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(Usage().c_str(), stdout);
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
