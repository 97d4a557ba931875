#include "shell/ui/FormPresenter.h"

#include <QAction>
#include <QApplication>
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
#include "shell/ui/ReadableColours.h"
#include "shell/ui/StringGridView.h"

#include "shell/ui/PresenterSupport.h"

namespace shell::ui {

using namespace presenter;
using vcl::ChangeKind;

FormPresenter::FormPresenter(vcl::TCustomForm& form, QWidget* parent) : form_(&form) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        scale_ = screen->logicalDotsPerInch() / 96.0;
    }
    root_ = new QWidget(parent);
    root_->setObjectName(ToQString(form.Name()));
    UseReadableColours(*root_);
    // The designs are laid out for the platform's 8-point system face; a
    // narrow sans face of 8 points has about its metrics.
    QFont font(QStringLiteral("Liberation Sans Narrow"));
    font.setPointSizeF(8);
    font.setStyleHint(QFont::SansSerif);
    root_->setFont(font);
    const int width = form.ClientWidth() > 0 ? form.ClientWidth() : form.Width();
    const int height = form.ClientHeight() > 0 ? form.ClientHeight() : form.Height();
    root_->resize(Scaled(width), Scaled(height));

    Entry entry;
    entry.kind = Kind::Form;
    entry.widget = root_;
    entry.host = root_;
    entries_[form_] = entry;
    watched_[root_] = {form_, Keys::None, false};
    root_->installEventFilter(this);
    ApplyColor(form_, entry);
    for (int i = 0; i < form.ControlCount(); ++i) {
        Build(form.Control(i), root_);
    }
    ApplyTabOrder(form_);
    Relayout(form_);
    form.AddObserver(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { FollowFocus(now); });
    FocusActiveControl();
}

void FormPresenter::FocusActiveControl() {
    if (form_ != nullptr && form_->ActiveControl() != nullptr) {
        if (QWidget* first = WidgetFor(form_->ActiveControl())) {
            first->setFocus(Qt::OtherFocusReason);
        }
    }
}

FormPresenter::~FormPresenter() {
    if (form_ != nullptr) {
        form_->RemoveObserver(this);
    }
    for (auto& [component, entry] : entries_) {
        if (entry.dbModel != nullptr) {
            entry.dbModel->Detach();
        }
    }
    entries_.clear();
    watched_.clear();
    delete root_.data();
}

int FormPresenter::Scaled(int designPixels) const {
    return static_cast<int>(std::lround(designPixels * scale_));
}

int FormPresenter::Unscaled(int screenPixels) const {
    return static_cast<int>(std::lround(screenPixels / scale_));
}

const FormPresenter::Entry* FormPresenter::Find(vcl::TComponent* component) const {
    auto it = entries_.find(component);
    return it != entries_.end() ? &it->second : nullptr;
}

QWidget* FormPresenter::WidgetFor(vcl::TComponent* component) const {
    const Entry* entry = Find(component);
    return entry != nullptr ? entry->widget.data() : nullptr;
}

QAction* FormPresenter::ActionFor(vcl::TMenuItem* item) const {
    auto it = actions_.find(item);
    return it != actions_.end() ? it->second.data() : nullptr;
}

// ---- building ----------------------------------------------------------------

void FormPresenter::Build(vcl::TControl* control, QWidget* parentHost) {
    Entry entry;
    entry.parent = control->Parent();
    Keys keys = Keys::None;
    QWidget* widget = CreateWidget(control, parentHost, entry, keys);
    widget->setObjectName(ToQString(control->Name()));
    entry.widget = widget;
    if (entry.host == nullptr) {
        entry.host = widget;
    }
    entries_[control] = entry;

    watched_[widget] = {control, keys, false};
    widget->installEventFilter(this);
    if (entry.kind == Kind::ScrollBox) {
        QWidget* viewport = static_cast<QScrollArea*>(widget)->viewport();
        watched_[viewport] = {control, Keys::None, true};
        viewport->installEventFilter(this);
    }
    ApplyCommon(control, entry);
    for (int i = 0; i < control->ControlCount(); ++i) {
        Build(control->Control(i), entry.host);
    }
    ApplyTabOrder(control);
    Relayout(control);
}

void FormPresenter::ApplyCommon(vcl::TControl* control, const Entry& entry) {
    entry.widget->setEnabled(control->Enabled());
    entry.widget->setVisible(control->Visible());
    ApplyCaption(control, entry);
    ApplyColor(control, entry);
    ApplyHint(control, entry);
    ApplyAccessibleName(control, entry);
    switch (entry.kind) {
        case Kind::Panel:
            ApplyPanel(control, entry);
            break;
        case Kind::Edit:
            ApplyEdit(control, entry);
            break;
        case Kind::Button:
        case Kind::SpeedButton:
            ApplyGlyph(control, entry);
            break;
        case Kind::Image:
            ApplyImage(control, entry);
            break;
        case Kind::ComboBox:
            ApplyComboItems(control, entry);
            break;
        case Kind::StringGrid:
            RefreshStringGrid(entry);
            break;
        case Kind::DbGrid:
            ApplyGridGeometry(control, entry);
            SyncCurrentCell(control, entry);
            break;
        default:
            break;
    }
}

void FormPresenter::Drop(vcl::TComponent* component) {
    auto found = entries_.find(component);
    if (found == entries_.end()) {
        return;
    }
    QPointer<QWidget> widget = found->second.widget;
    // The control's widget and everything shown inside it.
    for (auto it = entries_.begin(); it != entries_.end();) {
        QWidget* w = it->second.widget;
        const bool inside = it->first == component || w == nullptr ||
                            (widget != nullptr && widget->isAncestorOf(w));
        if (inside && it->first != form_) {
            if (it->second.dbModel != nullptr) {
                it->second.dbModel->Detach();
            }
            if (it->second.kind == Kind::StringGrid && w != nullptr) {
                static_cast<StringGridView*>(w)->Detach();  // readers may ask until it goes
            }
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = watched_.begin(); it != watched_.end();) {
        it = entries_.count(it->second.control) == 0 ? watched_.erase(it) : std::next(it);
    }
    if (widget != nullptr && widget != root_) {
        widget->hide();
        // Later: the drop may come from one of the widget's own signals.
        widget->deleteLater();
    }
}

void FormPresenter::DropAll() {
    std::vector<vcl::TComponent*> all;
    for (const auto& [component, entry] : entries_) {
        if (component != form_ && entry.parent == form_) {
            all.push_back(component);
        }
    }
    for (vcl::TComponent* component : all) {
        Drop(component);
    }
    entries_.clear();
    watched_.clear();
    actions_.clear();
    if (menuBar_ != nullptr) {
        menuBar_->clear();
    }
}

// ---- layout ------------------------------------------------------------------

void FormPresenter::Relayout(vcl::TControl* parent) {
    const Entry* parentEntry = Find(parent);
    if (parentEntry == nullptr || parentEntry->host == nullptr) {
        return;
    }
    QWidget* host = parentEntry->host;
    if (parentEntry->kind == Kind::Panel && parentEntry->caption != nullptr) {
        auto* panel = static_cast<vcl::TPanel*>(parent);
        const vcl::TRect r = panel->AlignRect();
        parentEntry->caption->setGeometry(Scaled(r.left), Scaled(r.top), Scaled(r.Width()),
                                          Scaled(r.Height()));
    }
    // The model lays its controls out; the widgets only mirror that.
    QSize extent(0, 0);
    for (int i = 0; i < parent->ControlCount(); ++i) {
        vcl::TControl* c = parent->Control(i);
        const Entry* e = Find(c);
        if (e == nullptr || e->widget == nullptr || e->parent != parent) {
            continue;
        }
        QRect rect(Scaled(c->Left()), Scaled(c->Top()), Scaled(c->Width()), Scaled(c->Height()));
        if (e->kind == Kind::Label) {
            // Labels size themselves to their text.
            const QSize hint = e->widget->sizeHint();
            rect.setWidth(std::max(rect.width(), hint.width()));
            rect.setHeight(std::max(rect.height(), hint.height()));
        }
        e->widget->setGeometry(rect);
        if (c->Align() == vcl::TAlign::alNone && c->Visible()) {
            extent = extent.expandedTo(QSize(rect.right() + 1, rect.bottom() + 1));
        }
    }
    if (parentEntry->kind == Kind::ScrollBox) {
        const QRect area =
            static_cast<QScrollArea*>(parentEntry->widget.data())->viewport()->rect();
        host->resize(std::max(area.width(), extent.width()),
                     std::max(area.height(), extent.height()));
    } else if (parentEntry->kind == Kind::Form) {
        host->setMinimumSize(extent);
    }
    if (focusFrame_ != nullptr && focusFrame_->isVisible()) {
        FollowFocus(QApplication::focusWidget());
    }
}

// ---- changes -----------------------------------------------------------------

void FormPresenter::FormChanged(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::Destroyed:
            DropAll();
            form_ = nullptr;
            break;
        case ChangeKind::Color:
            ApplyColor(form_, entries_[form_]);
            break;
        case ChangeKind::Menu:
            BuildMenuBar();
            break;
        case ChangeKind::TabOrder:
            ApplyTabOrder(form_);
            break;
        case ChangeKind::ClientSize:
            // A form shown on its own takes its new size; in a frame
            // the frame decides.
            if (root_->parentWidget() == nullptr) {
                root_->resize(Scaled(form_->ClientWidth()), Scaled(form_->ClientHeight()));
            }
            break;
        default:
            break;
    }
    if (onFormChanged) {
        onFormChanged(kind);
    }
}

void FormPresenter::OnControlChanged(vcl::TComponent* component, ChangeKind kind, int col,
                                     int row) {
    if (component == form_) {
        FormChanged(kind);
        return;
    }
    if (auto* item = dynamic_cast<vcl::TMenuItem*>(component)) {
        MenuItemChanged(item, kind);
        return;
    }
    auto* control = dynamic_cast<vcl::TControl*>(component);
    const Entry* found = Find(component);
    if (found == nullptr) {
        // A control that joined the window tree after the form was shown.
        if (kind == ChangeKind::Parent && control != nullptr) {
            vcl::TControl* parent = control->Parent();
            if (const Entry* parentEntry = Find(parent)) {
                Build(control, parentEntry->host);
                ApplyTabOrder(parent);
                Relayout(parent);
            }
        }
        return;
    }
    if (kind == ChangeKind::Destroyed) {
        vcl::TControl* parent = found->parent;
        Drop(component);
        Relayout(parent);
        return;
    }
    const Entry entry = *found;  // handlers below may rebuild the table
    if (entry.widget == nullptr || control == nullptr) {
        return;
    }
    if (kind == ChangeKind::Caption || kind == ChangeKind::Hint ||
        kind == ChangeKind::AccessibleName) {
        AccessibleNameChanged(control);
    }
    if (entry.kind == Kind::StringGrid) {
        static_cast<StringGridView*>(entry.widget.data())->Announce(kind, col, row);
    }
    switch (kind) {
        case ChangeKind::Parent: {
            vcl::TControl* oldParent = entry.parent;
            Drop(component);
            Relayout(oldParent);
            if (const Entry* parentEntry = Find(control->Parent())) {
                Build(control, parentEntry->host);
                ApplyTabOrder(control->Parent());
                Relayout(control->Parent());
            }
            break;
        }
        case ChangeKind::Caption:
            ApplyCaption(control, entry);
            if (entry.kind == Kind::Label) {
                Relayout(entry.parent);
            }
            break;
        case ChangeKind::Text:
            if (entry.kind == Kind::Edit) {
                ApplyEdit(control, entry);
            } else if (entry.kind == Kind::ComboBox) {
                ApplyComboIndex(control, entry);
            }
            break;
        case ChangeKind::Enabled:
            entry.widget->setEnabled(control->Enabled());
            break;
        case ChangeKind::Visible:
            entry.widget->setVisible(control->Visible());
            Relayout(entry.parent);
            break;
        case ChangeKind::Bounds:
        case ChangeKind::Align:
            Relayout(entry.parent);
            if (entry.kind == Kind::Panel) {
                Relayout(control);  // its caption
            }
            break;
        case ChangeKind::Color:
            ApplyColor(control, entry);
            break;
        case ChangeKind::Hint:
            ApplyHint(control, entry);
            break;
        case ChangeKind::TabOrder:
            if (entry.parent != nullptr) {
                ApplyTabOrder(entry.parent);
            }
            break;
        case ChangeKind::Alignment:
            if (entry.kind == Kind::Label) {
                static_cast<QLabel*>(entry.widget.data())
                    ->setAlignment(ToQtAlignment(static_cast<vcl::TLabel*>(control)->Alignment()) |
                                   Qt::AlignTop);
            } else if (entry.kind == Kind::Panel) {
                ApplyPanel(control, entry);
            }
            break;
        case ChangeKind::Bevel:
        case ChangeKind::BorderWidth:
            if (entry.kind == Kind::Panel) {
                ApplyPanel(control, entry);
            }
            break;
        case ChangeKind::ReadOnly:
        case ChangeKind::MaxLength:
            if (entry.kind == Kind::Edit) {
                ApplyEdit(control, entry);
            }
            break;
        case ChangeKind::Glyph:
        case ChangeKind::Flat:
            ApplyGlyph(control, entry);
            break;
        case ChangeKind::Picture:
            if (entry.kind == Kind::Image) {
                ApplyImage(control, entry);
            }
            break;
        case ChangeKind::Items:
            if (entry.kind == Kind::ComboBox) {
                ApplyComboItems(control, entry);
            }
            break;
        case ChangeKind::ItemIndex:
            if (entry.kind == Kind::ComboBox) {
                ApplyComboIndex(control, entry);
            }
            break;
        case ChangeKind::Cell:
        case ChangeKind::EditorMode:
        case ChangeKind::Selection:
        case ChangeKind::TopLeft:
            if (entry.kind == Kind::StringGrid) {
                RefreshStringGrid(entry);
            }
            break;
        case ChangeKind::RowCount:
        case ChangeKind::ColCount:
        case ChangeKind::FixedRows:
        case ChangeKind::FixedCols:
        case ChangeKind::Options:
            if (entry.kind == Kind::StringGrid) {
                RefreshStringGrid(entry);
            } else if (entry.kind == Kind::DbGrid) {
                entry.dbModel->Refresh();
                ApplyGridGeometry(control, entry);
            }
            break;
        case ChangeKind::ColWidth:
        case ChangeKind::RowHeight:
            if (entry.kind == Kind::StringGrid || entry.kind == Kind::DbGrid) {
                ApplyGridGeometry(control, entry);
            }
            break;
        case ChangeKind::CurrentCell:
            if (entry.kind == Kind::StringGrid || entry.kind == Kind::DbGrid) {
                SyncCurrentCell(control, entry);
                if (entry.kind == Kind::DbGrid) {
                    entry.dbModel->headerDataChanged(Qt::Vertical, 0,
                                                     std::max(0, entry.dbModel->rowCount() - 1));
                }
            }
            break;
        case ChangeKind::Contents:
            if (entry.kind == Kind::DbGrid) {
                entry.dbModel->Refresh();
                ApplyGridGeometry(control, entry);
                SyncCurrentCell(control, entry);
            }
            break;
        default:
            break;
    }
}

}  // namespace shell::ui
