// The module's own maintenance form on a test database, presented in the
// main window: every control gets a widget, the data shows, and the notes
// button opens the notes dialog over the record's notes.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <map>

#include "framework/QNotas.h"
#include "framework/QRejilla.h"
#include "module/forms/UNmUndie.h"
#include "platform/vcl/Services.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/NotesDialog.h"
#include "shell/ui/QtServices.h"
#include "shell/ui/StringGridView.h"
#include "tests/shell/ui/TestSupport.h"
#include "tests/support/ModuleSession.h"

namespace {

using namespace testing_support;

class ModuleFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vcl::Services().Reset();
        AddCompany(db, 1, "Industrias Andinas");
        AddUnit(db, 1, 5, "Ventas");
        AddUnit(db, 1, 7, "Bodega");
        AddEmployee(db, 1, 1001, "ANA MARIA", "PEREZ GOMEZ", "A-1");
        AddContract(db, 1, 1001, "C-1");
        AddSplit(db, 1, 1001, "C-1", 5, 100.0);
        shell::ui::InstallQtServices(nullptr);
    }
    void TearDown() override {
        shell::ui::UninstallQtServices();
        vcl::Services().Reset();
    }

    // Opens the notes from the form's notes button, adds `text` and
    // answers how many notes the dialog then lists (the first in `shown`).
    int AddNoteThroughTheDialog(shell::ui::MainWindow& window, TFrmNmUndie& form,
                                const QString& text) {
        int notes = -1;
        shell_ui_test::OnNextModal([&](QWidget* modal) {
            auto* dialog = dynamic_cast<shell::ui::NotesDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->Editor()->setPlainText(text);
            dialog->AddButton()->click();
            notes = dialog->List()->count();
            shown = notes > 0 ? dialog->List()->item(0)->text() : QString();
            dialog->reject();
        });
        QTest::mouseClick(qobject_cast<QToolButton*>(window.WidgetFor(form.QNotas1)),
                          Qt::LeftButton);
        return notes;
    }

    TestDatabase db{BackendKind::SQLite};
    QString shown;
};

TEST_F(ModuleFormTest, EveryControlIsShownAndNotesOpenFromTheirButton) {
    ModuleSession session(db, 1);
    TFrmNmUndie& form = session.Form();
    shell::ui::MainWindow window(form, {});
    window.show();
    QApplication::processEvents();

    std::function<void(vcl::TControl*)> expectShown = [&](vcl::TControl* control) {
        EXPECT_NE(window.WidgetFor(control), nullptr) << rtl::ToUtf8(control->Name());
        for (int i = 0; i < control->ControlCount(); ++i) {
            expectShown(control->Control(i));
        }
    };
    expectShown(&form);

    auto* contracts = qobject_cast<QTableView*>(window.WidgetFor(form.DBGFrm));
    ASSERT_NE(contracts, nullptr);
    EXPECT_EQ(contracts->model()->rowCount(), 1);
    auto* units = dynamic_cast<shell::ui::StringGridView*>(window.WidgetFor(form.SGUnidad));
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->ShownText(1, 1).trimmed(), "Ventas");

    EXPECT_EQ(AddNoteThroughTheDialog(window, form, "Revisar la bodega"), 1);
    EXPECT_TRUE(shown.contains("ana")) << "the note's author: " << shown.toStdString();
    EXPECT_TRUE(vcl::Services().DefaultErrorDisplay().Messages().empty());
}

// Disabled: the server gives an unbounded text column the size of its
// longest stored value, so the first note on a record is cut to one
// character. Enable once text columns come without a size.
TEST_F(ModuleFormTest, NoteKeepsItsWholeText) {
    ModuleSession session(db, 1);
    TFrmNmUndie& form = session.Form();
    shell::ui::MainWindow window(form, {});
    window.show();
    ASSERT_EQ(AddNoteThroughTheDialog(window, form, "Revisar la bodega"), 1);
    EXPECT_TRUE(shown.contains("Revisar la bodega")) << shown.toStdString();
}

}  // namespace

namespace {

// The letter after a single '&' of a caption, lower case; none: null.
QChar Mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'&') {
            if (text[i + 1] != u'&') {
                return text[i + 1].toLower();
            }
            ++i;
        }
    }
    return QChar();
}

}  // namespace

TEST_F(ModuleFormTest, EveryMenuItemHasItsOwnMnemonicAndNoShortcutIsTakenTwice) {
    ModuleSession session(db, 1);
    shell::ui::MainWindow window(session.Form(), {});
    window.show();
    QApplication::processEvents();

    // The menus and every item of each, hidden ones too: one shows later.
    std::map<QChar, QString> menus;
    for (QAction* top : window.menuBar()->actions()) {
        const QChar key = Mnemonic(top->text());
        EXPECT_FALSE(key.isNull()) << top->text().toStdString();
        EXPECT_TRUE(menus.emplace(key, top->text()).second)
            << top->text().toStdString() << " and " << menus[key].toStdString();
        ASSERT_NE(top->menu(), nullptr) << top->text().toStdString();
        std::map<QChar, QString> items;
        for (QAction* item : top->menu()->actions()) {
            if (item->isSeparator()) {
                continue;
            }
            const QChar itemKey = Mnemonic(item->text());
            EXPECT_FALSE(itemKey.isNull()) << item->text().toStdString();
            EXPECT_TRUE(items.emplace(itemKey, item->text()).second)
                << top->text().toStdString() << ": " << item->text().toStdString() << " and "
                << items[itemKey].toStdString();
        }
    }
    EXPECT_GE(menus.size(), 3u);

    std::map<QKeySequence, QString> shortcuts;
    for (QAction* action : window.findChildren<QAction*>()) {
        for (const QKeySequence& key : action->shortcuts()) {
            EXPECT_TRUE(shortcuts.emplace(key, action->text()).second)
                << key.toString().toStdString() << ": " << action->text().toStdString() << " and "
                << shortcuts[key].toStdString();
        }
    }
    EXPECT_GE(shortcuts.size(), 3u);
}
