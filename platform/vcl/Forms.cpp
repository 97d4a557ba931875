#include "vcl/Forms.h"

namespace vcl {

TCustomForm::~TCustomForm() {
    if (handle_ != 0) {
        handles::Release(handle_);
    }
}

void TCustomForm::SetBounds(int width, int height) {
    width_ = width;
    height_ = height;
}

HWND TCustomForm::Handle() {
    if (handle_ == 0) {
        handle_ = handles::Allocate(this);
    }
    return handle_;
}

void TCustomForm::Close() {
    if (OnClose) {
        OnClose(this);
    }
    visible_ = false;
    closed_ = true;
}

}  // namespace vcl
