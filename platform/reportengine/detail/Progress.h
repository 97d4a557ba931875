// Page progress of an output: the application's indicator and the
// caller's callback. Private to the engine.
#pragma once

#include "platform/reportengine/Exports.h"
#include "platform/vcl/Services.h"

namespace report::detail {

// Ties the indicator to a scope: Begin on construction, End on destruction, also when an exception
// leaves the output halfway. Copying is disabled because a copy would call End a second time.
class PageProgress {
  public:
    PageProgress(bool show, const rtl::String& title, int pageCount, ProgressCallback callback)
        : show_(show), pageCount_(pageCount), callback_(std::move(callback)) {
        if (show_) {
            vcl::Services().Progress().Begin(title, pageCount);
        }
    }
    ~PageProgress() {
        if (show_) {
            vcl::Services().Progress().End();
        }
    }
    PageProgress(const PageProgress&) = delete;
    PageProgress& operator=(const PageProgress&) = delete;

    // To be called once per finished page: the indicator advances by one, while the callback
    // receives the running total. The callback works even when show_ is false.
    void PageDone(int pagesDone) {
        if (show_) {
            vcl::Services().Progress().Step(1);
        }
        if (callback_) {
            callback_(pagesDone, pageCount_);
        }
    }

  private:
    bool show_;
    int pageCount_;
    ProgressCallback callback_;
};

}  // namespace report::detail
