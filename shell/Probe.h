// The interactive program's hidden hooks for its own tests (--test-action):
// it tells on standard output when a window or a dialog shows and when the
// module has been unloaded, and once its window is up it does what the test
// asks for through the module's own commands, as a user would: opens a
// dialog, or saves a split.
#pragma once

#include <memory>
#include <string>

class QObject;

namespace vcl {
class TCustomForm;
}

namespace shell {

class Probe {
  public:
    // Inactive when `kind` is empty.
    explicit Probe(std::string kind);
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // One line on standard output, written at once; nothing when inactive.
    void Tell(const std::string& line) const;
    // The window is up: opens the dialog (returns when it closes) or saves.
    void Act(vcl::TCustomForm& form);

  private:
    std::string kind_;
    std::unique_ptr<QObject> announcer_;
};

}  // namespace shell
