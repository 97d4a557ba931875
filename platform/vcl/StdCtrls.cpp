/*
 * Implements the labels, edits, buttons, group boxes and combo boxes of a form. Setters compare
 * first, then store the value, then call NotifyChange, so setting the same value again is silent.
 * In an edit, typing and pasting apply their limits and then go through SetText, which also fires
 * OnChange. A combo box keeps its texts, their data and the chosen index in step, and its own
 * setters notify without firing OnChange.
 */
#include "platform/vcl/StdCtrls.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace vcl {

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
    InitDefaults(65, 17, clBtnFace);
}

TLabel::~TLabel() {
    // Takes the label out of its control's labels_, which would otherwise keep a pointer to a
    // destroyed label.
    SetFocusControl(nullptr);
}

void TLabel::SetFocusControl(TWinControl* control) {
    if (control == focusControl_) {
        return;
    }
    TWinControl* before = focusControl_;
    if (before != nullptr) {
        std::erase(before->labels_, this);
    }
    focusControl_ = control;
    if (control != nullptr) {
        control->labels_.push_back(this);
    }
    // Both links are already updated here, so a listener that works out the name again sees the
    // final state. Moving a label from one control to another notifies the old one, then the new
    // one; a null on either side is skipped.
    for (TWinControl* named : {before, control}) {
        if (named != nullptr) {
            NotifyChange(named, ChangeKind::AccessibleName);
        }
    }
}

void TLabel::SetAlignment(TAlignment alignment) {
    if (alignment != alignment_) {
        alignment_ = alignment;
        NotifyChange(this, ChangeKind::Alignment);
    }
}

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner) {
    InitDefaults(185, 105, clBtnFace);
}

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
    InitDefaults(121, 21, clWindow);
}

void TEdit::SetText(rtl::StringView text) {
    if (text == text_) {
        return;
    }
    // A new string is built before text_ is replaced, which matters because Backspace passes a
    // view into text_ itself.
    text_ = rtl::String(text);
    NotifyChange(this, ChangeKind::Text);
    // Runs last, so the handler reads the new text. A handler that sets the same text again stops
    // at the comparison above instead of recursing.
    if (OnChange) {
        OnChange(this);
    }
}

void TEdit::SetMaxLength(int length) {
    if (length < 0) {
        throw rtl::EListError(u"La longitud máxima no puede ser negativa");
    }
    // 0 means no limit. Text already longer than a new limit is not cut; the limit acts on later
    // typing and pasting.
    if (length != maxLength_) {
        maxLength_ = length;
        NotifyChange(this, ChangeKind::MaxLength);
    }
}

void TEdit::SetReadOnly(bool readOnly) {
    if (readOnly != readOnly_) {
        readOnly_ = readOnly;
        NotifyChange(this, ChangeKind::ReadOnly);
    }
}

void TEdit::KeyPressDefault(char16_t& key) {
    if (readOnly_) {
        return;
    }
    // Tested before the control characters below, because Backspace is one of them (8) and would
    // be dropped there.
    if (key == VK_BACK) {
        if (!text_.empty()) {
            SetText(rtl::StringView(text_).substr(0, text_.size() - 1));
        }
        return;
    }
    // Tab, Enter and Escape arrive as key presses too, but add nothing to the text.
    if (key < 32) {
        return;
    }
    if (maxLength_ > 0 && static_cast<int>(text_.size()) >= maxLength_) {
        return;
    }
    SetText(text_ + key);
}

bool TEdit::UserSetText(rtl::StringView text) {
    // With a limit of 3, "abcdef" is stored as "abc".
    if (maxLength_ > 0 && static_cast<int>(text.size()) > maxLength_) {
        text = text.substr(0, maxLength_);
    }
    SetText(text);
    return true;
}

TEventRef TEdit::FindEvent(rtl::StringView name) {
    if (rtl::SameText(name, u"OnChange")) {
        return TEventRef::To(OnChange);
    }
    return TWinControl::FindEvent(name);
}

TButton::TButton(TComponent* owner) : TWinControl(owner) {
    InitDefaults(75, 25, clBtnFace);
}

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner) {
    InitDefaults(145, 21, clWindow);
}

int64_t TComboBox::ItemData(int index) const {
    if (index < 0 || index >= ItemCount()) {
        throw rtl::EListError(u"Índice de lista fuera de los límites (" + rtl::IntToStr(index) +
                              u")");
    }
    // data_ runs parallel to items_: one entry per item, under the same index.
    return data_[index];
}

int TComboBox::AddItem(rtl::StringView text, int64_t data) {
    const int index = items_.Add(text);
    data_.push_back(data);
    NotifyChange(this, ChangeKind::Items, index);
    return index;
}

void TComboBox::ClearItems() {
    items_.Clear();
    data_.clear();
    NotifyChange(this, ChangeKind::Items);
    // -1 is valid even for an empty list, and it also clears the text.
    SetItemIndex(-1);
}

void TComboBox::SetItemIndex(int index) {
    if (index < -1 || index >= ItemCount()) {
        throw rtl::EListError(u"Índice de lista fuera de los límites (" + rtl::IntToStr(index) +
                              u")");
    }
    // Index and text are compared separately. Going from one item to another with the same text
    // reports only ItemIndex; going to -1 from a typed text that was in no item reports only Text.
    const bool changed = index != itemIndex_;
    itemIndex_ = index;
    const rtl::String text = index >= 0 ? items_[index] : rtl::String();
    if (text != text_) {
        text_ = text;
        NotifyChange(this, ChangeKind::Text);
    }
    if (changed) {
        NotifyChange(this, ChangeKind::ItemIndex);
    }
}

void TComboBox::SetText(rtl::StringView text) {
    const int index = items_.IndexOf(text);
    if (index >= 0) {
        SetItemIndex(index);
        return;
    }
    // Text that matches no item depends on the style. With items "Rojo" and "Verde", setting
    // "Azul" leaves a csDropDownList with no choice and empty text, while the other styles keep
    // "Azul" with index -1.
    if (style_ == TComboBoxStyle::csDropDownList) {
        SetItemIndex(-1);
        return;
    }
    if (itemIndex_ != -1) {
        itemIndex_ = -1;
        NotifyChange(this, ChangeKind::ItemIndex);
    }
    if (text != text_) {
        text_ = rtl::String(text);
        NotifyChange(this, ChangeKind::Text);
    }
}

TEventRef TComboBox::FindEvent(rtl::StringView name) {
    if (rtl::SameText(name, u"OnChange")) {
        return TEventRef::To(OnChange);
    }
    return TWinControl::FindEvent(name);
}

}  // namespace vcl
