#include "shell/Ending.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/rtl/String.h"
#include "platform/vcl/Services.h"
#include "shell/ui/QtServices.h"

namespace shell {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr char kArm = 1;
constexpr char kStop = 0;

// Written by the signal handler, read everywhere.
volatile sig_atomic_t gSignal = 0;
std::atomic<int> gWatchdogStatus{0};
int gWakePipe[2] = {-1, -1};      // to the event loop
int gWatchdogPipe[2] = {-1, -1};  // to the watchdog thread
static_assert(std::atomic<int>::is_always_lock_free);

void WriteByte(int fd, char byte) {
    [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
}

void ArmWatchdog(int status) {
    gWatchdogStatus.store(status);
    WriteByte(gWatchdogPipe[1], kArm);
}

// Only what is safe in a handler: flags and pipes.
void OnSignal(int signal) {
    const int saved = errno;
    if (gSignal == 0) {
        gSignal = signal;
        ArmWatchdog(128 + signal);
    }
    WriteByte(gWakePipe[1], 1);
    errno = saved;
}

// Waits until armed, then gives the way out its grace; a stop byte ends it.
void Watch(int fd) {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> deadline;
    while (true) {
        int waitMs = -1;
        if (deadline) {
            waitMs = static_cast<int>(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now())
                       .count()));
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, waitMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            break;  // the grace is over
        }
        char byte = kStop;
        if (ready < 0 || read(fd, &byte, 1) != 1 || byte == kStop) {
            return;
        }
        if (!deadline) {
            deadline = Clock::now() + std::chrono::milliseconds(Ending::kGraceMs);
        }
    }
    static const char kLate[] =
        "rrhh: el cierre no terminó a tiempo; el programa termina sin esperar\n";
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, kLate, sizeof kLate - 1);
    _exit(gWatchdogStatus.load());
}

}  // namespace

struct Ending::State {
    State();
    ~State();

    void End(int exitStatus);
    void DisplayLost();

    bool ended = false;
    int status = 0;
    bool displayLost = false;
    std::function<void()> cleanUp;
    std::unique_ptr<QSocketNotifier> notifier;
    std::thread watchdog;
    struct sigaction previous[std::size(kSignals)] = {};
    QtMessageHandler previousHandler = nullptr;
};

namespace {

Ending::State* gState = nullptr;

// Qt's X11 platform ends the process itself once the display is gone
// (exit(1) right after this warning): the way out starts here.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (gState != nullptr && gState->displayLost) {
        return;  // the one line is out; the rest is the broken connection
    }
    if (gState != nullptr && message.startsWith(QLatin1String("The X11 connection broke"))) {
        gState->DisplayLost();
    }
    if (gState != nullptr && gState->previousHandler != nullptr) {
        gState->previousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

}  // namespace

Ending::State::State() {
    if (pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("no se pudo preparar el fin del programa (pipe)");
    }
    if (pipe2(gWatchdogPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(gWakePipe[0]);
        close(gWakePipe[1]);
        throw std::runtime_error("no se pudo preparar el fin del programa (pipe)");
    }
    gSignal = 0;
    watchdog = std::thread(Watch, gWatchdogPipe[0]);
    notifier = std::make_unique<QSocketNotifier>(gWakePipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] {
        char byte;
        while (read(gWakePipe[0], &byte, 1) > 0) {
        }
        End(128 + gSignal);
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], &action, &previous[i]);
    }
    gState = this;
    previousHandler = qInstallMessageHandler(OnQtMessage);
}

Ending::State::~State() {
    qInstallMessageHandler(previousHandler);
    gState = nullptr;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], &previous[i], nullptr);
    }
    notifier.reset();
    WriteByte(gWatchdogPipe[1], kStop);
    watchdog.join();
    for (int* fds : {gWakePipe, gWatchdogPipe}) {
        close(fds[0]);
        close(fds[1]);
        fds[0] = fds[1] = -1;
    }
}

void Ending::State::End(int exitStatus) {
    if (ended) {
        return;
    }
    ended = true;
    status = gSignal != 0 ? 128 + gSignal : exitStatus;
    if (gSignal == 0) {
        ArmWatchdog(status);
    }
    // Every running loop returns, the nested ones first, and a dialog
    // opened before the main loop is left returns at once. Once it has, the
    // host services are headless again: the unload shows nothing.
    QCoreApplication::exit(status);
}

// Nothing can be shown any more and Qt does not come back: what the
// program does on its way out happens here, then the process ends.
void Ending::State::DisplayLost() {
    displayLost = true;
    std::fputs("rrhh: se perdió la conexión con la pantalla; el programa termina\n", stderr);
    ended = true;
    status = 1;
    if (gSignal == 0) {
        ArmWatchdog(status);
    }
    if (cleanUp) {
        try {
            cleanUp();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "rrhh: %s\n", rtl::ToUtf8(vcl::ExceptionMessage(e)).c_str());
        }
    }
    std::fflush(nullptr);
    _exit(status);
}

Ending::Ending() : state_(std::make_unique<State>()) {
    ui::SetStopRequest([this] { return Requested(); });
}

Ending::~Ending() {
    ui::SetStopRequest({});
}

bool Ending::Requested() const {
    return gSignal != 0 || state_->ended;
}

int Ending::Status() const {
    if (state_->ended) {
        return state_->status;
    }
    return gSignal != 0 ? 128 + gSignal : 0;
}

void Ending::Enforce() {
    if (state_->ended) {
        QCoreApplication::exit(state_->status);
    } else if (gSignal != 0) {
        state_->End(128 + gSignal);
    }
}

void Ending::OnDisplayLost(std::function<void()> cleanUp) {
    state_->cleanUp = std::move(cleanUp);
}

}  // namespace shell
