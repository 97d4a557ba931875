// How the interactive program ends when it is told to, whatever is open.
// SIGINT, SIGTERM and SIGHUP leave every modal loop and the main loop (a
// dialog opened on the way out returns at once), so the program unwinds,
// unloads the module as a close does and ends with 128 + the signal; a
// print or export shown with progress stops at its next page. A lost
// display ends it from where Qt notices it. Work that runs outside the event
// loop past a short grace ends with the process (a watchdog): a killed
// process leaves the data consistent, every save being one transaction.
#pragma once

#include <functional>
#include <memory>

namespace shell {

class Ending {
  public:
    // Needs the QApplication; one at a time.
    Ending();
    ~Ending();
    Ending(const Ending&) = delete;
    Ending& operator=(const Ending&) = delete;

    // Told to end: a signal arrived (also before its event was handled).
    bool Requested() const;
    // The exit status the program ends with once Requested.
    int Status() const;
    // For a loop that starts after the request (the main one, say): once
    // told to end, leaves the loop that runs now.
    void Enforce();
    // Runs when the display is lost, before the process ends (status 1);
    // what it raises is printed.
    void OnDisplayLost(std::function<void()> cleanUp);

    // How long the way out may take before the watchdog ends the process.
    static constexpr int kGraceMs = 1500;

    struct State;  // Ending.cpp's own

  private:
    std::unique_ptr<State> state_;
};

}  // namespace shell
