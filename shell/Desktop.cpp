/*
 * Shows the module's form in a Qt main window, either until the window closes or just long enough
 * to save pictures of it. The constructor installs the Qt services before it builds the window,
 * and the destructor undoes the two in reverse. RunScreenshots works from timers inside the event
 * loop, because the report command may run a loop of its own while its preview is open.
 */
#include "shell/Desktop.h"

#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Services.h"
#include "shell/ModuleHost.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/QtServices.h"

namespace shell {

namespace {

// The first visible top-level window other than the main one: the preview.
QWidget* OtherWindow(QWidget* main) {
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != main) {
        return modal;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // An open menu is a top-level widget too, so it is passed over.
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

}  // namespace

Desktop::Desktop(vcl::TCustomForm& form, ModuleHost& module) : form_(form) {
    ui::InstallQtServices(nullptr);
    // The module leaves showing its form to the host.
    form.Show();
    // The sizing export takes the form's outer size: the client area the
    // window shows plus the form's own frame.
    const int frameWidth = form.Width() - form.ClientWidth();
    const int frameHeight = form.Height() - form.ClientHeight();
    // The frame sizes are captured by value, as the locals are gone when the callback runs; the
    // module is captured by reference and must outlive the window. With a form 800 wide and a
    // client area of 784, a window area of 1000 asks the module for 1016.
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
    // Reset by hand: left to the member's own destruction, the window would go only after the
    // services were uninstalled.
    window_.reset();
    ui::UninstallQtServices();
}

int Desktop::Run(const std::function<void()>& shown) {
    window_->show();
    if (shown) {
        // A zero timer fires once the loop runs, and the window as its context drops the call if
        // the window is destroyed first.
        QTimer::singleShot(0, window_.get(), shown);
    }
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
            // Connected and started before the click, since a modal preview keeps Click from
            // returning until it is closed.
            QObject::connect(poll, &QTimer::timeout, [&, poll] {
                QWidget* preview = OtherWindow(window_.get());
                if (preview == nullptr || grabbed) {
                    return;
                }
                grabbed = true;
                poll->stop();
                // The delay gives the preview time to paint. Closing it afterwards ends a modal
                // loop, so the click can return.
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
                // The delayed capture fires only while events are processed, so this keeps them
                // moving until the preview has closed.
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            }
            poll->stop();
            // A command that ran without a preview being found still fails the run.
            ok = ok && grabbed;
        }
        window_->close();
    });
    const int rc = QApplication::exec();
    // The loop's own status counts only when each picture asked for was saved.
    return ok ? rc : 1;
}

}  // namespace shell
