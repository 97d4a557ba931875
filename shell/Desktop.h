// The interactive host: the module's form inside the shell's main window,
// with the Qt host services installed. Needs a QApplication that outlives
// it and the module's unload.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vcl {
class TCustomForm;
}
namespace shell::ui {
class MainWindow;
}

namespace shell {

class ModuleHost;

class Desktop {
  public:
    // Installs the Qt services and builds the main window over `form`; the
    // window's resizing goes to the module's sizing export.
    Desktop(vcl::TCustomForm& form, ModuleHost& module);
    // Destroys the window (before the unload frees the form) and puts the
    // headless services back.
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    ui::MainWindow& Window() { return *window_; }
    vcl::TCustomForm& Form() { return form_; }

    // Shows the window and runs the event loop until it closes (or the
    // program is told to end); `shown` runs once the loop has started.
    int Run(const std::function<void()>& shown = {});
    // Shows the window, saves it as a PNG file (and, when `previewPath` is
    // given, runs the report command and saves its preview), then closes.
    int RunScreenshots(const std::string& windowPath, const std::string& previewPath);

  private:
    vcl::TCustomForm& form_;
    std::unique_ptr<ui::MainWindow> window_;
};

}  // namespace shell
