#include "shell/Desktop.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>

#include "shell/ModuleHost.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/QtServices.h"
#include "vcl/Forms.h"
#include "vcl/Input.h"
#include "vcl/Services.h"

namespace shell {

namespace {

// The first visible top-level window other than the main one: the preview.
QWidget* OtherWindow(QWidget* main) {
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != main) {
        return modal;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != main && w->isVisible() && qobject_cast<QMenu*>(w) == nullptr) {
            return w;
        }
    }
    return nullptr;
}

bool SavePng(QWidget* widget, const std::string& path) {
    if (widget->grab().save(QString::fromStdString(path), "PNG")) {
        return true;
    }
    std::fprintf(stderr, "rrhh: no se pudo guardar la captura %s\n", path.c_str());
    return false;
}

int gSignalPipe[2] = {-1, -1};

void OnQuitSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(gSignalPipe[1], &byte, 1);
}

// Ctrl+C and a terminating signal close the window like the user would, so
// the module is still unloaded; the handler only writes to a pipe that the
// event loop watches.
class CloseOnSignals {
  public:
    explicit CloseOnSignals(QWidget& window) {
        if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            return;
        }
        notifier_ = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [&window] {
            char byte;
            while (read(gSignalPipe[0], &byte, 1) > 0) {
            }
            window.close();
            if (window.isVisible()) {  // the form refused to close
                QApplication::quit();
            }
        });
        struct sigaction action = {};
        action.sa_handler = OnQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : kSignals) {
            sigaction(signal, &action, nullptr);
        }
    }
    ~CloseOnSignals() {
        if (notifier_ == nullptr) {
            return;
        }
        for (int signal : kSignals) {
            std::signal(signal, SIG_DFL);
        }
        notifier_.reset();
        close(gSignalPipe[0]);
        close(gSignalPipe[1]);
        gSignalPipe[0] = gSignalPipe[1] = -1;
    }
    CloseOnSignals(const CloseOnSignals&) = delete;
    CloseOnSignals& operator=(const CloseOnSignals&) = delete;

  private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

Desktop::Desktop(vcl::TCustomForm& form, ModuleHost& module) : form_(form) {
    ui::InstallQtServices(nullptr);
    // The module leaves showing its form to the host.
    form.Show();
    // The sizing export takes the form's outer size: the client area the
    // window shows plus the form's own frame.
    const int frameWidth = form.Width() - form.ClientWidth();
    const int frameHeight = form.Height() - form.ClientHeight();
    window_ = std::make_unique<ui::MainWindow>(
        form, [&module, frameWidth, frameHeight](int width, int height) {
            try {
                module.Resize(width + frameWidth, height + frameHeight);
            } catch (const std::exception& e) {
                vcl::ShowException(e);
            }
        });
}

Desktop::~Desktop() {
    window_.reset();
    ui::UninstallQtServices();
}

int Desktop::Run() {
    CloseOnSignals closeOnSignals(*window_);
    window_->show();
    return QApplication::exec();
}

int Desktop::RunScreenshots(const std::string& windowPath, const std::string& previewPath) {
    bool ok = true;
    window_->show();
    // Time enough for the first layout and paint.
    QTimer::singleShot(400, window_.get(), [&] {
        if (!windowPath.empty()) {
            ok = SavePng(window_.get(), windowPath) && ok;
        }
        if (!previewPath.empty()) {
            bool grabbed = false;
            auto* poll = new QTimer(window_.get());
            QObject::connect(poll, &QTimer::timeout, [&, poll] {
                QWidget* preview = OtherWindow(window_.get());
                if (preview == nullptr || grabbed) {
                    return;
                }
                grabbed = true;
                poll->stop();
                QTimer::singleShot(300, preview, [&, preview] {
                    ok = SavePng(preview, previewPath) && ok;
                    preview->close();
                });
            });
            poll->start(100);
            auto* command = dynamic_cast<vcl::TControl*>(form_.FindComponent(u"spbReporte"));
            if (command == nullptr || !vcl::Click(command)) {
                std::fprintf(stderr, "rrhh: el comando de reporte no se ejecutó\n");
                ok = false;
            }
            // A preview that is not modal is still open here.
            while (grabbed && OtherWindow(window_.get()) != nullptr) {
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            }
            poll->stop();
            ok = ok && grabbed;
        }
        window_->close();
    });
    const int rc = QApplication::exec();
    return ok ? rc : 1;
}

}  // namespace shell
