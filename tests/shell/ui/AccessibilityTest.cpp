// The module's window as a screen reader reads it, through Qt's accessible
// interfaces in-process: every button and field named, both grids tables
// read cell by cell, what the clerk types read in its cell and the total;
// and every text drawn at 4.5:1 or better in the window's own colours.
// What is announced as it changes is heard over AT-SPI (check-screen-reader):
// off screen Qt tells no one.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/QNotas.h"
#include "framework/QRejilla.h"
#include "module/forms/UNmUndie.h"
#include "platform/db/DataAwareControls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Services.h"
#include "shell/LoginDialog.h"
#include "shell/ui/HistoryDialog.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/NotesDialog.h"
#include "shell/ui/QtServices.h"
#include "shell/ui/ReportPreviewWindow.h"
#include "shell/ui/StringGridView.h"
#include "tests/shell/ui/TestSupport.h"
#include "tests/support/ModuleSession.h"

namespace {

using namespace testing_support;
using shell::ui::StringGridView;

QAccessibleInterface* Of(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// The names a reader gives: a list of choices is named by its value on
// this platform and labelled by the label beside it.
QString NameOf(QAccessibleInterface* iface) {
    if (iface->role() == QAccessible::ComboBox) {
        const auto labels = iface->relations(QAccessible::Label);
        return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
    }
    return iface->text(QAccessible::Name);
}

double Luminance(const QColor& c) {
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most of a rectangle of the picture has: a cell's background.
QColor MostOf(const QImage& image, const QRect& rect) {
    std::map<QRgb, int> count;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            ++count[image.pixel(x, y)];
        }
    }
    auto most = std::max_element(count.begin(), count.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    return QColor(most->first);
}

// The name of every button, field, list and table under `iface`, by role.
std::map<QAccessible::Role, std::multiset<QString>> NamesByRole(QAccessibleInterface* iface) {
    std::map<QAccessible::Role, std::multiset<QString>> names;
    shell_ui_test::VisitAccessible(iface, [&](QAccessibleInterface* found) {
        switch (found->role()) {
            case QAccessible::PushButton:
            case QAccessible::ButtonMenu:
            case QAccessible::CheckBox:
            case QAccessible::RadioButton:
            case QAccessible::EditableText:
            case QAccessible::SpinBox:
            case QAccessible::ComboBox:
            case QAccessible::Table:
            case QAccessible::List:
            case QAccessible::Tree:
                names[found->role()].insert(NameOf(found));
                break;
            default:
                break;
        }
    });
    return names;
}

class Accessibility : public ::testing::Test {
  protected:
    void SetUp() override {
        vcl::Services().Reset();
        AddAnaAtIndustriasAndinas(db, {"C-1"});
        AddSplit(db, 1, 1001, "C-1", 5, 100.0);
        shell::ui::InstallQtServices(nullptr);
        session.emplace(db, 1);
        window.emplace(session->Form(), std::function<void(int, int)>{});
        window->show();
        window->activateWindow();
        QApplication::processEvents();
        units = dynamic_cast<StringGridView*>(window->WidgetFor(session->Form().SGUnidad));
        contracts = qobject_cast<QTableView*>(window->WidgetFor(session->Form().DBGFrm));
        ASSERT_NE(units, nullptr);
        ASSERT_NE(contracts, nullptr);
    }
    void TearDown() override {
        window.reset();
        session.reset();
        shell::ui::UninstallQtServices();
        vcl::Services().Reset();
    }

    QString Total() {
        return Of(window->WidgetFor(session->Form().PnlTotal))->text(QAccessible::Name);
    }

    TestDatabase db{BackendKind::SQLite};
    std::optional<ModuleSession> session;
    std::optional<shell::ui::MainWindow> window;
    StringGridView* units = nullptr;
    QTableView* contracts = nullptr;
};

TEST_F(Accessibility, EveryButtonAndFieldHasANameOfItsOwn) {
    const auto names = NamesByRole(Of(window.operator->()));
    ASSERT_GE(names.at(QAccessible::PushButton).size(), 16u);
    ASSERT_GE(names.at(QAccessible::EditableText).size(), 7u);
    for (const auto& [role, list] : names) {
        for (const QString& name : list) {
            EXPECT_FALSE(name.isEmpty()) << "role " << role;
            EXPECT_EQ(list.count(name), 1u) << "role " << role << " shared: " << name.toStdString();
        }
    }
    TFrmNmUndie& form = session->Form();
    const std::pair<vcl::TControl*, const char*> expected[] = {
        {form.BitBtnGuardar, "Guardar porcentajes"},
        {form.BitBtnCancelar, "Cancelar los cambios"},
        {form.spbConsulta, "Consulta por ejemplo"},
        {form.DBEdit1, "Identificación"},
        {form.DBEDtfCodInte, "Cod. Interno"},
        {form.EdtBuscar, "Buscar"},
        {form.DBGFrm, "Contratos"},
        {form.SGUnidad, "Unidades"},
        {form.PnlTotal, "Total 100 %"},
        {form.cmbEmpresa, "Empresa"},
    };
    for (const auto& [control, name] : expected) {
        EXPECT_EQ(NameOf(Of(window->WidgetFor(control))), QString::fromUtf8(name))
            << rtl::ToUtf8(control->Name());
    }
}

TEST_F(Accessibility, BothGridsAreTablesReadCellByCell) {
    QAccessibleTableInterface* list = Of(contracts)->tableInterface();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->columnCount(), 49);
    EXPECT_EQ(list->cellAt(0, 0)->text(QAccessible::Name), "1001");

    QAccessibleInterface* table = Of(units);
    QAccessibleTableInterface* grid = table->tableInterface();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->rowCount(), 3);
    ASSERT_EQ(grid->columnCount(), 3);
    const char* shown[3][3] = {
        {"5", "Ventas", "100"}, {"7", "Bodega", "0"}, {"50", "Producción", "0"}};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            QAccessibleInterface* cell = grid->cellAt(row, col);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->text(QAccessible::Name), QString::fromUtf8(shown[row][col]));
            // Where a reader finds it, in the tree and on the screen.
            EXPECT_EQ(table->child(table->indexOfChild(cell)), cell);
            EXPECT_EQ(table->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
        }
    }
    const char* titles[] = {"Código", "Nombre Unidad de Distribución", "Porcentaje"};
    for (int col = 0; col < 3; ++col) {
        const auto headers = grid->cellAt(0, col)->tableCellInterface()->columnHeaderCells();
        ASSERT_EQ(headers.size(), 1);
        EXPECT_EQ(headers[0]->role(), QAccessible::ColumnHeader);
        EXPECT_EQ(headers[0]->text(QAccessible::Name), QString::fromUtf8(titles[col]));
    }
    QStringList rowHeaders;
    for (QAccessibleInterface* h : grid->cellAt(1, 2)->tableCellInterface()->rowHeaderCells()) {
        rowHeaders << h->text(QAccessible::Name);
    }
    EXPECT_EQ(rowHeaders, QStringList({"7", "Bodega"}));

    // The clerk clicks the second percentage and types: the cell has the
    // focus, reads as the editor's text, and the total follows.
    QTest::mouseClick(units->viewport(), Qt::LeftButton, {}, units->CellRect(2, 2).center());
    QAccessibleInterface* cell = grid->cellAt(1, 2);
    EXPECT_TRUE(cell->state().focused);
    EXPECT_TRUE(cell->state().selected);
    EXPECT_FALSE(grid->cellAt(0, 2)->state().selected);
    EXPECT_EQ(table->focusChild(), cell);
    QTest::keyClicks(units, "25");
    EXPECT_EQ(cell->text(QAccessible::Name), "25");
    EXPECT_EQ(cell->textInterface()->cursorPosition(), 2);
    EXPECT_EQ(Total(), "Total 125 %");

    const QAccessible::Id id = QAccessible::uniqueId(cell);

    // A grid built again leaves no cell a reader could still reach.
    session->Form().SGUnidad->SetRowCount(2);
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
    EXPECT_EQ(grid->cellAt(1, 2), nullptr);
}

// The colours each kind of widget draws its text in, and on.
struct Ink {
    QString what;
    QColor text, back;
};

QColor BackgroundOf(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (w->autoFillBackground() || w->isWindow()) {
            return w->palette().color(QPalette::Window);
        }
    }
    return widget->palette().color(QPalette::Window);
}

std::vector<Ink> InksOf(QWidget* widget, QPalette::ColorGroup group) {
    const QPalette& p = widget->palette();
    const QString name = widget->objectName() + " (" + widget->metaObject()->className() + ")";
    auto pair = [&](QPalette::ColorRole text, QPalette::ColorRole back) {
        return Ink{name, p.color(group, text), p.color(group, back)};
    };
    if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
        return {{name, p.color(group, QPalette::WindowText), BackgroundOf(widget)}};
    }
    if (qobject_cast<QGroupBox*>(widget) != nullptr) {
        return {{name, p.color(group, QPalette::WindowText), BackgroundOf(widget)}};
    }
    if (qobject_cast<QLineEdit*>(widget) != nullptr ||
        qobject_cast<QPlainTextEdit*>(widget) != nullptr ||
        qobject_cast<QAbstractSpinBox*>(widget) != nullptr) {
        return {pair(QPalette::Text, QPalette::Base)};
    }
    if (qobject_cast<QAbstractButton*>(widget) != nullptr ||
        qobject_cast<QComboBox*>(widget) != nullptr ||
        qobject_cast<QHeaderView*>(widget) != nullptr) {
        return {pair(QPalette::ButtonText, QPalette::Button)};
    }
    if (qobject_cast<QAbstractItemView*>(widget) != nullptr) {
        return {pair(QPalette::Text, QPalette::Base),
                pair(QPalette::HighlightedText, QPalette::Highlight)};
    }
    return {};
}

// The inks of every widget shown in `window`, in a window the clerk is in
// and in one behind another.
std::vector<Ink> InksOfWindow(QWidget* window) {
    std::vector<Ink> inks;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window)) {
            continue;
        }
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            for (Ink& ink : InksOf(widget, widget->isEnabled() ? group : QPalette::Disabled)) {
                inks.push_back(ink);
            }
        }
    }
    return inks;
}

std::string ContrastFault(const Ink& ink) {
    return ink.what.toStdString() + ": " + ink.text.name().toStdString() + " on " +
           ink.back.name().toStdString();
}

// What a screen reader would miss in a dialog, a line each: a button or
// field without a name of its own, a list or table whose cells do not read
// as they show or whose columns do not read their titles; and any text
// below 4.5:1 in the dialog's colours.
std::vector<std::string> Unreadable(QWidget* dialog) {
    std::vector<std::string> faults;
    for (const auto& [role, list] : NamesByRole(Of(dialog))) {
        for (const QString& name : list) {
            if (name.isEmpty()) {
                faults.push_back("a control of role " + std::to_string(role) + " has no name");
            } else if (list.count(name) > 1) {
                faults.push_back("role " + std::to_string(role) + " shared: " + name.toStdString());
            }
        }
    }
    shell_ui_test::VisitAccessible(Of(dialog), [&](QAccessibleInterface* iface) {
        auto* view = qobject_cast<QAbstractItemView*>(iface->object());
        if (view == nullptr || !view->isVisibleTo(dialog) || view->model() == nullptr) {
            return;
        }
        const std::string what = NameOf(iface).toStdString();
        QAccessibleTableInterface* table = iface->tableInterface();
        if (table == nullptr) {
            faults.push_back(what + " is not a table");
            return;
        }
        // A tree reads the rows it has laid out, which a folder being read
        // has not yet: its rows are Qt's own (the file dialog's).
        if (qobject_cast<QTreeView*>(view) != nullptr) {
            return;
        }
        const QAbstractItemModel* model = view->model();
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < std::min(model->rowCount(root), 20); ++row) {
            for (int col = 0; col < model->columnCount(root); ++col) {
                const QString shown = model->index(row, col, root).data().toString();
                QAccessibleInterface* cell = table->cellAt(row, col);
                if (cell == nullptr || cell->text(QAccessible::Name) != shown) {
                    faults.push_back(what + QString(" cell %1,%2 does not read \"%3\"")
                                                .arg(row)
                                                .arg(col)
                                                .arg(shown)
                                                .toStdString());
                }
            }
        }
        auto* tableView = qobject_cast<QTableView*>(view);
        if (tableView == nullptr || tableView->horizontalHeader()->isHidden()) {
            return;
        }
        QStringList titles, heard;
        for (int col = 0; col < model->columnCount(root); ++col) {
            titles << model->headerData(col, Qt::Horizontal).toString();
        }
        for (int i = 0; i < iface->childCount(); ++i) {
            if (iface->child(i)->role() == QAccessible::ColumnHeader) {
                heard << iface->child(i)->text(QAccessible::Name);
            }
        }
        if (heard != titles) {
            faults.push_back(what + " reads its columns as \"" + heard.join('|').toStdString() +
                             "\", not \"" + titles.join('|').toStdString() + "\"");
        }
    });
    for (const Ink& ink : InksOfWindow(dialog)) {
        if (Contrast(ink.text, ink.back) < 4.5) {
            faults.push_back(ContrastFault(ink));
        }
    }
    return faults;
}

TEST_F(Accessibility, EveryTextIsReadableInTheWindowsColours) {
    std::vector<Ink> inks = InksOfWindow(window.operator->());
    // The unit grid draws itself: every cell, the current one with the focus
    // and without, and in the editor.
    for (int step = 0; step < 3; ++step) {
        if (step == 1) {
            units->setFocus();
        } else if (step == 2) {
            QTest::keyClick(units, Qt::Key_F2);
        }
        for (int row = 0; row < 4; ++row) {
            for (int col = 0; col < 3; ++col) {
                const auto [back, text] = units->ColorsOf(col, row);
                inks.push_back(
                    {QString("unit cell %1,%2 step %3").arg(col).arg(row).arg(step), text, back});
            }
        }
    }
    ASSERT_GT(inks.size(), 40u);
    for (const Ink& ink : inks) {
        EXPECT_GE(Contrast(ink.text, ink.back), 4.5) << ContrastFault(ink);
    }

    // And they are the colours on the screen: the current cells' backgrounds.
    QTest::keyClick(units, Qt::Key_Escape);
    units->setFocus();
    contracts->setCurrentIndex(contracts->model()->index(0, 1));
    QApplication::processEvents();
    const QImage unitsShown = units->viewport()->grab().toImage();
    EXPECT_EQ(MostOf(unitsShown, units->CellRect(2, 1)), units->ColorsOf(2, 1).back);
    const QImage listShown = contracts->viewport()->grab().toImage();
    const QRect current = contracts->visualRect(contracts->currentIndex());
    const QColor highlight = contracts->palette().color(
        contracts->isActiveWindow() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    EXPECT_EQ(MostOf(listShown, current), highlight);
}

// Each dialog as it opens from the window, read as the window is: the
// notes, the history, the query by example and the list it leaves, the
// question after a refused save, the check of the splits and its page
// editor, the cost per unit, the report's export and the login.
TEST_F(Accessibility, EveryDialogIsReadLikeTheWindow) {
    TFrmNmUndie& form = session->Form();
    auto click = [this](vcl::TControl* control) {
        return [this, control] {
            QTest::mouseClick(qobject_cast<QAbstractButton*>(window->WidgetFor(control)),
                              Qt::LeftButton);
        };
    };
    auto type = [this](int row, const char* text) {
        QTest::mouseClick(units->viewport(), Qt::LeftButton, {}, units->CellRect(2, row).center());
        QTest::keyClicks(units, text);
        QTest::keyClick(units, Qt::Key_Return);
    };
    auto buttonNamed = [](QWidget* dialog, const QString& name) -> QAbstractButton* {
        for (auto* button : dialog->findChildren<QAbstractButton*>()) {
            if (Of(button)->text(QAccessible::Name) == name) {
                return button;
            }
        }
        return nullptr;
    };
    // A save, so that there is a history; C-2 with no split, for the check.
    type(1, "40");
    type(2, "60");
    click(form.BitBtnGuardar)();
    ASSERT_FALSE(window->WidgetFor(form.BitBtnGuardar)->isEnabled());
    AddContract(db, 1, 1001, "C-2");

    struct Case {
        const char* what;
        std::function<void()> open;
        // Fills the dialog before it is read; closes it after (else Escape).
        std::function<void(QWidget*)> fill, answer;
    };
    const Case cases[] = {
        {"notas",
         click(form.QNotas1),
         [](QWidget* dialog) {
             auto* notes = dynamic_cast<shell::ui::NotesDialog*>(dialog);
             ASSERT_NE(notes, nullptr);
             QTest::keyClicks(notes->Editor(), "Revisar la bodega");
             notes->AddButton()->click();
             ASSERT_EQ(notes->List()->count(), 1);
         },
         {}},
        {"historial",
         click(form.spbHistorial),
         [](QWidget* dialog) {
             auto* history = dynamic_cast<shell::ui::HistoryDialog*>(dialog);
             ASSERT_NE(history, nullptr);
             EXPECT_EQ(history->Table()->rowCount(), 2);
         },
         {}},
        {"consulta por ejemplo",
         click(form.spbConsulta),
         {},
         [&](QWidget* dialog) {
             // The name, matched by a part.
             for (QLabel* label : dialog->findChildren<QLabel*>()) {
                 if (label->text().endsWith("(contiene)") && label->buddy() != nullptr) {
                     QTest::keyClicks(label->buddy(), "ana");
                     break;
                 }
             }
             ASSERT_NE(buttonNamed(dialog, "Aceptar"), nullptr);
             buttonNamed(dialog, "Aceptar")->click();
         }},
        {"guardado rechazado",
         [&] {
             type(1, "30");
             type(2, "70");
             db.Exec("UPDATE NM_UNDIE SET POR_UNDI = 50 WHERE COD_EMPL = 1001");
             click(form.BitBtnGuardar)();
         },
         [&](QWidget* dialog) {
             for (const char* choice : {"Conservar lo escrito", "Aplicar mis cambios a la guardada",
                                        "Dejar la grilla como está"}) {
                 EXPECT_NE(buttonNamed(dialog, QString::fromUtf8(choice)), nullptr) << choice;
             }
         },
         [&](QWidget* dialog) { buttonNamed(dialog, "Dejar la grilla como está")->click(); }},
        {"revisión de las distribuciones",
         click(form.spbRevisar),
         [&](QWidget* dialog) {
             auto* preview = dynamic_cast<shell::ui::ReportPreviewWindow*>(dialog);
             ASSERT_NE(preview, nullptr);
             ASSERT_GT(preview->PageCount(), 0);
             // Its page editor, opened over it.
             std::vector<std::string> faults;
             QTimer::singleShot(0, [&] {
                 QWidget* editor = QApplication::activeModalWidget();
                 if (editor != nullptr && editor != preview) {
                     faults = Unreadable(editor);
                     editor->close();
                 }
             });
             preview->Action("edit")->trigger();
             for (const std::string& fault : faults) {
                 ADD_FAILURE() << "page editor: " << fault;
             }
         },
         {}},
        {"costo por unidad",
         click(form.spbCosto),
         [&](QWidget* dialog) {
             auto* preview = dynamic_cast<shell::ui::ReportPreviewWindow*>(dialog);
             ASSERT_NE(preview, nullptr);
             ASSERT_GT(preview->PageCount(), 0);
         },
         {}},
        {"exportar el reporte", click(form.spbExportarReporte), {}, {}},
        {"inicio de sesión",
         [] { EXPECT_FALSE(shell::AskPassword("ana", "El servidor pide la contraseña de ana.")); },
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> faults;
        bool opened = false;
        shell_ui_test::OnNextModal([&](QWidget* dialog) {
            opened = true;
            if (c.fill) {
                c.fill(dialog);
            }
            faults = Unreadable(dialog);
            if (c.answer) {
                c.answer(dialog);
            }
            if (dialog->isVisible()) {
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
        c.open();
        EXPECT_TRUE(opened);
        for (const std::string& fault : faults) {
            ADD_FAILURE() << fault;
        }
    }

    // The list narrowed by the query says so, and how to undo it.
    EXPECT_TRUE(window->WidgetFor(form.LblConsulta)->isVisible());
    EXPECT_EQ(NameOf(Of(window->WidgetFor(form.spbQuitarConsulta))), "Quitar la consulta");
    for (const std::string& fault : Unreadable(window.operator->())) {
        ADD_FAILURE() << "the window: " << fault;
    }
    EXPECT_TRUE(vcl::Services().DefaultErrorDisplay().Messages().empty());
}

}  // namespace
