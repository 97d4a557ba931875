/*
 * Lets a test follow and steer the running program: it prints a line on standard output as windows
 * and dialogs appear, and plays one named action on the form. Probe installs an Announcer as a
 * filter on the whole application; Act then sets cells and clicks controls found by component
 * name. With an empty kind no filter is installed, Tell prints nothing and Act does nothing.
 */
#include "shell/Probe.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Menus.h"
#include "shell/ui/ReportPreviewWindow.h"

namespace shell {

namespace {

void Say(const std::string& line) {
    std::fprintf(stdout, "%s\n", line.c_str());
    // Standard output into a pipe is buffered in blocks, so without the flush a waiting reader
    // would not see the line in time.
    std::fflush(stdout);
}

// A dialog is told once it has been painted and the event loop has
// nothing left to do: what its showing set off (the window under it painted
// again, with the queries of its list) is over, and the test may then stall
// the server or signal.
class Announcer : public QObject {
  public:
    Announcer() {
        // The dispatcher signals this just before it waits for new events, which is when nothing
        // is left to do. The QApplication must exist by then.
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] {
                    if (painted_) {
                        for (const std::string& line : pending_) {
                            Say(line);
                        }
                        pending_.clear();
                        painted_ = false;
                    }
                });
    }

    // Returns false on every path, so events are only watched and still reach their widgets.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr) {
            return false;
        }
        // The paint may be that of a child widget, so its window is what must be a dialog.
        if (event->type() == QEvent::Paint && !pending_.empty() &&
            qobject_cast<QDialog*>(widget->window()) != nullptr) {
            painted_ = true;
        }
        if (event->type() != QEvent::Show || !widget->isWindow()) {
            return false;
        }
        const std::string title = widget->windowTitle().toStdString();
        if (qobject_cast<QDialog*>(widget) != nullptr) {
            pending_.push_back(std::string("diálogo: ") + widget->metaObject()->className() + ": " +
                               title);
        } else if (qobject_cast<QMainWindow*>(widget) != nullptr) {
            // A main window is told at once; only dialogs wait for painting and idle.
            Say("ventana: " + title);
        }
        return false;
    }

  private:
    std::vector<std::string> pending_;
    bool painted_ = false;
};

// Null when no component has the name or when it is of another type.
template <class T>
T* Find(vcl::TCustomForm& form, const char16_t* name) {
    return dynamic_cast<T*>(form.FindComponent(name));
}

// Runs the preview's own command once the preview is up.
void InPreview(const char* command) {
    // command is kept as a bare pointer, so its text must live until the preview shows.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, command] {
        auto* preview = dynamic_cast<ui::ReportPreviewWindow*>(QApplication::activeModalWidget());
        if (preview == nullptr) {
            return;
        }
        // Stopped before the trigger: the action may open a dialog with its own event loop, where
        // a running timer would fire again.
        poll->deleteLater();
        poll->stop();
        if (QAction* action = preview->Action(QString::fromLatin1(command))) {
            action->trigger();
        }
    });
    poll->start(50);
}

}  // namespace

Probe::Probe(std::string kind) : kind_(std::move(kind)) {
    if (!kind_.empty()) {
        announcer_ = std::make_unique<Announcer>();
        qApp->installEventFilter(announcer_.get());
    }
}

Probe::~Probe() = default;

void Probe::Tell(const std::string& line) const {
    if (!kind_.empty()) {
        Say(line);
    }
}

void Probe::Act(vcl::TCustomForm& form) {
    if (kind_ == "save") {
        // The whole contract in the first unit.
        auto* grid = Find<vcl::TStringGrid>(form, u"SGUnidad");
        for (int row = 1; row < grid->RowCount(); ++row) {
            const rtl::String text = row == 1 ? u"100" : u"0";
            // Cells that already hold the right text are left alone; row 0 is skipped.
            if (grid->Cell(2, row) != text) {
                vcl::SelectCell(grid, 2, row);
                vcl::SendText(grid, text);
            }
        }
        Tell("guardando");
        vcl::Click(Find<vcl::TControl>(form, u"BitBtnGuardar"));
        Tell("guardado");
    } else if (kind_ == "refusal") {
        // A share above 100 % is refused whatever the rest of the split.
        auto* grid = Find<vcl::TStringGrid>(form, u"SGUnidad");
        vcl::SelectCell(grid, 2, 1);
        vcl::SendText(grid, u"150");
        vcl::Click(Find<vcl::TControl>(form, u"BitBtnGuardar"));
    } else if (kind_ == "preview" || kind_ == "print" || kind_ == "export") {
        if (kind_ != "preview") {
            // Set up before the click, which may not return while a modal preview is open.
            InPreview(kind_.c_str());
        }
        vcl::Click(Find<vcl::TControl>(form, u"spbReporte"));
    } else if (kind_ == "notes") {
        vcl::Click(Find<vcl::TControl>(form, u"QNotas1"));
    } else if (kind_ == "page-setup") {
        vcl::Click(Find<vcl::TMenuItem>(form, u"PrepararPgina1"));
    }
}

}  // namespace shell
