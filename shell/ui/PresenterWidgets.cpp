/*
 * Builds the Qt widget for a model control and copies the model's properties onto it. CreateWidget
 * chooses the widget by the control's class, records the kind in the entry and connects the user's
 * clicks, typing and choices to the model; the Apply methods rely on that kind for their casts.
 * The model has the last word: after typing or a combo choice the widget is refreshed from it.
 * syncing_ is above zero during edit and combo refreshes, so that their handlers do not take a
 * refresh for user input. The focus order is also read from the model and handed to Qt as one
 * chain.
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

namespace {
// The text of disabled fields: 5:1 or better on the light greys they get.
const QColor kDisabledText(0x40, 0x40, 0x40);
}  // namespace

using namespace presenter;
using vcl::ChangeKind;

// ---- widgets -----------------------------------------------------------------

QWidget* FormPresenter::CreateWidget(vcl::TControl* control, QWidget* parentHost, Entry& entry,
                                     Keys& keys) {
    // The first matching class wins, so a class derived from another one tested here has to come
    // before it. Branches that do not set keys leave the caller's value in place.
    if (auto* grid = dynamic_cast<db::TDBGrid*>(control)) {
        entry.kind = Kind::DbGrid;
        keys = Keys::Grid;
        return CreateDbGrid(grid, parentHost, entry);
    }
    if (auto* grid = dynamic_cast<vcl::TStringGrid*>(control)) {
        entry.kind = Kind::StringGrid;
        keys = Keys::Grid;
        return CreateStringGrid(grid, parentHost);
    }
    if (auto* edit = dynamic_cast<vcl::TEdit*>(control)) {
        entry.kind = Kind::Edit;
        keys = Keys::EditKeys;
        auto* line = new QLineEdit(parentHost);
        // textEdited reports the user's typing and not setText, so a refresh from the model does
        // not come back here as an edit.
        connect(line, &QLineEdit::textEdited, this, [this, edit](const QString& text) {
            if (syncing_ > 0 || Find(edit) == nullptr) {
                return;
            }
            vcl::SetEditText(edit, FromQString(text));
            // Looked up again because the entry may be gone once the model has reacted to the new
            // text.
            if (const Entry* e = Find(edit)) {
                ApplyEdit(edit, *e);  // shows what the model kept
            }
        });
        return line;
    }
    // A TBitBtn is expected to take this branch too, since ApplyGlyph casts its widget to
    // QPushButton.
    if (dynamic_cast<vcl::TButton*>(control) != nullptr) {
        entry.kind = Kind::Button;
        keys = Keys::Forward;
        auto* button = new QPushButton(parentHost);
        // In a QDialog an auto-default button with the focus turns Enter into a click of its own
        // accord.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, control] {
            // The lambda holds a bare pointer that may outlive the control, so it is used only
            // while Find still knows it.
            if (Find(control) != nullptr) {
                vcl::Click(control);
            }
        });
        return button;
    }
    if (dynamic_cast<vcl::TSpeedButton*>(control) != nullptr) {
        entry.kind = Kind::SpeedButton;
        // With Qt::TabFocus alone a mouse click does not take the focus away from the field in
        // use.
        auto* button = new QToolButton(parentHost);
        // Reachable by Tab (and pressed with Space) like any other button.
        button->setFocusPolicy(Qt::TabFocus);
        button->setIconSize(QSize(Scaled(16), Scaled(16)));
        connect(button, &QToolButton::clicked, this, [this, control] {
            if (Find(control) != nullptr) {
                vcl::Click(control);
            }
        });
        return button;
    }
    if (auto* combo = dynamic_cast<vcl::TComboBox*>(control)) {
        entry.kind = Kind::ComboBox;
        keys = Keys::Forward;
        auto* box = new QComboBox(parentHost);
        // activated comes from a choice by the user, even of the item already shown, and not from
        // setCurrentIndex.
        connect(box, &QComboBox::activated, this, [this, combo](int index) {
            if (syncing_ > 0 || Find(combo) == nullptr) {
                return;
            }
            vcl::SelectItem(combo, index);
            // The model may have settled on another index, or the control may have gone, so the
            // box is set from a fresh lookup.
            if (const Entry* e = Find(combo)) {
                ApplyComboIndex(combo, *e);
            }
        });
        return box;
    }
    if (dynamic_cast<vcl::TLabel*>(control) != nullptr) {
        entry.kind = Kind::Label;
        auto* label = new QLabel(parentHost);
        // By default QLabel guesses whether a text is rich text; a caption that looks like markup
        // has to show as written.
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    if (dynamic_cast<vcl::TImage*>(control) != nullptr) {
        entry.kind = Kind::Image;
        return new QLabel(parentHost);
    }
    if (dynamic_cast<vcl::TGroupBox*>(control) != nullptr) {
        entry.kind = Kind::GroupBox;
        auto* box = new QGroupBox(parentHost);
        // AppendFocusOrder also reads this policy: the box itself is left out of the Tab chain,
        // but its children are still visited.
        box->setFocusPolicy(Qt::NoFocus);
        return box;
    }
    if (dynamic_cast<vcl::TPanel*>(control) != nullptr) {
        entry.kind = Kind::Panel;
        auto* frame = new QFrame(parentHost);
        frame->setFocusPolicy(Qt::NoFocus);
        // The caption is a child label of the frame. It lets the mouse through to the panel and
        // lies below its siblings, so that it does not cover the controls placed on the panel.
        auto* caption = new QLabel(frame);
        caption->setTextFormat(Qt::PlainText);
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        caption->lower();
        entry.caption = caption;
        return frame;
    }
    if (dynamic_cast<vcl::TScrollBox*>(control) != nullptr) {
        entry.kind = Kind::ScrollBox;
        auto* area = new QScrollArea(parentHost);
        area->setFocusPolicy(Qt::NoFocus);
        // The inner widget keeps the size it is given instead of following the viewport, and
        // scroll bars appear when it is larger.
        area->setWidgetResizable(false);
        auto* inner = new QWidget;
        // The scroll area takes ownership of the inner widget, which is why it is created without
        // a parent.
        area->setWidget(inner);
        entry.host = inner;
        return area;
    }
    // A class with no branch of its own still gets a plain widget, so the result is not null and
    // can hold children.
    auto* box = new QWidget(parentHost);
    entry.kind =
        dynamic_cast<vcl::TWinControl*>(control) != nullptr ? Kind::Container : Kind::Unknown;
    return box;
}

// ---- properties --------------------------------------------------------------

void FormPresenter::ApplyCaption(vcl::TControl* control, const Entry& entry) {
    // Labels and panels have no mnemonic to offer, so "&Name" shows there as "Name"; group boxes
    // and buttons pass the '&' on to Qt, which underlines the N.
    const rtl::String& caption = control->Caption();
    switch (entry.kind) {
        case Kind::Label:
            static_cast<QLabel*>(entry.widget.data())->setText(WithoutMnemonic(caption));
            break;
        case Kind::GroupBox:
            static_cast<QGroupBox*>(entry.widget.data())->setTitle(ToQString(caption));
            break;
        case Kind::Panel:
            if (entry.caption != nullptr) {
                static_cast<QLabel*>(entry.caption.data())->setText(WithoutMnemonic(caption));
                entry.caption->setVisible(!caption.empty());  // nothing for a reader to read
            }
            break;
        case Kind::Button:
            static_cast<QPushButton*>(entry.widget.data())->setText(ToQString(caption));
            break;
        case Kind::SpeedButton: {
            auto* button = static_cast<QToolButton*>(entry.widget.data());
            button->setText(ToQString(caption));
            // The style depends on the icon already set, so ApplyGlyph sets the icon before it
            // calls this method. No caption gives the icon alone, a caption without an icon the
            // text alone, and both give the text beside the icon.
            button->setToolButtonStyle(caption.empty()           ? Qt::ToolButtonIconOnly
                                       : button->icon().isNull() ? Qt::ToolButtonTextOnly
                                                                 : Qt::ToolButtonTextBesideIcon);
            // The tooltip of a speed button can fall back to its caption, so it is worked out
            // again here.
            ApplyHint(control, entry);
            break;
        }
        default:
            break;
    }
}

void FormPresenter::ApplyColor(vcl::TControl* control, const Entry& entry) {
    QWidget* widget = entry.widget;
    const QColor color = ToQColor(control->Color());
    QPalette palette = widget->palette();
    switch (entry.kind) {
        case Kind::Edit:
        case Kind::ComboBox:
        case Kind::StringGrid:
        case Kind::DbGrid:
            palette.setColor(QPalette::Base, color);
            // Disabled and read-only fields stay readable: dark text on
            // whatever light colour the form gives them.
            palette.setColor(QPalette::Disabled, QPalette::Base, color);
            // Which role draws the disabled text depends on the widget and the style, so all three
            // get the dark colour.
            palette.setColor(QPalette::Disabled, QPalette::Text, kDisabledText);
            palette.setColor(QPalette::Disabled, QPalette::WindowText, kDisabledText);
            palette.setColor(QPalette::Disabled, QPalette::ButtonText, kDisabledText);
            widget->setPalette(palette);
            break;
        case Kind::Label:
        case Kind::Image:
            // Drawn on the parent unless given a colour of their own.
            if (control->Color() != vcl::clBtnFace) {
                palette.setColor(QPalette::Window, color);
                widget->setPalette(palette);
                // A child widget does not fill its background by default; without this the parent
                // would show through and the colour would have no effect.
                widget->setAutoFillBackground(true);
            }
            break;
        // Buttons keep the colours of the Qt style.
        case Kind::Button:
        case Kind::SpeedButton:
            break;
        case Kind::ScrollBox:
            palette.setColor(QPalette::Window, color);
            // The inner widget is coloured rather than the scroll area, because it is what shows
            // behind the controls.
            entry.host->setPalette(palette);
            entry.host->setAutoFillBackground(true);
            break;
        default:
            palette.setColor(QPalette::Window, color);
            widget->setPalette(palette);
            widget->setAutoFillBackground(true);
            break;
    }
}

// With ShowHint on, "Save|Saves the file" gives "Save". A speed button left without a tip tries
// its hint even with ShowHint off, then the text for its glyph name if the hint is empty, and last
// its caption. A hint with nothing before the '|' goes straight to the caption.
void FormPresenter::ApplyHint(vcl::TControl* control, const Entry& entry) {
    QString tip = control->ShowHint() ? ShortHint(control->Hint()) : QString();
    if (entry.kind == Kind::SpeedButton && tip.isEmpty()) {
        // A button that shows only a glyph still says what it does.
        auto* speed = static_cast<vcl::TSpeedButton*>(control);
        tip = !speed->Hint().empty() ? ShortHint(speed->Hint()) : GlyphToolTip(speed->GlyphName());
        if (tip.isEmpty()) {
            tip = WithoutMnemonic(speed->Caption());
        }
    }
    entry.widget->setToolTip(tip);
}

void FormPresenter::ApplyPanel(vcl::TControl* control, const Entry& entry) {
    auto* panel = static_cast<vcl::TPanel*>(control);
    auto* frame = static_cast<QFrame*>(entry.widget.data());
    const vcl::TBevelCut outer = panel->BevelOuter();
    // Without a visible outer bevel the inner one decides whether there is a frame at all.
    if (outer == vcl::TBevelCut::bvNone || outer == vcl::TBevelCut::bvSpace) {
        frame->setFrameStyle(panel->BevelInner() == vcl::TBevelCut::bvNone
                                 ? QFrame::NoFrame
                                 : QFrame::Panel | QFrame::Sunken);
    } else {
        frame->setFrameStyle(
            QFrame::Panel | (outer == vcl::TBevelCut::bvLowered ? QFrame::Sunken : QFrame::Raised));
    }
    // One pixel for each bevel that is not bvNone: two bevels give 2. With none the count is 0 and
    // becomes 1, which does not show because the style is then NoFrame.
    frame->setLineWidth(std::max(1, BevelCount(*panel)));
    if (entry.caption != nullptr) {
        static_cast<QLabel*>(entry.caption.data())
            ->setAlignment(ToQtAlignment(panel->Alignment()) | Qt::AlignVCenter);
    }
    // Comes last, since the frame style and line width set above change the room left inside the
    // panel.
    Relayout(control);
}

void FormPresenter::ApplyEdit(vcl::TControl* control, const Entry& entry) {
    auto* edit = static_cast<vcl::TEdit*>(control);
    auto* line = static_cast<QLineEdit*>(entry.widget.data());
    Syncing syncing(syncing_);
    const QString text = ToQString(edit->Text());
    // Set before the text, because QLineEdit cuts a text longer than its limit. A model length of
    // 0 or less means no limit of its own, and 32767 is the QLineEdit default.
    line->setMaxLength(edit->MaxLength() > 0 ? edit->MaxLength() : 32767);
    // Setting an equal text would still move the cursor and drop the selection and undo history
    // while the user types.
    if (line->text() != text) {
        // A field the user is not in shows the start of its text.
        const int cursor = line->hasFocus() ? line->cursorPosition() : 0;
        line->setText(text);
        // The new text may be shorter: with the cursor at 5 and three characters kept by the
        // model, it goes to 3.
        line->setCursorPosition(std::min<int>(cursor, static_cast<int>(text.size())));
    }
    line->setReadOnly(edit->ReadOnly());
}

void FormPresenter::ApplyGlyph(vcl::TControl* control, const Entry& entry) {
    if (entry.kind == Kind::SpeedButton) {
        auto* speed = static_cast<vcl::TSpeedButton*>(control);
        auto* button = static_cast<QToolButton*>(entry.widget.data());
        button->setAutoRaise(speed->Flat());
        button->setIcon(ButtonIcon(speed->Glyph(), speed->GlyphName(), button->style()));
        // Called after setIcon, because the button style chosen there depends on whether an icon
        // is present.
        ApplyCaption(control, entry);
        return;
    }
    if (auto* bit = dynamic_cast<vcl::TBitBtn*>(control)) {
        auto* button = static_cast<QPushButton*>(entry.widget.data());
        button->setIcon(ButtonIcon(bit->Glyph(), bit->GlyphName(), button->style()));
    }
}

void FormPresenter::ApplyImage(vcl::TControl* control, const Entry& entry) {
    auto* image = static_cast<vcl::TImage*>(control);
    auto* label = static_cast<QLabel*>(entry.widget.data());
    label->setPixmap(QPixmap::fromImage(ToQImage(image->Picture())));
    label->setScaledContents(image->Stretch());
    // The | binds tighter than the ?:, so left and top together form the alternative to centring.
    // With scaled contents the picture fills the label and the alignment makes no difference.
    label->setAlignment(image->Center() ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
}

void FormPresenter::ApplyComboItems(vcl::TControl* control, const Entry& entry) {
    auto* combo = static_cast<vcl::TComboBox*>(control);
    auto* box = static_cast<QComboBox*>(entry.widget.data());
    Syncing syncing(syncing_);
    box->clear();
    for (int i = 0; i < combo->ItemCount(); ++i) {
        box->addItem(ToQString(combo->Item(i)));
    }
    // Needed even for an index of -1: adding to an empty box makes Qt select its first item, which
    // the model may not have chosen.
    box->setCurrentIndex(combo->ItemIndex());
}

void FormPresenter::ApplyComboIndex(vcl::TControl* control, const Entry& entry) {
    auto* combo = static_cast<vcl::TComboBox*>(control);
    auto* box = static_cast<QComboBox*>(entry.widget.data());
    Syncing syncing(syncing_);
    // If the counts differ, the index would point into an outdated list, so the box is refilled,
    // which sets the index too. The nested Syncing takes the counter from 1 to 2 and back; a plain
    // flag would be cleared too early.
    if (box->count() != combo->ItemCount()) {
        ApplyComboItems(control, entry);
        return;
    }
    box->setCurrentIndex(combo->ItemIndex());
}

// The focus order of a container: its windowed children in their tab
// order, each with what it contains; buttons that are not windowed go after
// the last sibling to their left.
void FormPresenter::AppendFocusOrder(vcl::TControl* parent, std::vector<QWidget*>& out) const {
    std::vector<vcl::TControl*> order;
    for (int i = 0; i < parent->TabControlCount(); ++i) {
        order.push_back(parent->TabControl(i));
    }
    for (int i = 0; i < parent->ControlCount(); ++i) {
        vcl::TControl* c = parent->Control(i);
        const Entry* e = Find(c);
        if (e == nullptr || e->kind != Kind::SpeedButton) {
            continue;
        }
        size_t at = 0;
        for (size_t k = 0; k < order.size(); ++k) {
            // With siblings at Left 10 and 100, a button at 50 gets position 1, between them, and
            // one at 5 gets position 0. Buttons already inserted count as siblings, so one at 70
            // then lands after the one at 50. Only Left is compared, not Top.
            if (order[k]->Left() < c->Left()) {
                at = k + 1;
            }
        }
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), c);
    }
    for (vcl::TControl* c : order) {
        const Entry* e = Find(c);
        // A control without a widget is skipped together with everything it contains.
        if (e == nullptr || e->widget == nullptr) {
            continue;
        }
        if (e->widget->focusPolicy() != Qt::NoFocus) {
            out.push_back(e->widget);
        }
        // Outside the focus test on purpose: panels and group boxes take no focus themselves, but
        // their children belong in the chain right here.
        AppendFocusOrder(c, out);
    }
}

// The chain is built for the whole form whichever container changed, because the last widget of
// one container has to lead to the first of the next.
void FormPresenter::ApplyTabOrder(vcl::TControl* /*parent*/) {
    if (form_ == nullptr) {
        return;
    }
    std::vector<QWidget*> order;
    AppendFocusOrder(form_, order);
    // Each call places one widget directly after the one before it, so the pairs have to run from
    // front to back. With fewer than two widgets nothing is done.
    for (size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

}  // namespace shell::ui
