// Forms and data modules.
#pragma once

#include <vector>

#include "platform/rtl/Api.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Control.h"
#include "platform/vcl/Handles.h"

namespace vcl {

class TMainMenu;

// A data module: a container of non-visual components with a create event.
class RRHH_API TDataModule : public TCreatable {
  public:
    explicit TDataModule(TComponent* owner) : TCreatable(owner) {}
    TNotifyEvent OnCreate;
    // Resolves the resource's bindings, then raises OnCreate.
    void AfterConstruction() override;
    TEventRef FindEvent(rtl::StringView name) override;
};

// A top-level window. Its handle exists from the first request until the
// form is destroyed. A form starts hidden.
class RRHH_API TCustomForm : public TWinControl {
  public:
    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;

    using TControl::SetBounds;
    // Outer size; the position stays.
    void SetBounds(int width, int height);
    // The client area is kept apart from the outer size: the frame around
    // it belongs to the presentation.
    // A change of the outer size moves the client size by as much (the
    // frame stays); the client setters leave the outer size alone, except
    // SetClientSize, which keeps the frame (a window resized by its user).
    int ClientWidth() const override { return clientWidth_; }
    int ClientHeight() const override { return clientHeight_; }
    void SetClientWidth(int w);
    void SetClientHeight(int h);
    void SetClientSize(int w, int h);

    // The window handle, created on first request.
    HWND Handle();
    bool HandleAllocated() const { return handle_ != 0; }
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    // The close sequence: OnCloseQuery may refuse, OnClose may keep the form
    // (caNone); otherwise the form is hidden and counts as closed. Errors
    // from the handlers go to the caller (the input entry CloseForm shows
    // them instead). True when the form closed.
    bool Close();
    bool Closed() const { return closed_; }

    // The control that has the focus when the form is shown.
    TWinControl* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TWinControl* control) { activeControl_ = control; }

    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* menu);
    const TBitmap& Icon() const { return icon_; }
    void SetIcon(TBitmap icon);

    // Presenters. An observer is not owned; remove it before it dies.
    void AddObserver(IChangeObserver* observer);
    void RemoveObserver(IChangeObserver* observer);
    void NotifyObservers(TComponent* component, ChangeKind kind, int col, int row);

    TNotifyEvent OnCreate;
    TCloseQueryEvent OnCloseQuery;
    TCloseEvent OnClose;

    // Resolves the resource's bindings, then raises OnCreate.
    void AfterConstruction() override;
    TEventRef FindEvent(rtl::StringView name) override;

  protected:
    void Resized(int dw, int dh) override;

  private:
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    HWND handle_ = 0;
    bool closed_ = false;
    TMainMenu* menu_ = nullptr;
    TWinControl* activeControl_ = nullptr;
    TBitmap icon_;
    std::vector<IChangeObserver*> observers_;
};

// The base class for application forms.
class RRHH_API TForm : public TCustomForm {
  public:
    using TCustomForm::TCustomForm;
};

// The form a component belongs to: the top of its window tree when that is a
// form, else the nearest form among its owners; nullptr when none.
RRHH_API TCustomForm* GetParentForm(TComponent* component);

}  // namespace vcl
