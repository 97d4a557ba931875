// Forms and data modules.
#pragma once

#include <functional>

#include "vcl/Application.h"
#include "vcl/Handles.h"

namespace vcl {

using TNotifyEvent = std::function<void(TComponent* sender)>;

// A data module: a container of non-visual components with a create event.
class TDataModule : public TCreatable {
public:
    explicit TDataModule(TComponent* owner) : TCreatable(owner) {}
    TNotifyEvent OnCreate;
    void AfterConstruction() override {
        if (OnCreate) {
            OnCreate(this);
        }
    }
};

// A top-level window. Its handle exists from the first request until the
// form is destroyed.
class TCustomForm : public TCreatable {
public:
    explicit TCustomForm(TComponent* owner) : TCreatable(owner) {}
    ~TCustomForm() override;

    const rtl::String& Caption() const { return caption_; }
    void SetCaption(rtl::StringView c) { caption_ = rtl::String(c); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetBounds(int width, int height);
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    void SetClientWidth(int w) { clientWidth_ = w; }
    void SetClientHeight(int h) { clientHeight_ = h; }

    // The window handle, created on first request.
    HWND Handle();
    bool HandleAllocated() const { return handle_ != 0; }
    bool Visible() const { return visible_; }
    void Show() { visible_ = true; }
    void Hide() { visible_ = false; }

    // The normal close sequence: close query, close event, then hidden.
    void Close();
    bool Closed() const { return closed_; }

    TNotifyEvent OnCreate;
    TNotifyEvent OnClose;

    void AfterConstruction() override {
        if (OnCreate) {
            OnCreate(this);
        }
    }

private:
    rtl::String caption_;
    int width_ = 0;
    int height_ = 0;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    HWND handle_ = 0;
    bool visible_ = false;
    bool closed_ = false;
};

}  // namespace vcl
