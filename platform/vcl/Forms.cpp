/*
 * Implements forms and data modules, and carries change notices from components to the observers
 * of their form. NotifyChange finds the form through GetParentForm, and the form passes the notice
 * to its own observer list. A process-wide count of registrations lets NotifyChange return early
 * when nobody listens, so it must stay in step with those lists. Forms also keep a client size
 * apart from the outer size, and run the close sequence.
 */
#include "platform/vcl/Forms.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

namespace vcl {

namespace {
// Observers registered on all forms of the process: notifications cost a
// single test while it is zero.
int observerCount = 0;
}  // namespace

void NotifyChange(TComponent* component, ChangeKind kind, int col, int row) {
    if (observerCount == 0 || component == nullptr) {
        return;
    }
    // The count covers all forms, so a form without observers can still be reached here; its empty
    // list then makes the call do nothing.
    if (TCustomForm* form = GetParentForm(component)) {
        form->NotifyObservers(component, kind, col, row);
    }
}

TCustomForm* GetParentForm(TComponent* component) {
    // Parents come before owners, as a control may sit in the window of a form that does not own
    // it. One whose topmost parent is no form, such as a control not yet placed, falls through to
    // the owner search.
    if (auto* control = dynamic_cast<TControl*>(component)) {
        TControl* top = control;
        while (top->Parent() != nullptr) {
            top = top->Parent();
        }
        if (auto* form = dynamic_cast<TCustomForm*>(top)) {
            return form;
        }
    }
    for (TComponent* c = component; c != nullptr; c = c->Owner()) {
        if (auto* form = dynamic_cast<TCustomForm*>(c)) {
            return form;
        }
    }
    return nullptr;
}

void TDataModule::AfterConstruction() {
    // Must come before the test of OnCreate: the handler may only be bound during this call.
    TCreatable::AfterConstruction();
    if (OnCreate) {
        OnCreate(this);
    }
}

TEventRef TDataModule::FindEvent(rtl::StringView name) {
    if (rtl::SameText(name, u"OnCreate")) {
        return TEventRef::To(OnCreate);
    }
    return TCreatable::FindEvent(name);
}

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
    InitVisible(false);
}

TCustomForm::~TCustomForm() {
    if (!observers_.empty()) {
        // Runs while the observer list still exists, but the derived form's destructor has already
        // finished, so observers must not use the component as anything beyond a TCustomForm.
        NotifyObservers(this, ChangeKind::Destroyed, -1, -1);
        // Observers that removed themselves during the notice have already lowered the count; only
        // those left are subtracted.
        observerCount -= static_cast<int>(observers_.size());
        observers_.clear();
    }
    if (handle_ != 0) {
        handles::Release(handle_);
    }
}

void TCustomForm::SetBounds(int width, int height) {
    SetBounds(Left(), Top(), width, height);
}

void TCustomForm::SetClientWidth(int w) {
    w = std::max(w, 0);
    if (w != clientWidth_) {
        clientWidth_ = w;
        NotifyChange(this, ChangeKind::ClientSize);
        Realign();
    }
}

void TCustomForm::SetClientHeight(int h) {
    h = std::max(h, 0);
    if (h != clientHeight_) {
        clientHeight_ = h;
        NotifyChange(this, ChangeKind::ClientSize);
        Realign();
    }
}

void TCustomForm::SetClientSize(int w, int h) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    // The outer size follows; its own change moves the client by as much.
    TControl::SetBounds(Left(), Top(), Width() + w - clientWidth_, Height() + h - clientHeight_);
    // These must follow the outer change, which is computed from the old client size. With outer
    // width 400 and client width 390, asking for 500 gives 400 + 500 - 390 = 510, so the frame
    // stays 10. If the client size already followed, both calls do nothing.
    SetClientWidth(w);
    SetClientHeight(h);
}

void TCustomForm::Resized(int dw, int dh) {
    // Shrinking past the frame stops at 0: a client width of 10 with dw = -30 becomes 0, not -20.
    clientWidth_ = std::max(clientWidth_ + dw, 0);
    clientHeight_ = std::max(clientHeight_ + dh, 0);
    NotifyChange(this, ChangeKind::ClientSize);
}

HWND TCustomForm::Handle() {
    if (handle_ == 0) {
        handle_ = handles::Allocate(this);
    }
    return handle_;
}

bool TCustomForm::Close() {
    bool canClose = true;
    if (OnCloseQuery) {
        OnCloseQuery(this, canClose);
    }
    if (!canClose) {
        return false;
    }
    // Hiding is the default, so a form without an OnClose handler closes. A handler that throws
    // leaves the form neither hidden by this call nor marked closed.
    TCloseAction action = TCloseAction::caHide;
    if (OnClose) {
        OnClose(this, action);
    }
    if (action == TCloseAction::caNone) {
        return false;
    }
    Hide();
    closed_ = true;
    return true;
}

void TCustomForm::SetMenu(TMainMenu* menu) {
    if (menu != menu_) {
        menu_ = menu;
        NotifyChange(this, ChangeKind::Menu);
    }
}

void TCustomForm::SetIcon(TBitmap icon) {
    icon_ = std::move(icon);
    NotifyChange(this, ChangeKind::Picture);
}

void TCustomForm::AddObserver(IChangeObserver* observer) {
    // A duplicate is ignored, so each list entry stands for exactly one unit of observerCount.
    if (observer == nullptr ||
        std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
        return;
    }
    observers_.push_back(observer);
    ++observerCount;
}

void TCustomForm::RemoveObserver(IChangeObserver* observer) {
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it != observers_.end()) {
        observers_.erase(it);
        --observerCount;
    }
}

void TCustomForm::NotifyObservers(TComponent* component, ChangeKind kind, int col, int row) {
    // A copy: an observer may remove itself while being told.
    const std::vector<IChangeObserver*> observers = observers_;
    for (IChangeObserver* o : observers) {
        // An observer removed by an earlier one in this round may already be destroyed, so it is
        // looked up again before the call. One added during the round is first told at the next
        // change.
        if (std::find(observers_.begin(), observers_.end(), o) != observers_.end()) {
            o->OnControlChanged(component, kind, col, row);
        }
    }
}

void TCustomForm::AfterConstruction() {
    TCreatable::AfterConstruction();
    if (OnCreate) {
        OnCreate(this);
    }
}

TEventRef TCustomForm::FindEvent(rtl::StringView name) {
    if (rtl::SameText(name, u"OnCreate")) {
        return TEventRef::To(OnCreate);
    }
    if (rtl::SameText(name, u"OnCloseQuery")) {
        return TEventRef::To(OnCloseQuery);
    }
    if (rtl::SameText(name, u"OnClose")) {
        return TEventRef::To(OnClose);
    }
    return TWinControl::FindEvent(name);
}

}  // namespace vcl
