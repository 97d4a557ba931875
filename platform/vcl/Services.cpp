/*
 * Supplies the headless services and the locator that decides which implementation is in force.
 * The locator owns one headless object per service and points at it until a host installs another.
 * Callers reach the current one through Services(), and the free functions for errors and
 * questions first tell the running user action that it is about to wait. Headless objects record
 * what they were asked and, where they can be scripted, answer from the script.
 */
#include "platform/vcl/Services.h"

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Input.h"

namespace vcl {

void HeadlessPrinter::SetPaper(double widthMm, double heightMm) {
    // Written as a negated comparison so that NaN is refused as well as zero and negatives. Both
    // sizes are checked before either is stored, so a refusal leaves the paper as it was.
    if (!(widthMm > 0) || !(heightMm > 0)) {
        throw rtl::Exception(u"El tamaño del papel debe ser positivo");
    }
    widthMm_ = widthMm;
    heightMm_ = heightMm;
}

void HeadlessPrinter::Reset() {
    *this = HeadlessPrinter();
}

bool HeadlessPrinterSetupDialog::Execute() {
    ++executeCount_;
    // The script receives the printer in force, which may be one the host installed rather than
    // the headless one.
    return answer_ ? answer_(Services().Printer()) : false;
}

void HeadlessPrinterSetupDialog::Reset() {
    executeCount_ = 0;
    answer_ = nullptr;
}

void HeadlessReportPreview::Show(const PreviewDocument& document) {
    // The document may be of a derived class that carries the pages; only these three base fields
    // are kept.
    PreviewDocument copy;
    copy.title = document.title;
    copy.pageCount = document.pageCount;
    copy.commands = document.commands;
    shown_.push_back(std::move(copy));
}

void HeadlessProgress::Begin(const rtl::String& title, int total) {
    active_ = true;
    title_ = title;
    total_ = total;
    // Each Begin restarts the position, but calls_ keeps growing across runs until Reset.
    position_ = 0;
    calls_.push_back({Call::Begin, title, total});
}

void HeadlessProgress::Step(int count) {
    // Not limited to the total: after Begin with 10, steps of 3 and 9 leave the position at 12.
    position_ += count;
    calls_.push_back({Call::Step, {}, count});
}

void HeadlessProgress::End() {
    active_ = false;
    calls_.push_back({Call::End, {}, 0});
}

void HeadlessProgress::Reset() {
    *this = HeadlessProgress();
}

void TServices::SetErrorDisplay(IErrorDisplay* display) {
    // The pointer is never left null, which lets the accessors dereference it unchecked; the other
    // setters follow the same rule.
    errorDisplay_ = display ? display : &headlessErrors_;
}

void TServices::SetPrinter(IPrinter* printer) {
    printer_ = printer ? printer : &headlessPrinter_;
}

void TServices::SetPrinterSetupDialog(IPrinterSetupDialog* dialog) {
    printerSetupDialog_ = dialog ? dialog : &headlessSetup_;
}

void TServices::SetReportPreview(IReportPreview* preview) {
    reportPreview_ = preview ? preview : &headlessPreview_;
}

void TServices::SetProgress(IProgress* progress) {
    progress_ = progress ? progress : &headlessProgress_;
}

void TServices::SetClipboard(IClipboard* clipboard) {
    clipboard_ = clipboard ? clipboard : &headlessClipboard_;
}

void TServices::SetSaveDialog(ISaveDialog* dialog) {
    saveDialog_ = dialog ? dialog : &headlessSave_;
}

void TServices::SetOpenDialog(IOpenDialog* dialog) {
    openDialog_ = dialog ? dialog : &headlessOpen_;
}

int HeadlessQuestion::Ask(const rtl::String& message, const std::vector<rtl::String>& answers) {
    asked_.push_back(message);
    // Goes to the display in force, so with the default one the message is found both there and in
    // asked_.
    Services().ErrorDisplay().ShowError(message);
    return answer_ ? answer_(message, answers) : -1;
}

void HeadlessQuestion::Reset() {
    answer_ = nullptr;
    asked_.clear();
}

void TServices::SetQuestion(IQuestion* question) {
    question_ = question ? question : &headlessQuestion_;
}

// Installed implementations are only dropped from the pointers, neither reset nor deleted, as they
// belong to whoever set them.
void TServices::Reset() {
    headlessErrors_.Clear();
    headlessPrinter_.Reset();
    headlessSetup_.Reset();
    headlessPreview_.Clear();
    headlessProgress_.Reset();
    errorDisplay_ = &headlessErrors_;
    printer_ = &headlessPrinter_;
    printerSetupDialog_ = &headlessSetup_;
    reportPreview_ = &headlessPreview_;
    progress_ = &headlessProgress_;
    headlessClipboard_.SetText(u"");
    clipboard_ = &headlessClipboard_;
    headlessSave_.Reset();
    saveDialog_ = &headlessSave_;
    headlessOpen_.Reset();
    openDialog_ = &headlessOpen_;
    headlessQuestion_.Reset();
    question_ = &headlessQuestion_;
}

TServices& Services() {
    // Built on the first call, so it is ready even when used during another object's static
    // initialisation.
    static TServices services;
    return services;
}

rtl::String ExceptionMessage(const std::exception& e) {
    if (const auto* own = dynamic_cast<const rtl::Exception*>(&e)) {
        return own->Message();
    }
    // Other exceptions carry bytes in what(), which are read as UTF-8.
    return rtl::FromUtf8(e.what());
}

void ShowException(const std::exception& e) {
    // Must come before the display is called, since that call may block until the user closes the
    // message, and the action would hold its reads all that time.
    WaitingForUser();
    Services().ErrorDisplay().ShowError(ExceptionMessage(e));
}

int Ask(const rtl::String& message, const std::vector<rtl::String>& answers) {
    WaitingForUser();
    return Services().Question().Ask(message, answers);
}

}  // namespace vcl
