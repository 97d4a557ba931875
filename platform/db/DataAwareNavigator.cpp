// The navigator's buttons and their hints.
#include "platform/db/DataAwareControls.h"

#include <algorithm>

#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace db {

namespace {

// The two states that hold a pending edit; Refresh posts it before the dataset is closed.
bool IsEditing(DataSetState state) {
    return state == DataSetState::Edit || state == DataSetState::Insert;
}

}  // namespace

// ---- TDBNavigator ------------------------------------------------------------

class TDBNavigator::Link : public TDataLink {
  public:
    explicit Link(TDBNavigator& navigator) : navigator_(navigator) {}

  protected:
    // The three notifications lead to the same call: UpdateButtons reads the dataset's position
    // and open state afresh, so nothing has to be passed on.
    void ActiveChanged() override { navigator_.UpdateButtons(); }
    void RecordChanged(TField* /*field*/) override { navigator_.UpdateButtons(); }
    void EditingChanged() override { navigator_.UpdateButtons(); }

  private:
    TDBNavigator& navigator_;
};

// A click on a button runs its navigator's action.
class TDBNavigator::NavButton : public vcl::TSpeedButton {
  public:
    // The navigator is the button's owner component, and buttons_ keeps plain pointers to the same
    // objects.
    NavButton(TDBNavigator& navigator, TNavigateBtn button)
        : vcl::TSpeedButton(&navigator), navigator_(navigator), button_(button) {}

  protected:
    void DoClick() override { navigator_.BtnClick(button_); }

  private:
    TDBNavigator& navigator_;
    TNavigateBtn button_;
};

namespace {
struct ButtonLook {
    const char16_t* name;
    const char16_t* glyph;
    const char16_t* hint;
};
// Indexed by TNavigateBtn, so the entries must follow the order of the enum. The static_assert in
// the constructor checks only their number: swapping two entries would still compile and put the
// wrong name, glyph and hint on two buttons.
constexpr ButtonLook kButtons[] = {
    {u"First", u"first", u"Primer registro"},      {u"Prior", u"prior", u"Registro anterior"},
    {u"Next", u"next", u"Registro siguiente"},     {u"Last", u"last", u"Último registro"},
    {u"Refresh", u"refresh", u"Actualizar datos"},
};
}  // namespace

TDBNavigator::TDBNavigator(vcl::TComponent* owner)
    : vcl::TWinControl(owner), link_(std::make_unique<Link>(*this)) {
    static_assert(std::size(kButtons) == kButtonCount);
    InitDefaults(25 * kButtonCount, 25, vcl::clBtnFace);
    for (int i = 0; i < kButtonCount; ++i) {
        auto* button = new NavButton(*this, static_cast<TNavigateBtn>(i));
        button->SetName(kButtons[i].name);
        button->SetGlyphName(kButtons[i].glyph);
        button->SetParent(this);
        buttons_[i] = button;
        // Goes to the list directly. TNavigatorHints::Add would call ApplyHints, which touches
        // every entry of buttons_ while the later ones are still null.
        hints_.list_.Add(kButtons[i].hint);
    }
    // These three calls walk the whole buttons_ array, so they can run only after the loop has
    // filled it.
    ApplyHints();
    LayoutButtons();
    UpdateButtons();
}

TDBNavigator::~TDBNavigator() = default;

TDataSource* TDBNavigator::DataSource() const {
    return link_->DataSource();
}

void TDBNavigator::SetDataSource(TDataSource* source) {
    link_->SetDataSource(source);
}

void TDBNavigator::SetVisibleButtons(TNavButtonSet buttons) {
    if (buttons != visibleButtons_) {
        visibleButtons_ = buttons;
        LayoutButtons();
    }
}

vcl::TSpeedButton* TDBNavigator::Button(TNavigateBtn button) const {
    const int index = static_cast<int>(button);
    // Catches an integer cast to the enum, such as 5, before it indexes buttons_.
    if (index < 0 || index >= kButtonCount) {
        throw rtl::EListError(u"Botón del navegador fuera de rango (" + rtl::IntToStr(index) +
                              u")");
    }
    return buttons_[index];
}

void TDBNavigator::UpdateButtons() {
    // A missing or closed dataset gives nullptr here, which disables all the buttons. An open
    // dataset without records is at Bof and Eof at once, so only Refresh stays enabled.
    const TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
    const bool up = ds != nullptr && !ds->Bof();
    const bool down = ds != nullptr && !ds->Eof();
    buttons_[nbFirst]->SetEnabled(up);
    buttons_[nbPrior]->SetEnabled(up);
    buttons_[nbNext]->SetEnabled(down);
    buttons_[nbLast]->SetEnabled(down);
    buttons_[nbRefresh]->SetEnabled(ds != nullptr);
}

void TDBNavigator::ApplyHints() {
    for (int i = 0; i < kButtonCount; ++i) {
        // A button without an entry gets an empty hint, so that an earlier one does not linger.
        // With 3 hints in the list, Last and Refresh are cleared.
        buttons_[i]->SetHint(i < hints_.Count() ? hints_[i] : rtl::String());
    }
}

void TDBNavigator::LayoutButtons() {
    int shown = 0;
    for (int i = 0; i < kButtonCount; ++i) {
        shown += visibleButtons_.Contains(static_cast<TNavigateBtn>(i)) ? 1 : 0;
    }
    // The width is shared out evenly; the first buttons take the remainder.
    const int each = shown > 0 ? Width() / shown : 0;
    const int extra = shown > 0 ? Width() % shown : 0;
    int left = 0;
    // Counts the buttons shown, not the loop index, so that hidden buttons neither use up the
    // remainder nor leave a gap.
    int placed = 0;
    for (int i = 0; i < kButtonCount; ++i) {
        NavButton* button = buttons_[i];
        const bool visible = visibleButtons_.Contains(static_cast<TNavigateBtn>(i));
        button->SetVisible(visible);
        if (!visible) {
            continue;
        }
        // A width of 127 over 5 buttons gives each 25 and extra 2: widths 26, 26, 25, 25, 25,
        // which add up to 127 again.
        const int width = each + (placed < extra ? 1 : 0);
        button->SetBounds(left, 0, width, Height());
        left += width;
        ++placed;
    }
}

void TDBNavigator::BoundsChanged() {
    LayoutButtons();
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
    TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
    if (ds == nullptr) {
        return;
    }
    // Called outside the try block: when the handler raises, the dataset has not been moved and
    // OnNavClick is not reached.
    if (BeforeAction) {
        BeforeAction(this, button);
    }
    try {
        switch (button) {
            case nbFirst:
                ds->First();
                break;
            case nbPrior:
                ds->Prior();
                break;
            case nbNext:
                ds->Next();
                break;
            case nbLast:
                ds->Last();
                break;
            case nbRefresh:
                Refresh(*ds);
                break;
        }
    } catch (...) {
        // A move can raise after the cursor has already changed, for example when a calculated
        // field fails, so the buttons are brought up to date before the error goes on.
        UpdateButtons();
        throw;
    }
    // A move that stops at either end changes Bof/Eof without a data change.
    UpdateButtons();
    if (OnNavClick) {
        OnNavClick(this, button);
    }
}

void TDBNavigator::Refresh(TDataSet& ds) {
    // Posted before the check below, so that a change this edit adds to the log is counted too.
    if (IsEditing(ds.State())) {
        ds.Post();
    }
    // Re-opening a client dataset would drop its logged changes.
    if (const auto* client = dynamic_cast<const TClientDataSet*>(&ds)) {
        if (client->ChangeCount() > 0) {
            throw rtl::EDatabaseError(
                u"Aplique o cancele los cambios pendientes antes de refrescar");
        }
    }
    // Read before Close, after which RecNo gives 0.
    const int recNo = ds.RecNo();
    // One whole-record change for the sources, not a close and an open.
    ds.DisableControls();
    try {
        ds.Close();
        ds.Open();
        // Open already stands on the first record, so 0 (there was none) and 1 need no move.
        // SetRecNo clamps: record 12 of a dataset that now has 10 becomes record 10.
        if (recNo > 1) {
            ds.SetRecNo(recNo);
        }
    } catch (...) {
        // Every DisableControls needs its EnableControls, on failure too; otherwise the data
        // sources would hear nothing more from this dataset. If the re-open failed, this call also
        // tells them that it is closed.
        ds.EnableControls();
        throw;
    }
    ds.EnableControls();
}

vcl::TEventRef TDBNavigator::FindEvent(rtl::StringView name) {
    // Event names match without regard to case; other names go to the base class.
    if (rtl::SameText(name, u"BeforeAction")) {
        return vcl::TEventRef::To(BeforeAction);
    }
    if (rtl::SameText(name, u"OnNavClick")) {
        return vcl::TEventRef::To(OnNavClick);
    }
    return vcl::TWinControl::FindEvent(name);
}

// ---- TNavigatorHints ---------------------------------------------------------

void TNavigatorHints::Set(int index, rtl::StringView hint) {
    list_[index] = rtl::String(hint);
    Changed();
}

int TNavigatorHints::Add(rtl::StringView hint) {
    const int index = list_.Add(hint);
    Changed();
    return index;
}

void TNavigatorHints::Delete(int index) {
    list_.Delete(index);
    Changed();
}

void TNavigatorHints::Clear() {
    list_.Clear();
    Changed();
}

void TNavigatorHints::SetText(rtl::StringView text) {
    list_.SetText(text);
    Changed();
}

void TNavigatorHints::Changed() {
    // All buttons are set again because an edit of the list can shift entries. Deleting index 1
    // gives Prior the hint of Next and leaves Refresh with none.
    navigator_.ApplyHints();
}

}  // namespace db
