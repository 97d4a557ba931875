#include "shell/ui/FormPresenter.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <set>

#include "platform/db/DataAwareControls.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/ui/DbGridModel.h"
#include "shell/ui/Glyphs.h"
#include "shell/ui/Keys.h"
#include "shell/ui/QtText.h"

#include "shell/ui/PresenterSupport.h"

namespace shell::ui {

using namespace presenter;
using vcl::ChangeKind;

// ---- events ------------------------------------------------------------------

bool FormPresenter::eventFilter(QObject* watched, QEvent* event) {
    auto it = watched_.find(watched);
    if (it == watched_.end()) {
        return false;
    }
    const Watched target = it->second;
    switch (event->type()) {
        case QEvent::Resize:
            if (target.relayout) {
                Relayout(target.control);
            }
            if (watched == root_ && form_ != nullptr) {
                // The user resized the window: the model lays the form out.
                const QSize size = root_->size();
                const int w = Unscaled(size.width());
                const int h = Unscaled(size.height());
                if (w != form_->ClientWidth() || h != form_->ClientHeight()) {
                    vcl::ResizeForm(form_, w, h);
                }
            }
            return false;
        case QEvent::ShortcutOverride: {
            // While a grid's cell editor is open, its keys are the editor's:
            // Ctrl+Z undoes the typing, not the whole split (a menu's key).
            const auto* key = static_cast<QKeyEvent*>(event);
            const auto* grid = dynamic_cast<vcl::TCustomGrid*>(target.control);
            const bool editorKey =
                key->modifiers() == Qt::ControlModifier &&
                (key->key() == Qt::Key_Z || key->key() == Qt::Key_A || key->key() == Qt::Key_C ||
                 key->key() == Qt::Key_V || key->key() == Qt::Key_X);
            if (target.keys == Keys::Grid && grid != nullptr && grid->EditorMode() && editorKey) {
                event->accept();
                return true;
            }
            return false;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return target.keys != Keys::None &&
                   ForwardKey(target.control, target.keys, watched, event);
        case QEvent::FocusOut:
            pressed_.erase(target.control);
            return false;
        default:
            return false;
    }
}

namespace {

// A frame in the highlight colour around the focused control, drawn over
// its neighbours, so that where the keys go shows on every kind of widget.
class FocusFrame : public QWidget {
  public:
    explicit FocusFrame(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("FocusFrame"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(ToQColor(vcl::clHighlight), 2));
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

}  // namespace

void FormPresenter::FollowFocus(QWidget* now) {
    bool ours = false;
    for (QWidget* w = now; w != nullptr && !ours; w = w->parentWidget()) {
        ours = watched_.count(w) != 0 && w != root_;
    }
    if (!ours || now->parentWidget() == nullptr) {
        if (focusFrame_ != nullptr) {
            focusFrame_->hide();
        }
        return;
    }
    if (focusFrame_ == nullptr || focusFrame_->parentWidget() != now->parentWidget()) {
        delete focusFrame_.data();
        focusFrame_ = new FocusFrame(now->parentWidget());
    }
    // Around the widget, or along its own edges where it fills its parent.
    focusFrame_->setGeometry(
        now->geometry().adjusted(-2, -2, 2, 2).intersected(now->parentWidget()->rect()));
    focusFrame_->raise();
    focusFrame_->show();
}

// Moves the focus to the next (or previous) widget of the window that takes
// it by Tab, as Tab itself would.
void FormPresenter::FocusNext(QWidget* from, bool backwards) {
    QWidget* w = from;
    for (int guard = 0; guard < 10000; ++guard) {
        w = backwards ? w->previousInFocusChain() : w->nextInFocusChain();
        if (w == from) {
            return;
        }
        if (w->window() == from->window() && w->isVisibleTo(from->window()) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->focusProxy() == nullptr) {
            w->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return;
        }
    }
}

bool FormPresenter::ForwardKey(vcl::TControl* control, Keys keys, QObject* watched, QEvent* event) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const uint16_t vk = VirtualKeyOf(key);
    const vcl::TShiftState shift = ShiftStateOf(key);
    const bool press = event->type() == QEvent::KeyPress;
    auto alive = [&] { return Find(control) != nullptr; };
    if (keys == Keys::Grid) {
        // Ctrl+Tab and Ctrl+Shift+Tab leave a grid that takes Tab, and Tab
        // leaves one that does not: the grid never sees those keys.
        const bool tab = key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab;
        if (tab &&
            (shift.Contains(vcl::ssCtrl) || !AsGrid(control)->Options().Contains(vcl::goTabs))) {
            if (press) {
                FocusNext(static_cast<QWidget*>(watched), shift.Contains(vcl::ssShift));
            }
            return true;
        }
        // A release whose press went elsewhere (the key that closed a
        // message box, say) is not a key of this grid.
        std::set<int>& down = pressed_[control];
        if (press) {
            down.insert(key.key());
        } else if (!key.isAutoRepeat() && down.erase(key.key()) == 0) {
            return true;
        }
    }
    if (press) {
        if (vk != 0) {
            vcl::KeyDown(control, vk, shift);
        }
        const char16_t ch = CharOf(key);
        // An edit types through its own text; only Enter and Escape are
        // keys its handlers may want to see.
        const bool typed = keys != Keys::EditKeys || ch == u'\r' || ch == u'\x1b';
        if (ch != 0 && typed && alive()) {
            vcl::KeyPress(control, ch);
        }
    } else if (!key.isAutoRepeat() && vk != 0 && alive()) {
        vcl::KeyUp(control, vk, shift);
    }
    return keys == Keys::Grid;
}

}  // namespace shell::ui
