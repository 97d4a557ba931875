// A data-aware grid over a long dataset: the view asks the grid only for
// the rows it shows, and moving in the view moves the dataset.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include "platform/db/DataAwareControls.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "shell/ui/FormPresenter.h"

namespace {

// Far more than a grid 300 high can show, so a view that read the whole dataset would overshoot
// the limits on `reads` by thousands.
constexpr int kRows = 10000;

// Rows made in memory: a code and a name per record.
class MemoryDataSet : public db::TDataSet {
  public:
    using db::TDataSet::TDataSet;

  protected:
    // Hands over the whole dataset in one packet. Row i holds code i and the name "Unidad i", so a
    // record's number, its code and the number in its name agree, and the tests can tell from a
    // cell's text which record was read. The calculated field has no column here.
    void FetchPacket(db::DataPacket& packet) override {
        packet.columns = {{u"cod_unid", db::FieldType::Integer, 0},
                          {u"nom_unid", db::FieldType::String, 30}};
        packet.rows.reserve(kRows);
        for (int i = 1; i <= kRows; ++i) {
            packet.rows.push_back(
                {rtl::Variant(int32_t{i}), rtl::Variant(u"Unidad " + rtl::IntToStr(i))});
        }
    }
};

class DbGridTest : public ::testing::Test {
  protected:
    void SetUp() override {
        codigo = db::CreateField(ds, &form, db::FieldType::Integer, u"cod_unid", 0,
                                 db::FieldKind::Data, u"dsCodigo");
        db::CreateField(ds, &form, db::FieldType::String, u"nom_unid", 30, db::FieldKind::Data,
                        u"dsNombre");
        // Has no column in the packet, because its text comes from the calculation below. That
        // makes it the probe for counting which records the grid touches.
        etiqueta = db::CreateField(ds, &form, db::FieldType::String, u"etiqueta", 40,
                                   db::FieldKind::Calculated, u"dsEtiqueta");
        // Each calculation is one record read through the grid (or made current).
        ds->OnCalcFields = [this](db::TDataSet*) {
            ++reads;
            etiqueta->SetAsString(u"U-" + codigo->AsString());
        };
        source->SetDataSet(ds);
        grid->SetParent(&form);
        grid->SetBounds(8, 8, 420, 300);
        grid->SetDataSource(source);
        grid->SetOptions({db::dgTitles, db::dgIndicator, db::dgColLines, db::dgRowLines});
        for (const char16_t* name : {u"cod_unid", u"nom_unid", u"etiqueta"}) {
            grid->Columns().Add().SetFieldName(name);
        }
        grid->Columns()[1].SetTitle(u"Nombre");
        grid->Columns()[1].SetWidth(150);
        // Opened after the fields, the calculation and the grid's columns are in place, so the
        // first records already find all of them.
        ds->Open();
        form.SetClientWidth(440);
        form.SetClientHeight(320);
    }

    // Declared before the pointers because their initialisers pass its address. The dataset,
    // source and grid take the form as owner, which is why the fixture deletes none of them.
    vcl::TForm form{nullptr};
    MemoryDataSet* ds = new MemoryDataSet(&form);
    db::TDataSource* source = new db::TDataSource(&form);
    db::TDBGrid* grid = new db::TDBGrid(&form);
    db::TField* codigo = nullptr;
    db::TField* etiqueta = nullptr;
    int reads = 0;
};

TEST_F(DbGridTest, ViewAsksOnlyForTheRowsItShows) {
    // Opening the dataset in SetUp may already have calculated some records, so counting starts
    // afresh here.
    reads = 0;
    shell::ui::FormPresenter presenter(form);
    presenter.Root()->show();
    auto* view = qobject_cast<QTableView*>(presenter.WidgetFor(grid));
    ASSERT_NE(view, nullptr);
    view->viewport()->repaint();
    QApplication::processEvents();

    QAbstractItemModel* model = view->model();
    EXPECT_EQ(model->rowCount(), kRows);
    EXPECT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "cod_unid");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Nombre");
    EXPECT_EQ(view->columnWidth(1), presenter.Scaled(150));
    EXPECT_EQ(model->index(0, 2).data().toString(), "U-1");
    // The division drops a partly shown row, and the 2 allows for one cut at the top and one at
    // the bottom. A viewport 270 high with rows of 24 gives 11 + 2 = 13, so at most 15 reads pass
    // below.
    const int shown = view->viewport()->height() / view->verticalHeader()->defaultSectionSize() + 2;
    EXPECT_GT(reads, 0);
    EXPECT_LE(reads, shown + 2) << "read " << reads << " records for about " << shown << " rows";

    // Moving the dataset far away reads only the rows shown there.
    reads = 0;
    // Record numbers start at 1 and view rows at 0, so record 7500 is row 7499.
    ds->SetRecNo(7500);
    view->viewport()->repaint();
    QApplication::processEvents();
    EXPECT_EQ(view->currentIndex().row(), 7499);
    EXPECT_EQ(model->index(7499, 1).data().toString(), "Unidad 7500");
    // Leaves room for two screens of rows, yet stays far below the 7,499 records that were jumped
    // over.
    EXPECT_LE(reads, 2 * shown + 2) << "read " << reads << " records";

    // A row picked in the view moves the dataset there.
    view->setCurrentIndex(model->index(7509, 0));
    EXPECT_EQ(ds->RecNo(), 7510);
    EXPECT_EQ(model->headerData(7509, Qt::Vertical).toString(), "▶");

    // Hiding a column leaves it out of the view.
    grid->Columns()[0].SetVisible(false);
    // The remaining columns move left, so "Nombre", section 1 until now, answers as section 0.
    EXPECT_EQ(model->columnCount(), 2);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Nombre");
}

TEST_F(DbGridTest, KeysMoveTheDataSet) {
    shell::ui::FormPresenter presenter(form);
    presenter.Root()->show();
    auto* view = qobject_cast<QTableView*>(presenter.WidgetFor(grid));
    ASSERT_NE(view, nullptr);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    // The dataset opens on record 1, so two steps down reach record 3, which is row 2 of the view.
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(view->currentIndex().row(), 2);
    QTest::keyClick(view, Qt::Key_PageDown);
    // The page length depends on the row height of the running style, so the test sets just a
    // lower limit: from record 3, a page must cover at least six rows.
    EXPECT_GT(ds->RecNo(), 8) << "a page of rows on";
    EXPECT_EQ(view->currentIndex().row(), ds->RecNo() - 1);
    QTest::keyClick(view, Qt::Key_PageUp);
    // Page Up must undo exactly the distance of Page Down, whatever that was.
    EXPECT_EQ(ds->RecNo(), 3);
    ds->Close();
    // The view is still alive when the dataset closes, so its model has to drop to no rows by
    // itself.
    EXPECT_EQ(view->model()->rowCount(), 0);
}

}  // namespace
