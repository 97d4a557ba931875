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
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "db/DBCtrls.h"
#include "shell/ui/DbGridModel.h"
#include "shell/ui/Glyphs.h"
#include "shell/ui/Keys.h"
#include "shell/ui/QtText.h"
#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Grids.h"
#include "vcl/Input.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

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
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return target.keys != Keys::None && ForwardKey(target.control, target.keys, event);
        default:
            return false;
    }
}

bool FormPresenter::ForwardKey(vcl::TControl* control, Keys keys, QEvent* event) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const uint16_t vk = VirtualKeyOf(key);
    const vcl::TShiftState shift = ShiftStateOf(key);
    auto alive = [&] { return Find(control) != nullptr; };
    if (event->type() == QEvent::KeyPress) {
        if (vk != 0) {
            vcl::KeyDown(control, vk, shift);
        }
        const char16_t ch = CharOf(key);
        // An edit types through its own text; only Enter and Escape are
        // keys its handlers may want to see.
        const bool press = keys != Keys::EditKeys || ch == u'\r' || ch == u'\x1b';
        if (ch != 0 && press && alive()) {
            vcl::KeyPress(control, ch);
        }
    } else if (!key.isAutoRepeat() && vk != 0 && alive()) {
        vcl::KeyUp(control, vk, shift);
    }
    if (keys != Keys::Grid) {
        return false;
    }
    // A grid that does not take Tab lets it move the focus on.
    if (vk == vcl::VK_TAB && alive()) {
        return AsGrid(control)->Options().Contains(vcl::goTabs);
    }
    // The model's grid has no paging: a page of rows is a move the user
    // could have made with a click.
    if ((vk == vcl::VK_PRIOR || vk == vcl::VK_NEXT) && event->type() == QEvent::KeyPress &&
        alive()) {
        PageGrid(control, vk == vcl::VK_NEXT ? 1 : -1);
    }
    return true;
}

}  // namespace shell::ui
