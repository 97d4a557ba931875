// The host frame of a module's window: the form's menu bar, the presented
// form in a scroll area, the form's caption and icon; resizing is reported
// in design pixels and closing runs the form's close sequence.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

#include "platform/rtl/Api.h"

namespace vcl {
class TComponent;
class TCustomForm;
class TMenuItem;
}  // namespace vcl

class QAction;
class QScrollArea;

namespace shell::ui {

class FormPresenter;

class RRHH_API MainWindow : public QMainWindow {
  public:
    // onResize gets the new client size in 96-dpi pixels; it may be empty.
    MainWindow(vcl::TCustomForm& form, std::function<void(int width, int height)> onResize,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    QWidget* WidgetFor(vcl::TComponent* component) const;
    QAction* ActionFor(vcl::TMenuItem* item) const;
    FormPresenter& Presenter() const { return *presenter_; }

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void FormChanged(int kind);
    void ApplyIcon();

    std::unique_ptr<FormPresenter> presenter_;
    QScrollArea* area_;
    std::function<void(int, int)> onResize_;
    bool closingByModel_ = false;
    bool focusGiven_ = false;  // the first activation puts the focus in the form  // the form
                               // closed itself: no second close sequence
};

}  // namespace shell::ui
