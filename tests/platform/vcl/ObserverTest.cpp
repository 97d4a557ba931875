// Change notifications: what a presenter observing a form is told.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Input.h"

namespace {

using namespace vcl;

// Registers observers on a form and checks which changes they are told of, in what order and with
// which arguments. A change to a control in the form's tree, or to something the form owns,
// arrives at the form's observers with the changed component, the kind and a cell position. Most
// tests record the calls as tuples and compare the whole list, so an extra or missing notification
// fails as well. An observer must be removed before it dies if the form lives longer.
struct Recorder : IChangeObserver {
    using Change = std::tuple<TComponent*, ChangeKind, int, int>;
    void OnControlChanged(TComponent* c, ChangeKind kind, int col, int row) override {
        changes.emplace_back(c, kind, col, row);
    }
    // The pointers are only compared, never followed, so an entry may outlast the component it
    // names.
    std::vector<Change> changes;
};

class Observed : public ::testing::Test {
  protected:
    void SetUp() override {
        box = new TGroupBox(&form);
        box->SetParent(&form);
        grid = new TStringGrid(&form);
        grid->SetParent(box);
        grid->SetOptions({goEditing});
        total = new TPanel(&form);
        total->SetParent(box);
        // Registered last, so building the tree leaves no entries and each test starts with an
        // empty list.
        form.AddObserver(&recorder);
    }
    // Members are destroyed in reverse order, recorder before form; without this the dying form
    // would report to a dead observer. A test may already have removed the recorder, so a second
    // removal has to be harmless.
    void TearDown() override { form.RemoveObserver(&recorder); }

    TForm form{nullptr};
    TGroupBox* box = nullptr;
    TStringGrid* grid = nullptr;
    TPanel* total = nullptr;
    Recorder recorder;
};

TEST_F(Observed, PropertyChangesOfControlsInTheTreeAreReported) {
    using C = Recorder::Change;
    total->SetCaption(u"100 %");
    total->SetCaption(u"100 %");  // unchanged: not reported
    total->SetEnabled(false);
    total->SetColor(clInactiveBorder);
    grid->SetCell(2, 3, u"50");
    grid->SetRowCount(4);
    box->SetVisible(false);
    box->SetBounds(40, 96, 615, 193);
    form.SetCaption(u"Relación");
    // Entries follow the order of the calls, and the repeated caption is absent. Only the cell
    // change carries a column and row; the others have -1 for both.
    EXPECT_EQ(recorder.changes, (std::vector<C>{{total, ChangeKind::Caption, -1, -1},
                                                {total, ChangeKind::Enabled, -1, -1},
                                                {total, ChangeKind::Color, -1, -1},
                                                {grid, ChangeKind::Cell, 2, 3},
                                                {grid, ChangeKind::RowCount, -1, -1},
                                                {box, ChangeKind::Visible, -1, -1},
                                                {box, ChangeKind::Bounds, -1, -1},
                                                {&form, ChangeKind::Caption, -1, -1}}));
}

TEST_F(Observed, UserEditsReportTheEditorAndTheCell) {
    using C = Recorder::Change;
    PressKey(grid, '9');
    PressKey(grid, VK_DOWN);
    // The first key opens the editor, writes the cell and updates the selection. The arrow key
    // then ends the edit, still reported for cell 1, 1, before the current cell moves to 1, 2.
    EXPECT_EQ(recorder.changes, (std::vector<C>{{grid, ChangeKind::EditorMode, 1, 1},
                                                {grid, ChangeKind::Cell, 1, 1},
                                                {grid, ChangeKind::Selection, 1, 1},
                                                {grid, ChangeKind::EditorMode, 1, 1},
                                                {grid, ChangeKind::CurrentCell, 1, 2}}));
}

TEST_F(Observed, ReparentingOwnedItemsAndDestructionAreReported) {
    auto* edit = new TEdit(&form);  // not in the tree yet: owned by the form
    // Being owned by the form is enough to be heard; the edit has no parent yet.
    edit->SetText(u"x");
    edit->SetParent(box);
    auto* menu = new TMainMenu(&form);
    auto* item = new TMenuItem(&form);
    menu->Items()->Add(item);
    item->SetCaption(u"Imprimir");
    TComponent::Free(edit);
    using C = Recorder::Change;
    // For the added menu item the column argument holds its index, 0, and the row stays -1.
    // Freeing the edit gives a single Destroyed entry, with no Parent change before it.
    EXPECT_EQ(recorder.changes, (std::vector<C>{{edit, ChangeKind::Text, -1, -1},
                                                {edit, ChangeKind::Parent, -1, -1},
                                                {menu->Items(), ChangeKind::Items, 0, -1},
                                                {item, ChangeKind::Caption, -1, -1},
                                                {edit, ChangeKind::Destroyed, -1, -1}}));
}

TEST_F(Observed, ARemovedObserverHearsNothingAndOtherFormsAreSeparate) {
    TForm other(nullptr);
    auto* foreign = new TPanel(&other);
    foreign->SetParent(&other);
    // The recorder is still registered on the first form here, so its silence shows that forms do
    // not share observers.
    foreign->SetCaption(u"elsewhere");
    form.RemoveObserver(&recorder);
    total->SetCaption(u"gone");
    EXPECT_TRUE(recorder.changes.empty());
}

// A label names its field for screen readers: the field hears of every
// change of who names it, and either of the two may go first.
TEST_F(Observed, ALabelNamesItsFieldUntilEitherGoes) {
    auto* label = new TLabel(&form);
    label->SetParent(box);
    auto* field = new TEdit(&form);
    field->SetParent(box);
    auto* other = new TEdit(&form);
    other->SetParent(box);
    // Giving the three controls a parent was reported too; clearing leaves only the label changes
    // to compare.
    recorder.changes.clear();
    label->SetFocusControl(field);
    // Moving the label tells both fields: the old one loses its name and the new one gains it.
    // With the first call that makes three entries.
    label->SetFocusControl(other);
    EXPECT_EQ(recorder.changes,
              (std::vector<Recorder::Change>{{field, ChangeKind::AccessibleName, -1, -1},
                                             {field, ChangeKind::AccessibleName, -1, -1},
                                             {other, ChangeKind::AccessibleName, -1, -1}}));
    EXPECT_TRUE(field->Labels().empty());
    ASSERT_EQ(other->Labels(), std::vector<TLabel*>{label});

    TComponent::Free(other);
    // The label lets go of a freed field, so it keeps no dangling pointer and can be given another
    // one.
    EXPECT_EQ(label->FocusControl(), nullptr);
    label->SetFocusControl(field);
    TComponent::Free(label);
    // The other way round, a freed label disappears from its field's list.
    EXPECT_TRUE(field->Labels().empty());
}

TEST(ObservedForm, DestructionOfTheFormIsReportedOnce) {
    // Declared outside the block, so it outlives the form and can receive the report from its
    // destructor.
    Recorder recorder;
    {
        TForm form(nullptr);
        auto* panel = new TPanel(&form);
        panel->SetParent(&form);
        form.AddObserver(&recorder);
    }
    // The panel dies with the form but gets no entry of its own.
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(std::get<1>(recorder.changes[0]), ChangeKind::Destroyed);
}

}  // namespace

namespace {

// A presenter repaints every cell when told of a new size: the cells must
// already have that size.
struct CellReader : vcl::IChangeObserver {
    explicit CellReader(vcl::TStringGrid& g) : grid(g) {}
    void OnControlChanged(vcl::TComponent*, vcl::ChangeKind kind, int, int) override {
        if (kind == vcl::ChangeKind::RowCount || kind == vcl::ChangeKind::ColCount) {
            for (int r = 0; r < grid.RowCount(); ++r) {
                for (int c = 0; c < grid.ColCount(); ++c) {
                    // The sum is not checked; what matters is that each cell can be read during
                    // the notification, at the new size.
                    read += grid.Cell(c, r).size();
                }
            }
            // Counted after the loops, so a notification counts only once all the cells have been
            // read.
            ++told;
        }
    }
    vcl::TStringGrid& grid;
    size_t read = 0;
    int told = 0;
};

TEST(ObservedGrid, ANewSizeIsInPlaceWhenObserversHearOfIt) {
    vcl::TForm form{nullptr};
    auto* grid = new vcl::TStringGrid(&form);
    grid->SetParent(&form);
    CellReader reader(*grid);
    form.AddObserver(&reader);
    grid->SetRowCount(40);
    grid->SetColCount(9);
    // This is the last cell of the 9 x 40 grid. Its own notification is of another kind and is not
    // counted.
    grid->SetCell(8, 39, u"x");
    grid->SetRowCount(2);
    // One for each size change: 40 rows, 9 columns and the cut to 2 rows, where the written cell
    // is already out of range.
    EXPECT_EQ(reader.told, 3);
    // The reader is destroyed before the form, so it must be removed first.
    form.RemoveObserver(&reader);
}

}  // namespace
