// Host services the component model asks for: the standard error display,
// the application's printer and its set-up dialog, the report preview and a
// progress indicator. Each is an interface with a headless implementation
// (the default, used by tests and batch runs); the desktop shell installs
// its own through the service locator.
#pragma once

#include <exception>
#include <functional>
#include <vector>

#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"

namespace vcl {

// ---- error display

class RRHH_API IErrorDisplay {
  public:
    virtual ~IErrorDisplay() = default;
    virtual void ShowError(const rtl::String& message) = 0;
};

class RRHH_API HeadlessErrorDisplay : public IErrorDisplay {
  public:
    void ShowError(const rtl::String& message) override { messages_.push_back(message); }
    const std::vector<rtl::String>& Messages() const { return messages_; }
    void Clear() { messages_.clear(); }

  private:
    std::vector<rtl::String> messages_;
};

// ---- printer

enum class TPrinterOrientation { poPortrait, poLandscape };

class RRHH_API IPrinter {
  public:
    virtual ~IPrinter() = default;
    virtual rtl::String PrinterName() const = 0;
    virtual TPrinterOrientation Orientation() const = 0;
    virtual void SetOrientation(TPrinterOrientation orientation) = 0;
    // Paper size in millimetres, as it lies in portrait orientation.
    virtual double PaperWidthMm() const = 0;
    virtual double PaperHeightMm() const = 0;
};

// An A4 printer called "Headless", portrait.
class RRHH_API HeadlessPrinter : public IPrinter {
  public:
    rtl::String PrinterName() const override { return name_; }
    TPrinterOrientation Orientation() const override { return orientation_; }
    void SetOrientation(TPrinterOrientation orientation) override { orientation_ = orientation; }
    double PaperWidthMm() const override { return widthMm_; }
    double PaperHeightMm() const override { return heightMm_; }
    void SetPaper(double widthMm, double heightMm);
    void Reset();

  private:
    rtl::String name_ = u"Headless";
    TPrinterOrientation orientation_ = TPrinterOrientation::poPortrait;
    double widthMm_ = 210;
    double heightMm_ = 297;
};

// The standard printer set-up dialog: changes the application's printer
// (Services().Printer()); true when the user confirmed.
class RRHH_API IPrinterSetupDialog {
  public:
    virtual ~IPrinterSetupDialog() = default;
    virtual bool Execute() = 0;
};

// Records its runs and answers false, unless a test scripted the answer:
// the script gets the application's printer and returns the dialog result.
class RRHH_API HeadlessPrinterSetupDialog : public IPrinterSetupDialog {
  public:
    bool Execute() override;
    int ExecuteCount() const { return executeCount_; }
    void Script(std::function<bool(IPrinter&)> answer) { answer_ = std::move(answer); }
    void Reset();

  private:
    int executeCount_ = 0;
    std::function<bool(IPrinter&)> answer_;
};

// ---- report preview

// Prepared pages as the preview receives them. The report engine derives
// from it to carry the pages themselves; a preview that knows that class
// may draw them.
struct RRHH_API PreviewDocument {
    virtual ~PreviewDocument() = default;
    rtl::String title;
    int pageCount = 0;
    // The commands the preview offers (e.g. print, export to PDF).
    std::vector<rtl::String> commands;
};

class RRHH_API IReportPreview {
  public:
    virtual ~IReportPreview() = default;
    // Shows the document; returns when the user closes the preview.
    virtual void Show(const PreviewDocument& document) = 0;
};

// Records a copy of the title, page count and commands of each document.
class RRHH_API HeadlessReportPreview : public IReportPreview {
  public:
    void Show(const PreviewDocument& document) override;
    const std::vector<PreviewDocument>& Shown() const { return shown_; }
    void Clear() { shown_.clear(); }

  private:
    std::vector<PreviewDocument> shown_;
};

// ---- progress

class RRHH_API IProgress {
  public:
    virtual ~IProgress() = default;
    virtual void Begin(const rtl::String& title, int total) = 0;
    virtual void Step(int count) = 0;
    virtual void End() = 0;
};

// Records the calls and keeps the position.
class RRHH_API HeadlessProgress : public IProgress {
  public:
    struct Call {
        enum Kind { Begin, Step, End } kind;
        rtl::String title;  // Begin
        int value;          // Begin: total; Step: count
    };
    void Begin(const rtl::String& title, int total) override;
    void Step(int count) override;
    void End() override;

    bool Active() const { return active_; }
    const rtl::String& Title() const { return title_; }
    int Total() const { return total_; }
    int Position() const { return position_; }
    const std::vector<Call>& Calls() const { return calls_; }
    void Reset();

  private:
    bool active_ = false;
    rtl::String title_;
    int total_ = 0;
    int position_ = 0;
    std::vector<Call> calls_;
};

// ---- clipboard

// The text on the clipboard, shared with other programs in the desktop.
class RRHH_API IClipboard {
  public:
    virtual ~IClipboard() = default;
    virtual rtl::String Text() const = 0;
    virtual void SetText(const rtl::String& text) = 0;
};

class RRHH_API HeadlessClipboard : public IClipboard {
  public:
    rtl::String Text() const override { return text_; }
    void SetText(const rtl::String& text) override { text_ = text; }

  private:
    rtl::String text_;
};

// ---- the save dialog

// Asks where a file goes: `path` comes in with the name suggested and comes
// back with the one chosen; false when the user cancelled.
class RRHH_API ISaveDialog {
  public:
    virtual ~ISaveDialog() = default;
    // `filter` names the kind of file and its pattern: "Libro de Excel
    // (*.xlsx)".
    virtual bool Execute(const rtl::String& title, const rtl::String& filter,
                         rtl::String& path) = 0;
};

// Asks which file to read: `path` comes back with the one chosen; false
// when the user cancelled. `filter` as for the save dialog.
class RRHH_API IOpenDialog {
  public:
    virtual ~IOpenDialog() = default;
    virtual bool Execute(const rtl::String& title, const rtl::String& filter,
                         rtl::String& path) = 0;
};

// Cancels, unless a test scripted the answer; records what it was asked.
template <class Dialog>
class HeadlessFileDialog : public Dialog {
  public:
    bool Execute(const rtl::String& title, const rtl::String& /*filter*/,
                 rtl::String& path) override {
        titles_.push_back(title);
        return answer_ ? answer_(path) : false;
    }
    void Script(std::function<bool(rtl::String& path)> answer) { answer_ = std::move(answer); }
    const std::vector<rtl::String>& Titles() const { return titles_; }
    void Reset() {
        answer_ = nullptr;
        titles_.clear();
    }

  private:
    std::function<bool(rtl::String& path)> answer_;
    std::vector<rtl::String> titles_;
};
using HeadlessSaveDialog = HeadlessFileDialog<ISaveDialog>;
using HeadlessOpenDialog = HeadlessFileDialog<IOpenDialog>;

// ---- questions

// A message with a choice of answers, such as what to do after a refusal:
// the index of the answer taken, -1 when the user closed it with none.
class RRHH_API IQuestion {
  public:
    virtual ~IQuestion() = default;
    virtual int Ask(const rtl::String& message, const std::vector<rtl::String>& answers) = 0;
};

// Shows the message on the error display in force, so that a run without a
// desktop still tells it, records it, and answers what a test scripted:
// -1 unless one did.
class RRHH_API HeadlessQuestion : public IQuestion {
  public:
    using Answer = std::function<int(const rtl::String&, const std::vector<rtl::String>&)>;
    int Ask(const rtl::String& message, const std::vector<rtl::String>& answers) override;
    void Script(Answer answer) { answer_ = std::move(answer); }
    const std::vector<rtl::String>& Asked() const { return asked_; }
    void Reset();

  private:
    Answer answer_;
    std::vector<rtl::String> asked_;
};

// ---- the locator

// The services in force. Setters take implementations the caller keeps
// alive; nullptr goes back to the headless default.
class RRHH_API TServices {
  public:
    IErrorDisplay& ErrorDisplay() const { return *errorDisplay_; }
    void SetErrorDisplay(IErrorDisplay* display);
    IPrinter& Printer() const { return *printer_; }
    void SetPrinter(IPrinter* printer);
    IPrinterSetupDialog& PrinterSetupDialog() const { return *printerSetupDialog_; }
    void SetPrinterSetupDialog(IPrinterSetupDialog* dialog);
    IReportPreview& ReportPreview() const { return *reportPreview_; }
    void SetReportPreview(IReportPreview* preview);
    IProgress& Progress() const { return *progress_; }
    void SetProgress(IProgress* progress);
    IClipboard& Clipboard() const { return *clipboard_; }
    void SetClipboard(IClipboard* clipboard);
    ISaveDialog& SaveDialog() const { return *saveDialog_; }
    void SetSaveDialog(ISaveDialog* dialog);
    IOpenDialog& OpenDialog() const { return *openDialog_; }
    void SetOpenDialog(IOpenDialog* dialog);
    IQuestion& Question() const { return *question_; }
    void SetQuestion(IQuestion* question);

    // The headless defaults, for tests to read and script.
    HeadlessErrorDisplay& DefaultErrorDisplay() { return headlessErrors_; }
    HeadlessPrinter& DefaultPrinter() { return headlessPrinter_; }
    HeadlessPrinterSetupDialog& DefaultPrinterSetupDialog() { return headlessSetup_; }
    HeadlessReportPreview& DefaultReportPreview() { return headlessPreview_; }
    HeadlessProgress& DefaultProgress() { return headlessProgress_; }
    HeadlessClipboard& DefaultClipboard() { return headlessClipboard_; }
    HeadlessSaveDialog& DefaultSaveDialog() { return headlessSave_; }
    HeadlessOpenDialog& DefaultOpenDialog() { return headlessOpen_; }
    HeadlessQuestion& DefaultQuestion() { return headlessQuestion_; }

    // Every service back to its headless default, records cleared.
    void Reset();

  private:
    HeadlessErrorDisplay headlessErrors_;
    HeadlessPrinter headlessPrinter_;
    HeadlessPrinterSetupDialog headlessSetup_;
    HeadlessReportPreview headlessPreview_;
    HeadlessProgress headlessProgress_;
    HeadlessClipboard headlessClipboard_;
    HeadlessSaveDialog headlessSave_;
    HeadlessOpenDialog headlessOpen_;
    HeadlessQuestion headlessQuestion_;
    IErrorDisplay* errorDisplay_ = &headlessErrors_;
    IPrinter* printer_ = &headlessPrinter_;
    IPrinterSetupDialog* printerSetupDialog_ = &headlessSetup_;
    IReportPreview* reportPreview_ = &headlessPreview_;
    IProgress* progress_ = &headlessProgress_;
    IClipboard* clipboard_ = &headlessClipboard_;
    ISaveDialog* saveDialog_ = &headlessSave_;
    IOpenDialog* openDialog_ = &headlessOpen_;
    IQuestion* question_ = &headlessQuestion_;
};

// The one set of services of the process, shared by host and module.
RRHH_API TServices& Services();

// The application's printer.
inline IPrinter& Printer() {
    return Services().Printer();
}

// The message of an error: an rtl::Exception's own text, else what().
RRHH_API rtl::String ExceptionMessage(const std::exception& e);
// Shows an error's message on the standard error display.
RRHH_API void ShowException(const std::exception& e);
// Asks the question service, the running action waiting for the answer.
RRHH_API int Ask(const rtl::String& message, const std::vector<rtl::String>& answers);

}  // namespace vcl
