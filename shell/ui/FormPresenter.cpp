#include "shell/ui/FormPresenter.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "db/DBCtrls.h"
#include "shell/ui/DbGridModel.h"
#include "shell/ui/Glyphs.h"
#include "shell/ui/Keys.h"
#include "shell/ui/QtText.h"
#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Grids.h"
#include "vcl/Input.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

namespace shell::ui {

namespace {

using vcl::ChangeKind;

// Captions mark their mnemonic with '&' ("&&" for the character itself).
// Buttons and menus keep that; labels show the plain text.
QString WithoutMnemonic(rtl::StringView caption) {
    QString out;
    const QString text = ToQString(caption);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
        } else if (text[i] == u'&') {
            continue;
        }
        out += text[i];
    }
    return out;
}

// A hint may carry a short and a long text separated by '|'.
QString ShortHint(rtl::StringView hint) {
    const size_t bar = hint.find(u'|');
    return ToQString(bar == rtl::StringView::npos ? hint : hint.substr(0, bar));
}

Qt::Alignment ToQtAlignment(vcl::TAlignment alignment) {
    switch (alignment) {
        case vcl::TAlignment::taRightJustify:
            return Qt::AlignRight;
        case vcl::TAlignment::taCenter:
            return Qt::AlignHCenter;
        case vcl::TAlignment::taLeftJustify:
            break;
    }
    return Qt::AlignLeft;
}

int BevelCount(const vcl::TPanel& panel) {
    return (panel.BevelOuter() != vcl::TBevelCut::bvNone ? 1 : 0) +
           (panel.BevelInner() != vcl::TBevelCut::bvNone ? 1 : 0);
}

QIcon ButtonIcon(const vcl::TBitmap& glyph, rtl::StringView glyphName, const QStyle* style) {
    if (!glyph.Empty()) {
        return QIcon(QPixmap::fromImage(ToQImage(glyph)));
    }
    return GlyphIcon(glyphName, style);
}

vcl::TCustomGrid* AsGrid(vcl::TControl* control) {
    return dynamic_cast<vcl::TCustomGrid*>(control);
}

// Scoped count of model-to-widget updates in progress.
class Syncing {
  public:
    explicit Syncing(int& count) : count_(count) { ++count_; }
    ~Syncing() { --count_; }
    Syncing(const Syncing&) = delete;
    Syncing& operator=(const Syncing&) = delete;

  private:
    int& count_;
};

}  // namespace

FormPresenter::FormPresenter(vcl::TCustomForm& form, QWidget* parent) : form_(&form) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        scale_ = screen->logicalDotsPerInch() / 96.0;
    }
    root_ = new QWidget(parent);
    root_->setObjectName(ToQString(form.Name()));
    // The designs are laid out for an 8-point face.
    QFont font = root_->font();
    font.setPointSizeF(8);
    root_->setFont(font);
    const int width = form.ClientWidth() > 0 ? form.ClientWidth() : form.Width();
    const int height = form.ClientHeight() > 0 ? form.ClientHeight() : form.Height();
    root_->resize(Scaled(width), Scaled(height));

    Entry entry;
    entry.kind = Kind::Form;
    entry.widget = root_;
    entry.host = root_;
    entries_[form_] = entry;
    watched_[root_] = {form_, Keys::None, false};
    root_->installEventFilter(this);
    ApplyColor(form_, entry);
    for (int i = 0; i < form.ControlCount(); ++i) {
        Build(form.Control(i), root_);
    }
    ApplyTabOrder(form_);
    Relayout(form_);
    form.AddObserver(this);
}

FormPresenter::~FormPresenter() {
    if (form_ != nullptr) {
        form_->RemoveObserver(this);
    }
    for (auto& [component, entry] : entries_) {
        if (entry.dbModel != nullptr) {
            entry.dbModel->Detach();
        }
    }
    entries_.clear();
    watched_.clear();
    delete root_.data();
}

int FormPresenter::Scaled(int designPixels) const {
    return static_cast<int>(std::lround(designPixels * scale_));
}

int FormPresenter::Unscaled(int screenPixels) const {
    return static_cast<int>(std::lround(screenPixels / scale_));
}

const FormPresenter::Entry* FormPresenter::Find(vcl::TComponent* component) const {
    auto it = entries_.find(component);
    return it != entries_.end() ? &it->second : nullptr;
}

QWidget* FormPresenter::WidgetFor(vcl::TComponent* component) const {
    const Entry* entry = Find(component);
    return entry != nullptr ? entry->widget.data() : nullptr;
}

QAction* FormPresenter::ActionFor(vcl::TMenuItem* item) const {
    auto it = actions_.find(item);
    return it != actions_.end() ? it->second.data() : nullptr;
}

// ---- building ----------------------------------------------------------------

void FormPresenter::Build(vcl::TControl* control, QWidget* parentHost) {
    Entry entry;
    entry.parent = control->Parent();
    Keys keys = Keys::None;
    QWidget* widget = CreateWidget(control, parentHost, entry, keys);
    widget->setObjectName(ToQString(control->Name()));
    entry.widget = widget;
    if (entry.host == nullptr) {
        entry.host = widget;
    }
    entries_[control] = entry;

    watched_[widget] = {control, keys, false};
    widget->installEventFilter(this);
    if (entry.kind == Kind::ScrollBox) {
        QWidget* viewport = static_cast<QScrollArea*>(widget)->viewport();
        watched_[viewport] = {control, Keys::None, true};
        viewport->installEventFilter(this);
    }
    ApplyCommon(control, entry);
    for (int i = 0; i < control->ControlCount(); ++i) {
        Build(control->Control(i), entry.host);
    }
    ApplyTabOrder(control);
    Relayout(control);
}

QWidget* FormPresenter::CreateWidget(vcl::TControl* control, QWidget* parentHost, Entry& entry,
                                     Keys& keys) {
    if (auto* grid = dynamic_cast<db::TDBGrid*>(control)) {
        entry.kind = Kind::DbGrid;
        keys = Keys::Grid;
        return CreateDbGrid(grid, parentHost, entry);
    }
    if (auto* grid = dynamic_cast<vcl::TStringGrid*>(control)) {
        entry.kind = Kind::StringGrid;
        keys = Keys::Grid;
        return CreateStringGrid(grid, parentHost);
    }
    if (auto* edit = dynamic_cast<vcl::TEdit*>(control)) {
        entry.kind = Kind::Edit;
        keys = Keys::EditKeys;
        auto* line = new QLineEdit(parentHost);
        connect(line, &QLineEdit::textEdited, this, [this, edit](const QString& text) {
            if (syncing_ > 0 || Find(edit) == nullptr) {
                return;
            }
            vcl::SetEditText(edit, FromQString(text));
            if (const Entry* e = Find(edit)) {
                ApplyEdit(edit, *e);  // shows what the model kept
            }
        });
        return line;
    }
    if (dynamic_cast<vcl::TButton*>(control) != nullptr) {
        entry.kind = Kind::Button;
        keys = Keys::Forward;
        auto* button = new QPushButton(parentHost);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, control] {
            if (Find(control) != nullptr) {
                vcl::Click(control);
            }
        });
        return button;
    }
    if (dynamic_cast<vcl::TSpeedButton*>(control) != nullptr) {
        entry.kind = Kind::SpeedButton;
        auto* button = new QToolButton(parentHost);
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(QSize(Scaled(16), Scaled(16)));
        connect(button, &QToolButton::clicked, this, [this, control] {
            if (Find(control) != nullptr) {
                vcl::Click(control);
            }
        });
        return button;
    }
    if (auto* combo = dynamic_cast<vcl::TComboBox*>(control)) {
        entry.kind = Kind::ComboBox;
        keys = Keys::Forward;
        auto* box = new QComboBox(parentHost);
        connect(box, &QComboBox::activated, this, [this, combo](int index) {
            if (syncing_ > 0 || Find(combo) == nullptr) {
                return;
            }
            vcl::SelectItem(combo, index);
            if (const Entry* e = Find(combo)) {
                ApplyComboIndex(combo, *e);
            }
        });
        return box;
    }
    if (dynamic_cast<vcl::TLabel*>(control) != nullptr) {
        entry.kind = Kind::Label;
        auto* label = new QLabel(parentHost);
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    if (dynamic_cast<vcl::TImage*>(control) != nullptr) {
        entry.kind = Kind::Image;
        return new QLabel(parentHost);
    }
    if (dynamic_cast<vcl::TGroupBox*>(control) != nullptr) {
        entry.kind = Kind::GroupBox;
        auto* box = new QGroupBox(parentHost);
        box->setFocusPolicy(Qt::NoFocus);
        return box;
    }
    if (dynamic_cast<vcl::TPanel*>(control) != nullptr) {
        entry.kind = Kind::Panel;
        auto* frame = new QFrame(parentHost);
        frame->setFocusPolicy(Qt::NoFocus);
        auto* caption = new QLabel(frame);
        caption->setTextFormat(Qt::PlainText);
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        caption->lower();
        entry.caption = caption;
        return frame;
    }
    if (dynamic_cast<vcl::TScrollBox*>(control) != nullptr) {
        entry.kind = Kind::ScrollBox;
        auto* area = new QScrollArea(parentHost);
        area->setFocusPolicy(Qt::NoFocus);
        area->setWidgetResizable(false);
        auto* inner = new QWidget;
        area->setWidget(inner);
        entry.host = inner;
        return area;
    }
    auto* box = new QWidget(parentHost);
    entry.kind =
        dynamic_cast<vcl::TWinControl*>(control) != nullptr ? Kind::Container : Kind::Unknown;
    return box;
}

QWidget* FormPresenter::CreateStringGrid(vcl::TStringGrid* grid, QWidget* parentHost) {
    auto* table = new QTableWidget(parentHost);
    // Fixed rows and columns are cells of the model's grid, drawn as headers.
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->horizontalHeader()->setMinimumSectionSize(1);
    table->verticalHeader()->setMinimumSectionSize(1);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The model's editor edits; the view only shows its text.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setTabKeyNavigation(false);
    table->setWordWrap(false);
    connect(table, &QTableWidget::currentCellChanged, this,
            [this, grid](int row, int col, int, int) { UserMovedCurrent(grid, row, col); });
    // A double click opens the model's editor, as F2 does.
    connect(table, &QTableWidget::cellDoubleClicked, this, [this, grid](int row, int col) {
        if (Find(grid) != nullptr && grid->Col() == col && grid->Row() == row) {
            vcl::KeyDown(grid, vcl::VK_F2);
        }
    });
    return table;
}

QWidget* FormPresenter::CreateDbGrid(db::TDBGrid* grid, QWidget* parentHost, Entry& entry) {
    auto* view = new QTableView(parentHost);
    auto* model = new DbGridModel(*grid, view);
    view->setModel(model);
    entry.dbModel = model;
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setTabKeyNavigation(false);
    view->setWordWrap(false);
    view->horizontalHeader()->setMinimumSectionSize(1);
    view->verticalHeader()->setMinimumSectionSize(1);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->horizontalHeader()->setHighlightSections(false);
    view->verticalHeader()->setHighlightSections(false);
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, grid](const QModelIndex& current, const QModelIndex&) {
                if (current.isValid()) {
                    UserMovedCurrent(grid, current.row(), current.column());
                }
            });
    return view;
}

void FormPresenter::ApplyCommon(vcl::TControl* control, const Entry& entry) {
    entry.widget->setEnabled(control->Enabled());
    entry.widget->setVisible(control->Visible());
    ApplyCaption(control, entry);
    ApplyColor(control, entry);
    ApplyHint(control, entry);
    switch (entry.kind) {
        case Kind::Panel:
            ApplyPanel(control, entry);
            break;
        case Kind::Edit:
            ApplyEdit(control, entry);
            break;
        case Kind::Button:
        case Kind::SpeedButton:
            ApplyGlyph(control, entry);
            break;
        case Kind::Image:
            ApplyImage(control, entry);
            break;
        case Kind::ComboBox:
            ApplyComboItems(control, entry);
            break;
        case Kind::StringGrid:
            FillStringGrid(static_cast<vcl::TStringGrid*>(control), entry);
            break;
        case Kind::DbGrid:
            ApplyGridGeometry(control, entry);
            SyncCurrentCell(control, entry);
            break;
        default:
            break;
    }
}

void FormPresenter::Drop(vcl::TComponent* component) {
    auto found = entries_.find(component);
    if (found == entries_.end()) {
        return;
    }
    QPointer<QWidget> widget = found->second.widget;
    // The control's widget and everything shown inside it.
    for (auto it = entries_.begin(); it != entries_.end();) {
        QWidget* w = it->second.widget;
        const bool inside = it->first == component || w == nullptr ||
                            (widget != nullptr && widget->isAncestorOf(w));
        if (inside && it->first != form_) {
            if (it->second.dbModel != nullptr) {
                it->second.dbModel->Detach();
            }
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = watched_.begin(); it != watched_.end();) {
        it = entries_.count(it->second.control) == 0 ? watched_.erase(it) : std::next(it);
    }
    if (widget != nullptr && widget != root_) {
        widget->hide();
        // Later: the drop may come from one of the widget's own signals.
        widget->deleteLater();
    }
}

void FormPresenter::DropAll() {
    std::vector<vcl::TComponent*> all;
    for (const auto& [component, entry] : entries_) {
        if (component != form_ && entry.parent == form_) {
            all.push_back(component);
        }
    }
    for (vcl::TComponent* component : all) {
        Drop(component);
    }
    entries_.clear();
    watched_.clear();
    actions_.clear();
    if (menuBar_ != nullptr) {
        menuBar_->clear();
    }
}

// ---- properties --------------------------------------------------------------

void FormPresenter::ApplyCaption(vcl::TControl* control, const Entry& entry) {
    const rtl::String& caption = control->Caption();
    switch (entry.kind) {
        case Kind::Label:
            static_cast<QLabel*>(entry.widget.data())->setText(WithoutMnemonic(caption));
            break;
        case Kind::GroupBox:
            static_cast<QGroupBox*>(entry.widget.data())->setTitle(ToQString(caption));
            break;
        case Kind::Panel:
            if (entry.caption != nullptr) {
                static_cast<QLabel*>(entry.caption.data())->setText(WithoutMnemonic(caption));
            }
            break;
        case Kind::Button:
            static_cast<QPushButton*>(entry.widget.data())->setText(ToQString(caption));
            break;
        case Kind::SpeedButton: {
            auto* button = static_cast<QToolButton*>(entry.widget.data());
            button->setText(ToQString(caption));
            button->setToolButtonStyle(caption.empty()           ? Qt::ToolButtonIconOnly
                                       : button->icon().isNull() ? Qt::ToolButtonTextOnly
                                                                 : Qt::ToolButtonTextBesideIcon);
            ApplyHint(control, entry);
            break;
        }
        default:
            break;
    }
}

void FormPresenter::ApplyColor(vcl::TControl* control, const Entry& entry) {
    QWidget* widget = entry.widget;
    const QColor color = ToQColor(control->Color());
    QPalette palette = widget->palette();
    switch (entry.kind) {
        case Kind::Edit:
        case Kind::ComboBox:
        case Kind::StringGrid:
        case Kind::DbGrid:
            palette.setColor(QPalette::Base, color);
            widget->setPalette(palette);
            break;
        case Kind::Label:
        case Kind::Image:
            // Drawn on the parent unless given a colour of their own.
            if (control->Color() != vcl::clBtnFace) {
                palette.setColor(QPalette::Window, color);
                widget->setPalette(palette);
                widget->setAutoFillBackground(true);
            }
            break;
        case Kind::Button:
        case Kind::SpeedButton:
            break;
        case Kind::ScrollBox:
            palette.setColor(QPalette::Window, color);
            entry.host->setPalette(palette);
            entry.host->setAutoFillBackground(true);
            break;
        default:
            palette.setColor(QPalette::Window, color);
            widget->setPalette(palette);
            widget->setAutoFillBackground(true);
            break;
    }
}

void FormPresenter::ApplyHint(vcl::TControl* control, const Entry& entry) {
    QString tip = control->ShowHint() ? ShortHint(control->Hint()) : QString();
    if (entry.kind == Kind::SpeedButton && tip.isEmpty()) {
        // A button that shows only a glyph still says what it does.
        auto* speed = static_cast<vcl::TSpeedButton*>(control);
        tip = !speed->Hint().empty() ? ShortHint(speed->Hint()) : GlyphToolTip(speed->GlyphName());
        if (tip.isEmpty()) {
            tip = WithoutMnemonic(speed->Caption());
        }
    }
    entry.widget->setToolTip(tip);
}

void FormPresenter::ApplyPanel(vcl::TControl* control, const Entry& entry) {
    auto* panel = static_cast<vcl::TPanel*>(control);
    auto* frame = static_cast<QFrame*>(entry.widget.data());
    const vcl::TBevelCut outer = panel->BevelOuter();
    if (outer == vcl::TBevelCut::bvNone || outer == vcl::TBevelCut::bvSpace) {
        frame->setFrameStyle(panel->BevelInner() == vcl::TBevelCut::bvNone
                                 ? QFrame::NoFrame
                                 : QFrame::Panel | QFrame::Sunken);
    } else {
        frame->setFrameStyle(
            QFrame::Panel | (outer == vcl::TBevelCut::bvLowered ? QFrame::Sunken : QFrame::Raised));
    }
    frame->setLineWidth(std::max(1, BevelCount(*panel)));
    if (entry.caption != nullptr) {
        static_cast<QLabel*>(entry.caption.data())
            ->setAlignment(ToQtAlignment(panel->Alignment()) | Qt::AlignVCenter);
    }
    Relayout(control);
}

void FormPresenter::ApplyEdit(vcl::TControl* control, const Entry& entry) {
    auto* edit = static_cast<vcl::TEdit*>(control);
    auto* line = static_cast<QLineEdit*>(entry.widget.data());
    Syncing syncing(syncing_);
    const QString text = ToQString(edit->Text());
    line->setMaxLength(edit->MaxLength() > 0 ? edit->MaxLength() : 32767);
    if (line->text() != text) {
        const int cursor = line->cursorPosition();
        line->setText(text);
        line->setCursorPosition(std::min<int>(cursor, static_cast<int>(text.size())));
    }
    line->setReadOnly(edit->ReadOnly());
}

void FormPresenter::ApplyGlyph(vcl::TControl* control, const Entry& entry) {
    if (entry.kind == Kind::SpeedButton) {
        auto* speed = static_cast<vcl::TSpeedButton*>(control);
        auto* button = static_cast<QToolButton*>(entry.widget.data());
        button->setAutoRaise(speed->Flat());
        button->setIcon(ButtonIcon(speed->Glyph(), speed->GlyphName(), button->style()));
        ApplyCaption(control, entry);
        return;
    }
    if (auto* bit = dynamic_cast<vcl::TBitBtn*>(control)) {
        auto* button = static_cast<QPushButton*>(entry.widget.data());
        button->setIcon(ButtonIcon(bit->Glyph(), bit->GlyphName(), button->style()));
    }
}

void FormPresenter::ApplyImage(vcl::TControl* control, const Entry& entry) {
    auto* image = static_cast<vcl::TImage*>(control);
    auto* label = static_cast<QLabel*>(entry.widget.data());
    label->setPixmap(QPixmap::fromImage(ToQImage(image->Picture())));
    label->setScaledContents(image->Stretch());
    label->setAlignment(image->Center() ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
}

void FormPresenter::ApplyComboItems(vcl::TControl* control, const Entry& entry) {
    auto* combo = static_cast<vcl::TComboBox*>(control);
    auto* box = static_cast<QComboBox*>(entry.widget.data());
    Syncing syncing(syncing_);
    box->clear();
    for (int i = 0; i < combo->ItemCount(); ++i) {
        box->addItem(ToQString(combo->Item(i)));
    }
    box->setCurrentIndex(combo->ItemIndex());
}

void FormPresenter::ApplyComboIndex(vcl::TControl* control, const Entry& entry) {
    auto* combo = static_cast<vcl::TComboBox*>(control);
    auto* box = static_cast<QComboBox*>(entry.widget.data());
    Syncing syncing(syncing_);
    if (box->count() != combo->ItemCount()) {
        ApplyComboItems(control, entry);
        return;
    }
    box->setCurrentIndex(combo->ItemIndex());
}

void FormPresenter::ApplyTabOrder(vcl::TControl* parent) {
    QWidget* previous = nullptr;
    for (int i = 0; i < parent->TabControlCount(); ++i) {
        QWidget* widget = WidgetFor(parent->TabControl(i));
        if (widget == nullptr) {
            continue;
        }
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, widget);
        }
        previous = widget;
    }
}

// ---- grids -------------------------------------------------------------------

void FormPresenter::FillStringGrid(vcl::TStringGrid* grid, const Entry& entry) {
    ResizeStringGrid(grid, entry);
    for (int row = 0; row < grid->RowCount(); ++row) {
        for (int col = 0; col < grid->ColCount(); ++col) {
            ApplyStringCell(grid, entry, col, row);
        }
    }
}

void FormPresenter::ResizeStringGrid(vcl::TStringGrid* grid, const Entry& entry) {
    auto* table = static_cast<QTableWidget*>(entry.widget.data());
    Syncing syncing(syncing_);
    // No cell text is read here: the grid tells its new size before its
    // cells are resized, and cells it adds are empty.
    table->setRowCount(grid->RowCount());
    table->setColumnCount(grid->ColCount());
    for (int row = 0; row < grid->RowCount(); ++row) {
        for (int col = 0; col < grid->ColCount(); ++col) {
            QTableWidgetItem* item = table->item(row, col);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                table->setItem(row, col, item);
            }
            ApplyCellLook(grid, item, col, row);
        }
    }
    table->setSelectionBehavior(grid->Options().Contains(vcl::goRowSelect)
                                    ? QAbstractItemView::SelectRows
                                    : QAbstractItemView::SelectItems);
    table->setShowGrid(grid->Options().Contains(vcl::goVertLine) ||
                       grid->Options().Contains(vcl::goHorzLine));
    ApplyGridGeometry(grid, entry);
    SyncCurrentCell(grid, entry);
}

void FormPresenter::ApplyStringCell(vcl::TStringGrid* grid, const Entry& entry, int col, int row) {
    auto* table = static_cast<QTableWidget*>(entry.widget.data());
    QTableWidgetItem* item = table->item(row, col);
    if (item == nullptr) {
        return;
    }
    Syncing syncing(syncing_);
    item->setText(ToQString(grid->Cell(col, row)));
    ApplyCellLook(grid, item, col, row);
}

void FormPresenter::ApplyCellLook(vcl::TStringGrid* grid, QTableWidgetItem* item, int col,
                                  int row) {
    const bool fixed = row < grid->FixedRows() || col < grid->FixedCols();
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (!fixed) {
        flags |= Qt::ItemIsSelectable;
    }
    if (grid->CanEditCell(col, row)) {
        flags |= Qt::ItemIsEditable;
    }
    item->setFlags(flags);
    if (fixed) {
        item->setBackground(ToQColor(vcl::clBtnFace));
    } else {
        item->setData(Qt::BackgroundRole, QVariant());
    }
    // The cell under the model's editor stands out from the selection.
    const bool editing = grid->EditorMode() && col == grid->Col() && row == grid->Row();
    QFont font = item->font();
    font.setUnderline(editing);
    item->setFont(font);
}

void FormPresenter::ApplyGridGeometry(vcl::TControl* control, const Entry& entry) {
    auto* grid = AsGrid(control);
    auto* view = static_cast<QTableView*>(entry.widget.data());
    view->verticalHeader()->setDefaultSectionSize(Scaled(grid->DefaultRowHeight()));
    if (entry.kind == Kind::StringGrid) {
        for (int col = 0; col < grid->ColCount(); ++col) {
            view->setColumnWidth(col, Scaled(grid->ColWidth(col)));
        }
        return;
    }
    auto* dbGrid = static_cast<db::TDBGrid*>(control);
    const DbGridModel* model = entry.dbModel;
    for (int viewCol = 0; viewCol < model->columnCount(); ++viewCol) {
        view->setColumnWidth(viewCol,
                             Scaled(dbGrid->Columns()[model->GridColumn(viewCol)].Width()));
    }
    view->horizontalHeader()->setVisible(dbGrid->TitleRows() > 0);
    view->verticalHeader()->setVisible(dbGrid->Options().Contains(db::dgIndicator));
    view->setSelectionBehavior(dbGrid->Options().Contains(db::dgRowSelect)
                                   ? QAbstractItemView::SelectRows
                                   : QAbstractItemView::SelectItems);
}

void FormPresenter::SyncCurrentCell(vcl::TControl* control, const Entry& entry) {
    auto* grid = AsGrid(control);
    Syncing syncing(syncing_);
    if (entry.kind == Kind::StringGrid) {
        static_cast<QTableWidget*>(entry.widget.data())->setCurrentCell(grid->Row(), grid->Col());
        return;
    }
    auto* view = static_cast<QTableView*>(entry.widget.data());
    const DbGridModel* model = entry.dbModel;
    const int row = model->ViewRow(grid->Row());
    const int col = std::max(0, model->ViewColumn(grid->Col()));
    if (row < 0 || model->columnCount() == 0) {
        view->selectionModel()->clearCurrentIndex();
        return;
    }
    const QModelIndex index = model->index(row, col);
    view->setCurrentIndex(index);
    view->scrollTo(index);
}

void FormPresenter::UserMovedCurrent(vcl::TControl* control, int viewRow, int viewCol) {
    const Entry* entry = Find(control);
    if (syncing_ > 0 || entry == nullptr) {
        return;
    }
    auto* grid = AsGrid(control);
    int col = viewCol;
    int row = viewRow;
    if (entry->kind == Kind::DbGrid) {
        col = entry->dbModel->GridColumn(viewCol);
        row = entry->dbModel->GridRow(viewRow);
    }
    if (col != grid->Col() || row != grid->Row()) {
        vcl::SelectCell(grid, col, row);
    }
    // The model may have refused or moved elsewhere: show where it is.
    if (const Entry* now = Find(control)) {
        SyncCurrentCell(control, *now);
    }
}

void FormPresenter::PageGrid(vcl::TControl* control, int direction) {
    const Entry* entry = Find(control);
    auto* grid = AsGrid(control);
    auto* view = static_cast<QTableView*>(entry->widget.data());
    const int rowHeight = std::max(1, view->verticalHeader()->defaultSectionSize());
    const int page = std::max(1, view->viewport()->height() / rowHeight - 1);
    const int row =
        std::clamp(grid->Row() + direction * page, grid->FixedRows(), grid->RowCount() - 1);
    if (row != grid->Row()) {
        vcl::SelectCell(grid, grid->Col(), row);
    }
}

// ---- layout ------------------------------------------------------------------

void FormPresenter::Relayout(vcl::TControl* parent) {
    const Entry* parentEntry = Find(parent);
    if (parentEntry == nullptr || parentEntry->host == nullptr) {
        return;
    }
    QWidget* host = parentEntry->host;
    if (parentEntry->kind == Kind::Panel && parentEntry->caption != nullptr) {
        auto* panel = static_cast<vcl::TPanel*>(parent);
        const vcl::TRect r = panel->AlignRect();
        parentEntry->caption->setGeometry(Scaled(r.left), Scaled(r.top), Scaled(r.Width()),
                                          Scaled(r.Height()));
    }
    // The model lays its controls out; the widgets only mirror that.
    QSize extent(0, 0);
    for (int i = 0; i < parent->ControlCount(); ++i) {
        vcl::TControl* c = parent->Control(i);
        const Entry* e = Find(c);
        if (e == nullptr || e->widget == nullptr || e->parent != parent) {
            continue;
        }
        QRect rect(Scaled(c->Left()), Scaled(c->Top()), Scaled(c->Width()), Scaled(c->Height()));
        if (e->kind == Kind::Label) {
            // Labels size themselves to their text.
            const QSize hint = e->widget->sizeHint();
            rect.setWidth(std::max(rect.width(), hint.width()));
            rect.setHeight(std::max(rect.height(), hint.height()));
        }
        e->widget->setGeometry(rect);
        if (c->Align() == vcl::TAlign::alNone && c->Visible()) {
            extent = extent.expandedTo(QSize(rect.right() + 1, rect.bottom() + 1));
        }
    }
    if (parentEntry->kind == Kind::ScrollBox) {
        const QRect area =
            static_cast<QScrollArea*>(parentEntry->widget.data())->viewport()->rect();
        host->resize(std::max(area.width(), extent.width()),
                     std::max(area.height(), extent.height()));
    } else if (parentEntry->kind == Kind::Form) {
        host->setMinimumSize(extent);
    }
}

// ---- menus -------------------------------------------------------------------

void FormPresenter::AttachMenuBar(QMenuBar* bar) {
    menuBar_ = bar;
    BuildMenuBar();
}

void FormPresenter::BuildMenuBar() {
    if (menuBar_ == nullptr) {
        return;
    }
    menuBar_->clear();
    actions_.clear();
    vcl::TMainMenu* menu = form_ != nullptr ? form_->Menu() : nullptr;
    if (menu == nullptr) {
        return;
    }
    vcl::TMenuItem* rootItem = menu->Items();
    for (int i = 0; i < rootItem->Count(); ++i) {
        AddMenuItem(rootItem->Item(i), menuBar_, nullptr);
    }
}

void FormPresenter::AddMenuItem(vcl::TMenuItem* item, QMenuBar* bar, QMenu* menu) {
    QAction* action = nullptr;
    if (item->Caption() == u"-") {
        action = menu != nullptr ? menu->addSeparator() : bar->addSeparator();
    } else if (item->Count() > 0) {
        QMenu* sub = menu != nullptr ? menu->addMenu(ToQString(item->Caption()))
                                     : bar->addMenu(ToQString(item->Caption()));
        for (int i = 0; i < item->Count(); ++i) {
            AddMenuItem(item->Item(i), nullptr, sub);
        }
        action = sub->menuAction();
    } else {
        action = menu != nullptr ? menu->addAction(ToQString(item->Caption()))
                                 : bar->addAction(ToQString(item->Caption()));
        connect(action, &QAction::triggered, this, [this, item] {
            if (actions_.count(item) != 0) {
                vcl::Click(item);
            }
        });
    }
    action->setObjectName(ToQString(item->Name()));
    actions_[item] = action;
    ApplyMenuItem(item);
}

void FormPresenter::ApplyMenuItem(vcl::TMenuItem* item) {
    QAction* action = ActionFor(item);
    if (action == nullptr) {
        return;
    }
    if (!action->isSeparator()) {
        action->setText(ToQString(item->Caption()));
    }
    action->setEnabled(item->Enabled());
    action->setVisible(item->Visible());
    action->setCheckable(item->Checked() || action->isCheckable());
    action->setChecked(item->Checked());
}

// ---- changes -----------------------------------------------------------------

void FormPresenter::OnControlChanged(vcl::TComponent* component, ChangeKind kind, int col,
                                     int row) {
    if (component == form_) {
        switch (kind) {
            case ChangeKind::Destroyed:
                DropAll();
                form_ = nullptr;
                break;
            case ChangeKind::Color:
                ApplyColor(form_, entries_[form_]);
                break;
            case ChangeKind::Menu:
                BuildMenuBar();
                break;
            case ChangeKind::TabOrder:
                ApplyTabOrder(form_);
                break;
            case ChangeKind::ClientSize:
                // A form shown on its own takes its new size; in a frame
                // the frame decides.
                if (root_->parentWidget() == nullptr) {
                    root_->resize(Scaled(form_->ClientWidth()), Scaled(form_->ClientHeight()));
                }
                break;
            default:
                break;
        }
        if (onFormChanged) {
            onFormChanged(kind);
        }
        return;
    }
    if (auto* item = dynamic_cast<vcl::TMenuItem*>(component)) {
        if (kind == ChangeKind::Items) {
            BuildMenuBar();
        } else if (kind == ChangeKind::Destroyed) {
            if (QAction* action = ActionFor(item)) {
                action->setVisible(false);
            }
            actions_.erase(item);
        } else {
            ApplyMenuItem(item);
        }
        return;
    }
    auto* control = dynamic_cast<vcl::TControl*>(component);
    const Entry* found = Find(component);
    if (found == nullptr) {
        // A control that joined the window tree after the form was shown.
        if (kind == ChangeKind::Parent && control != nullptr) {
            vcl::TControl* parent = control->Parent();
            if (const Entry* parentEntry = Find(parent)) {
                Build(control, parentEntry->host);
                ApplyTabOrder(parent);
                Relayout(parent);
            }
        }
        return;
    }
    if (kind == ChangeKind::Destroyed) {
        vcl::TControl* parent = found->parent;
        Drop(component);
        Relayout(parent);
        return;
    }
    const Entry entry = *found;  // handlers below may rebuild the table
    if (entry.widget == nullptr || control == nullptr) {
        return;
    }
    switch (kind) {
        case ChangeKind::Parent: {
            vcl::TControl* oldParent = entry.parent;
            Drop(component);
            Relayout(oldParent);
            if (const Entry* parentEntry = Find(control->Parent())) {
                Build(control, parentEntry->host);
                ApplyTabOrder(control->Parent());
                Relayout(control->Parent());
            }
            break;
        }
        case ChangeKind::Caption:
            ApplyCaption(control, entry);
            if (entry.kind == Kind::Label) {
                Relayout(entry.parent);
            }
            break;
        case ChangeKind::Text:
            if (entry.kind == Kind::Edit) {
                ApplyEdit(control, entry);
            } else if (entry.kind == Kind::ComboBox) {
                ApplyComboIndex(control, entry);
            }
            break;
        case ChangeKind::Enabled:
            entry.widget->setEnabled(control->Enabled());
            break;
        case ChangeKind::Visible:
            entry.widget->setVisible(control->Visible());
            Relayout(entry.parent);
            break;
        case ChangeKind::Bounds:
        case ChangeKind::Align:
            Relayout(entry.parent);
            if (entry.kind == Kind::Panel) {
                Relayout(control);  // its caption
            }
            break;
        case ChangeKind::Color:
            ApplyColor(control, entry);
            break;
        case ChangeKind::Hint:
            ApplyHint(control, entry);
            break;
        case ChangeKind::TabOrder:
            if (entry.parent != nullptr) {
                ApplyTabOrder(entry.parent);
            }
            break;
        case ChangeKind::Alignment:
            if (entry.kind == Kind::Label) {
                static_cast<QLabel*>(entry.widget.data())
                    ->setAlignment(ToQtAlignment(static_cast<vcl::TLabel*>(control)->Alignment()) |
                                   Qt::AlignTop);
            } else if (entry.kind == Kind::Panel) {
                ApplyPanel(control, entry);
            }
            break;
        case ChangeKind::Bevel:
        case ChangeKind::BorderWidth:
            if (entry.kind == Kind::Panel) {
                ApplyPanel(control, entry);
            }
            break;
        case ChangeKind::ReadOnly:
        case ChangeKind::MaxLength:
            if (entry.kind == Kind::Edit) {
                ApplyEdit(control, entry);
            }
            break;
        case ChangeKind::Glyph:
        case ChangeKind::Flat:
            ApplyGlyph(control, entry);
            break;
        case ChangeKind::Picture:
            if (entry.kind == Kind::Image) {
                ApplyImage(control, entry);
            }
            break;
        case ChangeKind::Items:
            if (entry.kind == Kind::ComboBox) {
                ApplyComboItems(control, entry);
            }
            break;
        case ChangeKind::ItemIndex:
            if (entry.kind == Kind::ComboBox) {
                ApplyComboIndex(control, entry);
            }
            break;
        case ChangeKind::Cell:
        case ChangeKind::EditorMode:
            if (entry.kind == Kind::StringGrid) {
                ApplyStringCell(static_cast<vcl::TStringGrid*>(control), entry, col, row);
            }
            break;
        case ChangeKind::RowCount:
        case ChangeKind::ColCount:
        case ChangeKind::FixedRows:
        case ChangeKind::FixedCols:
        case ChangeKind::Options:
            if (entry.kind == Kind::StringGrid) {
                ResizeStringGrid(static_cast<vcl::TStringGrid*>(control), entry);
            } else if (entry.kind == Kind::DbGrid) {
                entry.dbModel->Refresh();
                ApplyGridGeometry(control, entry);
            }
            break;
        case ChangeKind::ColWidth:
        case ChangeKind::RowHeight:
            if (entry.kind == Kind::StringGrid || entry.kind == Kind::DbGrid) {
                ApplyGridGeometry(control, entry);
            }
            break;
        case ChangeKind::CurrentCell:
            if (entry.kind == Kind::StringGrid || entry.kind == Kind::DbGrid) {
                SyncCurrentCell(control, entry);
                if (entry.kind == Kind::DbGrid) {
                    entry.dbModel->headerDataChanged(Qt::Vertical, 0,
                                                     std::max(0, entry.dbModel->rowCount() - 1));
                }
            }
            break;
        case ChangeKind::Contents:
            if (entry.kind == Kind::DbGrid) {
                entry.dbModel->Refresh();
                ApplyGridGeometry(control, entry);
                SyncCurrentCell(control, entry);
            }
            break;
        default:
            break;
    }
}

// ---- events ------------------------------------------------------------------

bool FormPresenter::eventFilter(QObject* watched, QEvent* event) {
    auto it = watched_.find(watched);
    if (it == watched_.end()) {
        return false;
    }
    const Watched target = it->second;
    switch (event->type()) {
        case QEvent::Resize:
            if (target.relayout) {
                Relayout(target.control);
            }
            if (watched == root_ && form_ != nullptr) {
                // The user resized the window: the model lays the form out.
                const QSize size = root_->size();
                const int w = Unscaled(size.width());
                const int h = Unscaled(size.height());
                if (w != form_->ClientWidth() || h != form_->ClientHeight()) {
                    vcl::ResizeForm(form_, w, h);
                }
            }
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return target.keys != Keys::None && ForwardKey(target.control, target.keys, event);
        default:
            return false;
    }
}

bool FormPresenter::ForwardKey(vcl::TControl* control, Keys keys, QEvent* event) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const uint16_t vk = VirtualKeyOf(key);
    const vcl::TShiftState shift = ShiftStateOf(key);
    auto alive = [&] { return Find(control) != nullptr; };
    if (event->type() == QEvent::KeyPress) {
        if (vk != 0) {
            vcl::KeyDown(control, vk, shift);
        }
        const char16_t ch = CharOf(key);
        // An edit types through its own text; only Enter and Escape are
        // keys its handlers may want to see.
        const bool press = keys != Keys::EditKeys || ch == u'\r' || ch == u'\x1b';
        if (ch != 0 && press && alive()) {
            vcl::KeyPress(control, ch);
        }
    } else if (!key.isAutoRepeat() && vk != 0 && alive()) {
        vcl::KeyUp(control, vk, shift);
    }
    if (keys != Keys::Grid) {
        return false;
    }
    // A grid that does not take Tab lets it move the focus on.
    if (vk == vcl::VK_TAB && alive()) {
        return AsGrid(control)->Options().Contains(vcl::goTabs);
    }
    // The model's grid has no paging: a page of rows is a move the user
    // could have made with a click.
    if ((vk == vcl::VK_PRIOR || vk == vcl::VK_NEXT) && event->type() == QEvent::KeyPress &&
        alive()) {
        PageGrid(control, vk == vcl::VK_NEXT ? 1 : -1);
    }
    return true;
}

}  // namespace shell::ui
