/*
 * Mirrors the main menu of the form model into a Qt menu bar and passes clicks back to the model.
 * BuildMenuBar empties the bar and refills it by recursion, while actions_ ties a model item to
 * its QAction. Later changes arrive through MenuItemChanged: a change in the list of items
 * rebuilds the whole bar, others touch a single action.
 */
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
#include <QToolButton>
#include <algorithm>
#include <cmath>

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

// ---- menus -------------------------------------------------------------------

namespace {

// The low byte holds the key and the sc flags above it the modifiers: scCtrl with 'S' gives
// Ctrl+S, and VK_F1 + 2 gives Qt::Key_F1 + 2, which is F3.
QKeySequence KeySequenceOf(vcl::TShortCut shortCut) {
    const int vk = shortCut & 0xFF;
    int key = 0;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
        key = vk;  // Qt's codes for letters and digits are the same
    } else if (vk >= vcl::VK_F1 && vk <= vcl::VK_F1 + 11) {
        key = Qt::Key_F1 + (vk - vcl::VK_F1);
    } else {
        // Any other key, or a shortcut of 0, gives an empty sequence, which also clears a shortcut
        // the action had before.
        return {};
    }
    Qt::KeyboardModifiers modifiers;
    if ((shortCut & vcl::scCtrl) != 0) {
        modifiers |= Qt::ControlModifier;
    }
    if ((shortCut & vcl::scShift) != 0) {
        modifiers |= Qt::ShiftModifier;
    }
    if ((shortCut & vcl::scAlt) != 0) {
        modifiers |= Qt::AltModifier;
    }
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
}

}  // namespace

void FormPresenter::AttachMenuBar(QMenuBar* bar) {
    menuBar_ = bar;
    BuildMenuBar();
}

void FormPresenter::BuildMenuBar() {
    if (menuBar_ == nullptr) {
        return;
    }
    menuBar_->clear();
    // Forgotten together with the old entries, so that an item left out of the new menu no longer
    // counts as live.
    actions_.clear();
    vcl::TMainMenu* menu = form_ != nullptr ? form_->Menu() : nullptr;
    if (menu == nullptr) {
        return;
    }
    vcl::TMenuItem* rootItem = menu->Items();
    for (int i = 0; i < rootItem->Count(); ++i) {
        AddMenuItem(rootItem->Item(i), menuBar_, nullptr);
    }
}

// One of bar and menu is null: the top level passes the bar, the recursion a submenu. The "-"
// caption is tested first, so a separator's children are ignored.
void FormPresenter::AddMenuItem(vcl::TMenuItem* item, QMenuBar* bar, QMenu* menu) {
    QAction* action = nullptr;
    if (item->Caption() == u"-") {
        action = menu != nullptr ? menu->addSeparator() : bar->addSeparator();
    } else if (item->Count() > 0) {
        QMenu* sub = menu != nullptr ? menu->addMenu(ToQString(item->Caption()))
                                     : bar->addMenu(ToQString(item->Caption()));
        for (int i = 0; i < item->Count(); ++i) {
            AddMenuItem(item->Item(i), nullptr, sub);
        }
        action = sub->menuAction();
    } else {
        action = menu != nullptr ? menu->addAction(ToQString(item->Caption()))
                                 : bar->addAction(ToQString(item->Caption()));
        // The captured item may be gone by the time of the click, so its address is looked up in
        // actions_ before it is used.
        connect(action, &QAction::triggered, this, [this, item] {
            if (actions_.count(item) != 0) {
                vcl::Click(item);
            }
        });
    }
    action->setObjectName(ToQString(item->Name()));
    // Stored before ApplyMenuItem, which finds the action through ActionFor.
    actions_[item] = action;
    ApplyMenuItem(item);
}

void FormPresenter::ApplyMenuItem(vcl::TMenuItem* item) {
    QAction* action = ActionFor(item);
    if (action == nullptr) {
        return;
    }
    if (!action->isSeparator()) {
        action->setText(ToQString(item->Caption()));
    }
    action->setEnabled(item->Enabled());
    action->setVisible(item->Visible());
    action->setShortcut(KeySequenceOf(item->ShortCutKey()));
    // Qt ignores setChecked(true) on an action that is not checkable, so this goes first. Once
    // checkable, an action stays so when the mark is removed.
    action->setCheckable(item->Checked() || action->isCheckable());
    action->setChecked(item->Checked());
}

void FormPresenter::MenuItemChanged(vcl::TMenuItem* item, ChangeKind kind) {
    if (kind == ChangeKind::Items) {
        BuildMenuBar();
    } else if (kind == ChangeKind::Destroyed) {
        // The item is on its way out: its address serves as a key and its properties are not read.
        if (QAction* action = ActionFor(item)) {
            action->setVisible(false);
        }
        actions_.erase(item);
    } else {
        ApplyMenuItem(item);
    }
}

}  // namespace shell::ui
