// Standard controls: labels, group boxes, edits, buttons and combo boxes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Api.h"
#include "platform/rtl/StringList.h"
#include "platform/vcl/Control.h"

namespace vcl {

class RRHH_API TLabel : public TGraphicControl {
  public:
    explicit TLabel(TComponent* owner);
    ~TLabel() override;
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    // The control this label stands beside: a screen reader calls it by
    // the label's caption. Cleared when that control goes.
    TWinControl* FocusControl() const { return focusControl_; }
    void SetFocusControl(TWinControl* control);

  private:
    friend class TWinControl;
    TAlignment alignment_ = TAlignment::taLeftJustify;
    TWinControl* focusControl_ = nullptr;
};

// A framed, captioned container.
class RRHH_API TGroupBox : public TWinControl {
  public:
    explicit TGroupBox(TComponent* owner);
    // Below the caption (an 8-point line) and inside the 2-pixel frame.
    TRect AlignRect() const override { return {2, 15, Width() - 2, Height() - 2}; }
};

// A single-line edit. OnChange fires whenever the text changes, by code or
// by the user; MaxLength (0: no limit) and ReadOnly only restrict typing.
class RRHH_API TEdit : public TWinControl {
  public:
    explicit TEdit(TComponent* owner);

    const rtl::String& Text() const { return text_; }
    void SetText(rtl::StringView text);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);

    TNotifyEvent OnChange;
    TEventRef FindEvent(rtl::StringView name) override;

  protected:
    // Typing: printable characters are appended, Backspace removes the last
    // one; nothing changes when read-only or at MaxLength.
    void KeyPressDefault(char16_t& key) override;
    // Text replaced by the user (a paste): cut at MaxLength. False when the
    // control refuses it.
    virtual bool UserSetText(rtl::StringView text);
    friend struct InputDispatch;

  private:
    rtl::String text_;
    int maxLength_ = 0;
    bool readOnly_ = false;
};

class RRHH_API TButton : public TWinControl {
  public:
    explicit TButton(TComponent* owner);
};

enum class TComboBoxStyle { csDropDown, csDropDownList };

// A list of items with one chosen (ItemIndex, -1 for none). Each item may
// carry an integer (e.g. a company code). OnChange fires when the user picks
// an item, not when code sets ItemIndex.
class RRHH_API TComboBox : public TWinControl {
  public:
    explicit TComboBox(TComponent* owner);

    int ItemCount() const { return items_.Count(); }
    const rtl::StringList& Items() const { return items_; }
    const rtl::String& Item(int index) const { return items_[index]; }
    int64_t ItemData(int index) const;
    int AddItem(rtl::StringView text, int64_t data = 0);
    void ClearItems();

    // -1 clears the choice; other values outside the list are an error.
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index);
    // The chosen item's text (or the typed text of a drop-down).
    const rtl::String& Text() const { return text_; }
    void SetText(rtl::StringView text);
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle style) { style_ = style; }

    TNotifyEvent OnChange;
    TEventRef FindEvent(rtl::StringView name) override;

  private:
    rtl::StringList items_;
    std::vector<int64_t> data_;
    int itemIndex_ = -1;
    rtl::String text_;
    TComboBoxStyle style_ = TComboBoxStyle::csDropDown;
};

}  // namespace vcl
