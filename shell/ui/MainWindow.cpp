/*
 * Puts a presented form into a top-level window and keeps the two in step in both directions.
 * Changes in the form arrive through the presenter's onFormChanged and update the title or icon,
 * or close the window. A close by the user goes the other way, through vcl::CloseForm, which can
 * refuse it. closingByModel_ tells the two kinds of close apart, so that the form's close sequence
 * isn't run for a form that has already closed itself.
 */
#include "shell/ui/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Input.h"
#include "shell/ui/FormPresenter.h"
#include "shell/ui/Glyphs.h"
#include "shell/ui/QtText.h"

namespace shell::ui {

namespace {
// Room left on the screen for the window manager's frame and title bar.
constexpr QSize kFrameAllowance(16, 40);
}  // namespace

MainWindow::MainWindow(vcl::TCustomForm& form, std::function<void(int, int)> onResize,
                       QWidget* parent)
    : QMainWindow(parent), area_(new QScrollArea(this)), onResize_(std::move(onResize)) {
    area_->setFrameShape(QFrame::NoFrame);
    area_->setFocusPolicy(Qt::NoFocus);  // a click beside the controls keeps the focus
    area_->setWidgetResizable(true);
    presenter_ = std::make_unique<FormPresenter>(form, nullptr);
    // Read before setWidget: a resizable scroll area resizes the widget it is given, and the
    // designed size would be lost.
    const QSize designed = presenter_->Root()->size();
    area_->setWidget(presenter_->Root());
    setCentralWidget(area_);
    presenter_->FocusActiveControl();
    presenter_->AttachMenuBar(menuBar());
    presenter_->onFormChanged = [this](vcl::ChangeKind kind) {
        FormChanged(static_cast<int>(kind));
    };
    setWindowTitle(ToQString(form.Caption()));
    ApplyIcon();
    // The designed size, or the screen's when that is smaller (large fonts
    // on a small screen): the docked panels shrink and the details scroll.
    QSize size(designed.width(), designed.height() + menuBar()->sizeHint().height());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // The allowance is taken off the available area, so 1366 x 768 leaves at most 1350 x 728
        // for the window. The scroll area takes up what is missing.
        size = size.boundedTo(QSize(available.width() - kFrameAllowance.width(),
                                    available.height() - kFrameAllowance.height()));
    }
    resize(size);
}

MainWindow::~MainWindow() {
    // The presenter stops observing before the widgets go.
    presenter_.reset();
}

QWidget* MainWindow::WidgetFor(vcl::TComponent* component) const {
    return presenter_->WidgetFor(component);
}

QAction* MainWindow::ActionFor(vcl::TMenuItem* item) const {
    return presenter_->ActionFor(item);
}

void MainWindow::ApplyIcon() {
    const vcl::TCustomForm* form = presenter_->Form();
    // A form without an icon leaves the window's present icon as it is.
    if (form != nullptr && !form->Icon().Empty()) {
        setWindowIcon(QIcon(QPixmap::fromImage(ToQImage(form->Icon()))));
    }
}

// Takes the kind as an int because the header doesn't declare ChangeKind. The Destroyed case must
// not use form, which is on its way out by then.
void MainWindow::FormChanged(int kind) {
    vcl::TCustomForm* form = presenter_->Form();
    switch (static_cast<vcl::ChangeKind>(kind)) {
        case vcl::ChangeKind::Caption:
            setWindowTitle(ToQString(form->Caption()));
            break;
        case vcl::ChangeKind::Picture:
            ApplyIcon();
            break;
        case vcl::ChangeKind::Visible:
            // The form hid itself (its own close): the frame follows.
            if (!form->Visible() && isVisible()) {
                // close() calls closeEvent before it returns, so the flag has to be up just for
                // this call; closeEvent then accepts without asking the form again.
                closingByModel_ = true;
                close();
                closingByModel_ = false;
            }
            break;
        case vcl::ChangeKind::Destroyed:
            closingByModel_ = true;
            close();
            closingByModel_ = false;
            break;
        default:
            break;
    }
}

bool MainWindow::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    // Done once, after the base class has handled the activation. Focus that is already inside
    // this window is left where it is, and later activations don't move it.
    if (event->type() == QEvent::WindowActivate && !focusGiven_) {
        focusGiven_ = true;
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr || !isAncestorOf(focus)) {
            presenter_->FocusActiveControl();
        }
    }
    return handled;
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (onResize_) {
        // The scroll area's size, not the window's, so the menu bar isn't counted as room for the
        // form.
        const QSize client = area_->size();
        onResize_(presenter_->Unscaled(client.width()), presenter_->Unscaled(client.height()));
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    vcl::TCustomForm* form = presenter_->Form();
    // With no form left there is nobody to ask, and the window may close.
    if (closingByModel_ || form == nullptr) {
        event->accept();
        return;
    }
    // A refusal by the form ignores the event, which keeps the window open.
    if (vcl::CloseForm(form)) {
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace shell::ui
