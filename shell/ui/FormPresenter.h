// The Qt presentation of a form of the component model. The presenter
// builds one widget per control of the form's window tree, observes the form
// and updates only the widget whose control changed; what the user does
// goes back into the model through the input entry points (keys, clicks,
// cell and text edits, item picks), never by writing the model directly.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/rtl/Api.h"
#include "platform/vcl/Control.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace vcl {
class TCustomForm;
class TMenuItem;
class TStringGrid;
}  // namespace vcl
namespace db {
class TDBGrid;
}

namespace shell::ui {

class DbGridModel;

class RRHH_API FormPresenter : public QObject, public vcl::IChangeObserver {
  public:
    // Builds the widgets of `form` in a new widget under `parent` (Root()).
    explicit FormPresenter(vcl::TCustomForm& form, QWidget* parent = nullptr);
    ~FormPresenter() override;
    FormPresenter(const FormPresenter&) = delete;
    FormPresenter& operator=(const FormPresenter&) = delete;

    // The widget that shows the form's client area.
    QWidget* Root() const { return root_; }
    // The widget that shows `component` (a control, or the form itself for
    // Root()); nullptr when it is not shown.
    QWidget* WidgetFor(vcl::TComponent* component) const;
    // The action of a menu item shown in the attached menu bar.
    QAction* ActionFor(vcl::TMenuItem* item) const;
    // The form, nullptr once it was destroyed.
    vcl::TCustomForm* Form() const { return form_; }

    // Screen pixels per design pixel (designs are at 96 dpi).
    double Scale() const { return scale_; }
    int Scaled(int designPixels) const;
    int Unscaled(int screenPixels) const;

    // Gives the focus to the form's active control (again, once the root
    // has its place in a window).
    void FocusActiveControl();

    // Shows the form's main menu in `bar` and keeps it up to date.
    void AttachMenuBar(QMenuBar* bar);

    // Changes of the form itself that concern its frame: Caption, Picture
    // (the icon), Visible, Menu, ClientSize and Destroyed.
    std::function<void(vcl::ChangeKind)> onFormChanged;

    void OnControlChanged(vcl::TComponent* component, vcl::ChangeKind kind, int col,
                          int row) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    enum class Kind {
        Form,
        Label,
        GroupBox,
        Panel,
        ScrollBox,
        Edit,
        Button,
        SpeedButton,
        ComboBox,
        Image,
        StringGrid,
        DbGrid,
        Container,  // a windowed control of another kind: children shown
        Unknown,    // a plain box
    };
    // How key events of a widget reach its control.
    enum class Keys { None, Forward, EditKeys, Grid };

    struct Entry {
        Kind kind = Kind::Unknown;
        vcl::TControl* parent = nullptr;  // the control's parent when it was built
        QPointer<QWidget> widget;         // the control's own widget
        QPointer<QWidget> host;           // where its children go
        QPointer<QWidget> caption;        // a panel's caption
        DbGridModel* dbModel = nullptr;   // owned by the view
    };

    // Building.
    void Build(vcl::TControl* control, QWidget* parentHost);
    QWidget* CreateWidget(vcl::TControl* control, QWidget* parentHost, Entry& entry, Keys& keys);
    QWidget* CreateStringGrid(vcl::TStringGrid* grid, QWidget* parentHost);
    QWidget* CreateDbGrid(db::TDBGrid* grid, QWidget* parentHost, Entry& entry);
    void ApplyCommon(vcl::TControl* control, const Entry& entry);
    void Drop(vcl::TComponent* component);
    void DropAll();

    // Properties.
    void ApplyCaption(vcl::TControl* control, const Entry& entry);
    void ApplyColor(vcl::TControl* control, const Entry& entry);
    void ApplyHint(vcl::TControl* control, const Entry& entry);
    void ApplyPanel(vcl::TControl* control, const Entry& entry);
    void ApplyEdit(vcl::TControl* control, const Entry& entry);
    void ApplyGlyph(vcl::TControl* control, const Entry& entry);
    void ApplyImage(vcl::TControl* control, const Entry& entry);
    void ApplyComboItems(vcl::TControl* control, const Entry& entry);
    void ApplyComboIndex(vcl::TControl* control, const Entry& entry);
    // Screen readers (PresenterAccessible.cpp): the name of a control, and
    // of the fields a label names when its caption changes.
    void ApplyAccessibleName(vcl::TControl* control, const Entry& entry);
    void AccessibleNameChanged(vcl::TControl* control);
    // The focus chain of the whole form (any container's change reorders it).
    void ApplyTabOrder(vcl::TControl* parent);
    void AppendFocusOrder(vcl::TControl* parent, std::vector<QWidget*>& out) const;
    // The frame drawn around the widget with the focus.
    void FollowFocus(QWidget* now);

    // Grids.
    void RefreshStringGrid(const Entry& entry);
    void ApplyGridGeometry(vcl::TControl* grid, const Entry& entry);
    void SyncCurrentCell(vcl::TControl* grid, const Entry& entry);
    void UserMovedCurrent(vcl::TControl* grid, int viewRow, int viewCol);

    // Layout: aligned children docked, the others where the model puts them.
    void Relayout(vcl::TControl* parent);

    // Changes of the form itself and of menu items.
    void FormChanged(vcl::ChangeKind kind);
    void MenuItemChanged(vcl::TMenuItem* item, vcl::ChangeKind kind);

    // Menus.
    void BuildMenuBar();
    void AddMenuItem(vcl::TMenuItem* item, QMenuBar* bar, QMenu* menu);
    void ApplyMenuItem(vcl::TMenuItem* item);

    // Keys.
    bool ForwardKey(vcl::TControl* control, Keys keys, QObject* watched, QEvent* event);
    static void FocusNext(QWidget* from, bool backwards);

    const Entry* Find(vcl::TComponent* component) const;

    vcl::TCustomForm* form_;
    QPointer<QWidget> root_;
    double scale_ = 1.0;
    std::unordered_map<vcl::TComponent*, Entry> entries_;
    // Widgets whose events the presenter watches, and for whom.
    struct Watched {
        vcl::TControl* control;
        Keys keys;
        bool relayout;  // a scroll box's viewport: a resize changes the scrolled area
    };
    std::unordered_map<QObject*, Watched> watched_;
    QPointer<QMenuBar> menuBar_;
    QPointer<QWidget> focusFrame_;
    std::unordered_map<vcl::TMenuItem*, QPointer<QAction>> actions_;
    // What each list's columns grew to, per view column, in screen pixels.
    std::unordered_map<vcl::TControl*, std::vector<int>> fittedWidths_;
    std::unordered_map<vcl::TControl*, std::set<int>> pressed_;  // a grid's keys held down
    int syncing_ = 0;  // the model is being shown: widget signals are not user input
};

}  // namespace shell::ui
