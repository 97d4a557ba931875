// The string grid: fixed rows and columns, the current cell, and keys
// through the input entry points (events first, then navigation and the
// cell editor).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Services.h"

namespace {

using namespace vcl;

TEST(GridFixedRows, FixedCountsFollowTheRowAndColumnCounts) {
    TStringGrid grid(nullptr);
    EXPECT_EQ(grid.FixedRows(), 1);

    grid.SetRowCount(1);  // one row left: it cannot stay fixed
    EXPECT_EQ(grid.FixedRows(), 0);
    EXPECT_EQ(grid.Row(), 0);
    grid.SetRowCount(4);
    EXPECT_EQ(grid.FixedRows(), 0);  // not restored by itself
    grid.SetFixedRows(1);
    EXPECT_EQ(grid.Row(), 1);  // the current cell leaves the fixed row

    grid.SetRowCount(0);
    EXPECT_EQ(grid.RowCount(), 1);
    grid.SetColCount(3);
    grid.SetFixedCols(2);
    EXPECT_EQ(grid.Col(), 2);
    grid.SetColCount(2);
    EXPECT_EQ(grid.FixedCols(), 1);
}

TEST(GridFixedRows, FixedCountsOutsideTheGridAreRefused) {
    TStringGrid grid(nullptr);
    grid.SetRowCount(4);
    grid.SetColCount(3);
    EXPECT_THROW(grid.SetFixedRows(4), rtl::EListError);
    EXPECT_THROW(grid.SetFixedRows(-1), rtl::EListError);
    EXPECT_THROW(grid.SetFixedCols(3), rtl::EListError);
    EXPECT_THROW(grid.SetCell(3, 0, u"x"), rtl::EListError);
    EXPECT_THROW(grid.SetCol(0), rtl::EListError);  // fixed column
    EXPECT_EQ(grid.Cell(7, 7), u"");
    EXPECT_EQ(grid.FixedRows(), 1);
    EXPECT_EQ(grid.FixedCols(), 1);
}

// The unit grid as the module lays it out: codes and names fixed, the
// percentage column editable.
class UnitGrid : public ::testing::Test {
  protected:
    void SetUp() override {
        Services().Reset();
        grid = new TStringGrid(&form);
        grid->SetParent(&form);
        grid->SetColCount(3);
        grid->SetFixedCols(2);
        grid->SetRowCount(4);
        grid->SetFixedRows(1);
        grid->SetOptions({goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect,
                          goEditing, goTabs});
        for (int row = 1; row < 4; ++row) {
            grid->SetCell(0, row, rtl::IntToStr(row * 10));
            grid->SetCell(2, row, u"0");
        }
        grid->OnKeyPress = [this](TComponent*, char16_t& key) {
            events.push_back("press " + std::to_string(key) + " sees " +
                             rtl::ToUtf8(grid->Cell(grid->Col(), grid->Row())));
            if (keyPressReplacement) {
                key = *keyPressReplacement;
            }
        };
        grid->OnKeyUp = [this](TComponent*, uint16_t& key, TShiftState) {
            events.push_back("up " + std::to_string(key));
        };
    }

    const rtl::String& Current() const { return grid->Cell(grid->Col(), grid->Row()); }

    TForm form{nullptr};
    TStringGrid* grid = nullptr;
    std::vector<std::string> events;
    std::optional<char16_t> keyPressReplacement;
};

TEST_F(UnitGrid, OnlyEditableCellsTakeADirectEdit) {
    struct Case {
        int col, row;
        bool editing;
        bool accepted;
    };
    const Case cases[] = {
        {2, 1, true, true},  {2, 3, true, true},  {1, 1, true, false}, {0, 2, true, false},
        {2, 0, true, false}, {3, 1, true, false}, {2, 4, true, false}, {2, 1, false, false},
    };
    for (const Case& c : cases) {
        TGridOptions options = grid->Options();
        grid->SetOptions(c.editing ? options.Include(goEditing) : options.Exclude(goEditing));
        const rtl::String before = grid->Cell(c.col, c.row);
        EXPECT_EQ(SetCellText(grid, c.col, c.row, u"12,5"), c.accepted) << c.col << "," << c.row;
        EXPECT_EQ(grid->Cell(c.col, c.row), c.accepted ? u"12,5" : before);
        if (c.accepted) {
            EXPECT_EQ(grid->Col(), c.col);
            EXPECT_EQ(grid->Row(), c.row);
        }
    }
}

TEST_F(UnitGrid, KeyPressReachesTheHandlerBeforeTheEditor) {
    ASSERT_TRUE(SelectCell(grid, 2, 2));
    PressKey(grid, '7');
    EXPECT_EQ(events.front(), "press 55 sees 0");  // the handler saw the old text
    EXPECT_EQ(Current(), u"7");

    keyPressReplacement = u'9';  // a handler may change the key...
    PressKey(grid, '1');
    EXPECT_EQ(Current(), u"79");
    keyPressReplacement = u'\0';  // ...or swallow it
    PressKey(grid, '1');
    EXPECT_EQ(Current(), u"79");
}

TEST_F(UnitGrid, TypingReplacesThenAppendsBackspaceEscapeEnterAndCtrlZEdit) {
    grid->SetCell(2, 1, u"50");
    struct Step {
        uint16_t key;
        TShiftState shift;
        int row;  // where the text is looked at, and the current row after the key
        const char16_t* expected;
        bool editing;
    };
    const Step steps[] = {
        {'7', {}, 1, u"7", true},          // the first key replaces
        {'5', {}, 1, u"75", true},         // later keys append
        {VK_BACK, {}, 1, u"7", true},      // Backspace removes the last character
        {VK_ESCAPE, {}, 1, u"50", false},  // Escape restores the text from before
        {'3', {}, 1, u"3", true},
        {'Z', {ssCtrl}, 1, u"50", true},  // Ctrl+Z too, and the edit goes on
        {'3', {}, 1, u"3", true},         // its text selected: the next key replaces it
        {VK_RETURN, {}, 2, u"0", false},  // Enter keeps it and moves down a row
        {'4', {}, 2, u"4", true},         // a fresh edit replaces again
        {VK_RETURN, {}, 3, u"0", false},
        {VK_BACK, {}, 3, u"", true},  // Backspace as the first key empties the cell
        {VK_ESCAPE, {}, 3, u"0", false},
        {VK_RETURN, {}, 3, u"0", true},   // Enter outside an edit opens the editor
        {VK_RETURN, {}, 3, u"0", false},  // and on the last row stays there
        {'Z', {ssCtrl}, 3, u"0", false},  // Ctrl+Z outside an edit is not the grid's
    };
    for (const Step& s : steps) {
        if (s.shift.Contains(ssCtrl)) {
            SendKey(grid, s.key, static_cast<char16_t>(s.key - 'A' + 1), s.shift);
        } else {
            PressKey(grid, s.key, s.shift);
        }
        EXPECT_EQ(grid->Row(), s.row) << "key " << s.key;
        EXPECT_EQ(grid->Cell(2, s.row), s.expected) << "key " << s.key;
        EXPECT_EQ(grid->EditorMode(), s.editing) << "key " << s.key;
    }
    EXPECT_EQ(grid->Cell(2, 1), u"3");
    EXPECT_EQ(grid->Cell(2, 2), u"4");
}

TEST_F(UnitGrid, KeysWithACharacterRaiseKeyPressAndEveryKeyRaisesKeyUp) {
    struct Case {
        uint16_t key;
        TShiftState shift;
        bool press;
    };
    const Case cases[] = {
        {'5', {}, true},
        {VK_OEM_COMMA, {}, true},
        {VK_BACK, {}, true},
        {VK_RETURN, {}, true},
        {VK_ESCAPE, {}, true},
        {VK_SPACE, {}, true},
        {VK_LEFT, {}, false},
        {VK_RIGHT, {}, false},
        {VK_UP, {}, false},
        {VK_DOWN, {}, false},
        {VK_F1, {}, false},
        {VK_F1 + 11, {}, false},
        {VK_SHIFT, {ssShift}, false},
        {VK_CONTROL, {ssCtrl}, false},
        {VK_DELETE, {}, false},
        {VK_HOME, {}, false},
    };
    for (const Case& c : cases) {
        events.clear();
        PressKey(grid, c.key, c.shift);
        ASSERT_EQ(events.size(), c.press ? 2u : 1u) << "key " << c.key;
        EXPECT_EQ(events.back(), "up " + std::to_string(c.key));
    }
}

TEST_F(UnitGrid, WithoutGoEditingKeysStillRaiseKeyPressButEditNothing) {
    grid->SetOptions(grid->Options().Exclude(goEditing));
    PressKey(grid, '8');
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(Current(), u"0");
    EXPECT_FALSE(grid->EditorMode());
}

TEST_F(UnitGrid, ArrowsMoveTheCurrentCellAndEndTheEdit) {
    ASSERT_TRUE(SelectCell(grid, 2, 1));
    PressKey(grid, '1');
    PressKey(grid, VK_DOWN);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(grid->Cell(2, 1), u"1");

    PressKey(grid, VK_UP);
    PressKey(grid, VK_UP);  // row 0 is fixed: no further
    EXPECT_EQ(grid->Row(), 1);
    PressKey(grid, VK_LEFT);  // column 1 is fixed
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_FALSE(SelectCell(grid, 1, 2));
    EXPECT_FALSE(SelectCell(grid, 2, 9));
    EXPECT_EQ(grid->Row(), 1);
}

TEST_F(UnitGrid, SelectCellAsksOnSelectCell) {
    grid->OnSelectCell = [](TComponent*, int, int row, bool& canSelect) { canSelect = row != 3; };
    EXPECT_TRUE(SelectCell(grid, 2, 2));
    EXPECT_FALSE(SelectCell(grid, 2, 3));
    PressKey(grid, VK_DOWN);
    EXPECT_EQ(grid->Row(), 2);
}

TEST(GridTabs, TabMovesCellByCellWhenGoTabsIsSet) {
    TStringGrid grid(nullptr);
    grid.SetColCount(4);
    grid.SetFixedCols(2);
    grid.SetRowCount(3);
    grid.SetOptions({goEditing, goTabs});
    struct Step {
        TShiftState shift;
        int col, row;
    };
    const Step steps[] = {
        {{}, 3, 1},        {{}, 2, 2},        {{}, 3, 2},        {{}, 3, 2},  // the last cell stays
        {{ssShift}, 2, 2}, {{ssShift}, 3, 1}, {{ssShift}, 2, 1}, {{ssShift}, 2, 1},
    };
    for (const Step& s : steps) {
        PressKey(&grid, VK_TAB, s.shift);
        EXPECT_EQ(grid.Col(), s.col);
        EXPECT_EQ(grid.Row(), s.row);
    }

    // Tab produces a character: it reaches OnKeyPress but does not edit.
    int presses = 0;
    grid.OnKeyPress = [&](TComponent*, char16_t&) { ++presses; };
    PressKey(&grid, VK_TAB);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(grid.Cell(3, 1), u"");

    grid.SetOptions({goEditing});
    PressKey(&grid, VK_TAB);
    EXPECT_EQ(grid.Col(), 3);
    EXPECT_EQ(grid.Row(), 1);
}

TEST(GridEditor, CodeWritingTheEditedCellEndsTheEdit) {
    TStringGrid grid(nullptr);
    grid.SetOptions({goEditing});
    grid.SetCell(1, 1, u"25");
    PressKey(&grid, '3');
    ASSERT_TRUE(grid.EditorMode());
    grid.SetCell(1, 1, u"40");  // e.g. a reload of stored values
    EXPECT_FALSE(grid.EditorMode());
    PressKey(&grid, '6');
    EXPECT_EQ(grid.Cell(1, 1), u"6");
    PressKey(&grid, VK_ESCAPE);
    EXPECT_EQ(grid.Cell(1, 1), u"40");
}

TEST(GridGeometry, ColumnWidthsAndRowHeight) {
    TStringGrid grid(nullptr);
    grid.SetColCount(3);
    grid.SetColWidth(0, 84);
    grid.SetColWidth(1, 267);
    grid.SetColWidth(2, 73);
    grid.SetDefaultRowHeight(17);
    EXPECT_EQ(grid.ColWidth(1), 267);
    EXPECT_EQ(grid.DefaultRowHeight(), 17);
    grid.SetColCount(4);
    EXPECT_EQ(grid.ColWidth(3), grid.DefaultColWidth());
    EXPECT_THROW(grid.SetColWidth(4, 10), rtl::EListError);
}

}  // namespace

// The unit grid at the size the form gives it: 457 x 113, rows of 17.
class ScrolledUnitGrid : public UnitGrid {
  protected:
    void SetUp() override {
        UnitGrid::SetUp();
        grid->SetBounds(79, 24, 457, 113);
        grid->SetDefaultRowHeight(17);
        grid->SetColWidth(0, 84);
        grid->SetColWidth(1, 267);
        grid->SetColWidth(2, 73);
        grid->SetRowCount(41);
    }
};

TEST_F(ScrolledUnitGrid, PagesAndEndsScrollTheRowsWhileTheFixedRowStays) {
    // 109 pixels inside the border: the fixed row and five more of 18.
    EXPECT_EQ(grid->VisibleRowCount(), 5);
    EXPECT_EQ(grid->TopRow(), 1);
    struct Step {
        uint16_t key;
        TShiftState shift;
        int row, topRow;
    };
    const Step steps[] = {
        {VK_NEXT, {}, 6, 6},        {VK_NEXT, {}, 11, 11}, {VK_PRIOR, {}, 6, 6},
        {VK_END, {ssCtrl}, 40, 36}, {VK_NEXT, {}, 40, 36}, {VK_HOME, {ssCtrl}, 1, 1},
        {VK_PRIOR, {}, 1, 1},       {VK_UP, {}, 1, 1},     {VK_DOWN, {}, 2, 1},
    };
    for (const Step& s : steps) {
        if (s.shift.Contains(ssCtrl)) {
            SendKey(grid, s.key, static_cast<char16_t>(s.key - 'A' + 1), s.shift);
        } else {
            PressKey(grid, s.key, s.shift);
        }
        EXPECT_EQ(grid->Row(), s.row) << "key " << s.key;
        EXPECT_EQ(grid->TopRow(), s.topRow) << "key " << s.key;
        EXPECT_EQ(grid->FixedRows(), 1);
    }
    // A taller grid shows more rows and never scrolls past the last one.
    PressKey(grid, VK_END, {ssCtrl});
    grid->SetHeight(113 + 18 * 10);
    EXPECT_EQ(grid->VisibleRowCount(), 15);
    EXPECT_EQ(grid->TopRow(), 26);
    grid->SetRowCount(4);
    EXPECT_EQ(grid->TopRow(), 1);
}

TEST_F(UnitGrid, TheEditorHasACaretASelectionAndTheClipboard) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint16_t, char16_t>> keys;  // key and character, 0 for none
        const char16_t* cell;
        int caret;
    };
    const auto ch = [](char16_t c) { return std::pair<uint16_t, char16_t>{KeyOfChar(c), c}; };
    const std::pair<uint16_t, char16_t> left{VK_LEFT, 0}, right{VK_RIGHT, 0}, home{VK_HOME, 0},
        end{VK_END, 0}, del{VK_DELETE, 0}, back{VK_BACK, u'\b'};
    const Case cases[] = {
        {"typing replaces, then inserts at the caret",
         {ch('1'), ch('0'), left, ch('5')},
         u"150",
         2},
        {"Home and Delete", {ch('2'), ch('5'), home, del}, u"5", 0},
        {"Backspace inside", {ch('3'), ch('4'), ch('5'), left, back}, u"35", 1},
        {"End after Home", {ch('7'), ch('8'), home, end, ch('9')}, u"789", 3},
        {"right at the end stays", {ch('4'), right, ch('2')}, u"42", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->SetCell(2, 1, u"0");
        SelectCell(grid, 2, 1);
        for (auto [key, character] : c.keys) {
            SendKey(grid, key, character);
        }
        EXPECT_TRUE(grid->EditorMode());
        EXPECT_EQ(rtl::ToUtf8(grid->Cell(2, 1)), rtl::ToUtf8(c.cell));
        EXPECT_EQ(grid->EditorCaret(), c.caret);
        SendKey(grid, VK_RETURN, u'\r');
        EXPECT_FALSE(grid->EditorMode()) << "Enter ends the edit";
    }

    // Shift extends the selection; what is typed replaces it.
    grid->SetCell(2, 1, u"12345");
    SelectCell(grid, 2, 1);  // Enter went down a row
    SendKey(grid, VK_F2, 0);
    EXPECT_EQ(grid->SelLength(), 5) << "the editor opens with its text selected";
    SendKey(grid, VK_HOME, 0);
    SendKey(grid, VK_RIGHT, 0, {ssShift});
    SendKey(grid, VK_RIGHT, 0, {ssShift});
    EXPECT_EQ(grid->SelStart(), 0);
    EXPECT_EQ(grid->SelLength(), 2);
    SendKey(grid, 'X', 24);  // Ctrl+X
    EXPECT_EQ(grid->Cell(2, 1), u"345");
    EXPECT_EQ(Services().Clipboard().Text(), u"12");
    SendKey(grid, VK_END, 0);
    SendKey(grid, 'V', 22);  // Ctrl+V
    EXPECT_EQ(grid->Cell(2, 1), u"34512");
    SendKey(grid, VK_ESCAPE, u'\x1b');
    EXPECT_EQ(grid->Cell(2, 1), u"12345") << "Escape restores the text from before the edit";

    // Several lines go down the column; Ctrl+C copies the cell.
    Services().Clipboard().SetText(u"50\r\n25\r\n25\r\n");
    SelectCell(grid, 2, 1);
    SendKey(grid, 'V', 22);
    EXPECT_EQ(grid->Cell(2, 1), u"50");
    EXPECT_EQ(grid->Cell(2, 2), u"25");
    EXPECT_EQ(grid->Cell(2, 3), u"25");
    SendKey(grid, VK_RETURN, u'\r');
    SelectCell(grid, 2, 2);
    SendKey(grid, 'C', 3);
    EXPECT_EQ(Services().Clipboard().Text(), u"25");
    EXPECT_EQ(events.back(), "up 67") << "each of them a key stroke like any other";
}
