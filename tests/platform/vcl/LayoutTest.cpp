// The layout of docked and anchored children when their parent changes
// size, headless.
#include <gtest/gtest.h>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

using namespace vcl;

// Builds small trees of docked and anchored controls, resizes the form or changes a child, and
// compares the resulting rectangles as Box values. Docked children take their space in a fixed
// order: top and bottom across the full width, then left and right between them, and the client
// child gets the rest. Anchored children are placed from the bounds they were last given and the
// parent size at that time. Positions are relative to the parent, so each nested level is checked
// in its own coordinates.
struct Box {
    int left, top, width, height;
    bool operator==(const Box&) const = default;
};

Box BoxOf(const TControl& c) {
    return {c.Left(), c.Top(), c.Width(), c.Height()};
}

// GoogleTest finds this through the namespace of Box and prints readable rectangles when a
// comparison fails.
std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "(" << b.left << ", " << b.top << ", " << b.width << " x " << b.height << ")";
}

template <class T>
T* Make(TControl* parent, TAlign align, Box box) {
    // The parent is also the owner, so the caller must not delete the result. Bounds come before
    // the alignment because docking keeps the size across the edge: a top panel given 10 x 32
    // stays 32 high and takes its width from the parent.
    auto* c = new T(parent);
    c->SetParent(parent);
    c->SetBounds(box.left, box.top, box.width, box.height);
    c->SetAlign(align);
    return c;
}

TEST(Layout, DockedChildrenClaimTheEdgesOfTheClientArea) {
    TForm form(nullptr);
    form.SetClientWidth(500);
    form.SetClientHeight(300);
    // Created in an order other than the edges' own: the rule decides.
    auto* client = Make<TPanel>(&form, TAlign::alClient, {7, 7, 10, 10});
    auto* right = Make<TPanel>(&form, TAlign::alRight, {0, 0, 80, 10});
    auto* bottom = Make<TPanel>(&form, TAlign::alBottom, {0, 0, 10, 33});
    auto* top = Make<TPanel>(&form, TAlign::alTop, {0, 0, 10, 32});
    // The top of 40 only decides the order among the top panels; docking moves this one up to 32,
    // right under the first.
    auto* top2 = Make<TPanel>(&form, TAlign::alTop, {0, 40, 10, 20});  // below the first
    auto* left = Make<TPanel>(&form, TAlign::alLeft, {0, 0, 100, 10});
    auto* free = Make<TLabel>(&form, TAlign::alNone, {120, 70, 50, 13});

    struct Case {
        int width, height;
        Box top, top2, bottom, left, right, client;
    };
    // At 500 x 300 the top panels use 32 + 20 = 52 and the bottom one starts at 300 - 33 = 267,
    // leaving 215 for the sides; the client width is 500 - 100 - 80 = 320. At 150 x 60 the side
    // height would be 27 - 52 = -25 and the client width -30, so both become 0, while the docked
    // panels keep their thickness and overlap.
    const Case cases[] = {
        {500,
         300,
         {0, 0, 500, 32},
         {0, 32, 500, 20},
         {0, 267, 500, 33},
         {0, 52, 100, 215},
         {420, 52, 80, 215},
         {100, 52, 320, 215}},
        {800,
         450,
         {0, 0, 800, 32},
         {0, 32, 800, 20},
         {0, 417, 800, 33},
         {0, 52, 100, 365},
         {720, 52, 80, 365},
         {100, 52, 620, 365}},
        // Smaller than the docked sizes: nothing is negative.
        {150,
         60,
         {0, 0, 150, 32},
         {0, 32, 150, 20},
         {0, 27, 150, 33},
         {0, 52, 100, 0},
         {70, 52, 80, 0},
         {100, 52, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // One form goes through all the sizes, so a thickness lost while it is small would show in
        // the checks after the loop.
        form.SetClientSize(c.width, c.height);
        EXPECT_EQ(BoxOf(*top), c.top);
        EXPECT_EQ(BoxOf(*top2), c.top2);
        EXPECT_EQ(BoxOf(*bottom), c.bottom);
        EXPECT_EQ(BoxOf(*left), c.left);
        EXPECT_EQ(BoxOf(*right), c.right);
        EXPECT_EQ(BoxOf(*client), c.client);
        EXPECT_EQ(BoxOf(*free), (Box{120, 70, 50, 13})) << "not docked, anchored left and top";
    }

    // A hidden docked child gives its edge back; a docked child keeps the
    // size it is given across its edge.
    form.SetClientSize(500, 300);
    // Its 20 pixels go back to the others: left now starts at 32 and is 267 - 32 = 235 high.
    top2->SetVisible(false);
    EXPECT_EQ(BoxOf(*left), (Box{0, 32, 100, 235}));
    top->SetHeight(40);
    EXPECT_EQ(BoxOf(*top), (Box{0, 0, 500, 40}));
    EXPECT_EQ(BoxOf(*client), (Box{100, 40, 320, 227}));
    // Without the left panel the client area starts at 0 and is 500 - 80 = 420 wide.
    left->SetAlign(TAlign::alNone);
    EXPECT_EQ(BoxOf(*client), (Box{0, 40, 420, 227}));
}

TEST(Layout, PanelsAndGroupBoxesDockInsideTheirFrame) {
    TForm form(nullptr);
    form.SetClientSize(400, 200);
    auto* panel = Make<TPanel>(&form, TAlign::alClient, {0, 0, 1, 1});
    auto* inner = Make<TPanel>(panel, TAlign::alClient, {0, 0, 1, 1});
    EXPECT_EQ(BoxOf(*inner), (Box{1, 1, 398, 198})) << "one raised bevel";
    panel->SetBorderWidth(4);
    panel->SetBevelInner(TBevelCut::bvLowered);
    // Each side now loses 1 for the outer bevel, 4 for the border and 1 for the inner bevel, 6 in
    // all, so 400 - 12 = 388 and 200 - 12 = 188.
    EXPECT_EQ(BoxOf(*inner), (Box{6, 6, 388, 188}));
    auto* box = Make<TGroupBox>(inner, TAlign::alNone, {10, 10, 200, 100});
    auto* docked = Make<TPanel>(box, TAlign::alTop, {0, 0, 10, 20});
    // The group box takes 2 pixels at each side, so 200 - 4 = 196; the width of 10 passed to Make
    // is overridden.
    EXPECT_EQ(BoxOf(*docked), (Box{2, 15, 196, 20})) << "below the caption";
}

TEST(Layout, AnchoredChildrenKeepTheirDistancesToTheAnchoredEdges) {
    struct Case {
        const char* name;
        TAnchors anchors;
        Box grown;  // the parent 100 wider and 60 higher
    };
    // Anchored to both opposite edges, a child stretches by the whole growth; to the far edge
    // only, it moves by it. With neither it moves by half: 40 + 50 = 90 and 20 + 30 = 50.
    const Case cases[] = {
        {"left top", {akLeft, akTop}, {40, 20, 100, 50}},
        {"left right", {akLeft, akTop, akRight}, {40, 20, 200, 50}},
        {"right", {akTop, akRight}, {140, 20, 100, 50}},
        {"top bottom", {akLeft, akTop, akBottom}, {40, 20, 100, 110}},
        {"bottom", {akLeft, akBottom}, {40, 80, 100, 50}},
        {"all four", {akLeft, akTop, akRight, akBottom}, {40, 20, 200, 110}},
        {"none", {}, {90, 50, 100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm form(nullptr);
        form.SetClientSize(300, 200);
        auto* child = Make<TPanel>(&form, TAlign::alNone, {40, 20, 100, 50});
        child->SetAnchors(c.anchors);
        form.SetClientSize(400, 260);
        EXPECT_EQ(BoxOf(*child), c.grown);
        // Shrinking below the start and growing back ends where it began.
        form.SetClientSize(10, 10);
        EXPECT_GE(child->Width(), 0);
        EXPECT_GE(child->Height(), 0);
        form.SetClientSize(300, 200);
        EXPECT_EQ(BoxOf(*child), (Box{40, 20, 100, 50}));
    }
}

TEST(Layout, AnchorsFollowADockedParentAndBoundsSetLaterAreTheNewOrigin) {
    TForm form(nullptr);
    form.SetClientSize(600, 400);
    auto* scroll = Make<TScrollBox>(&form, TAlign::alClient, {0, 0, 1, 1});
    EXPECT_EQ(scroll->ClientWidth(), 596) << "inside its border";
    auto* box = Make<TGroupBox>(scroll, TAlign::alNone, {40, 96, 500, 193});
    box->SetAnchors({akLeft, akTop, akBottom});
    auto* grid = Make<TPanel>(box, TAlign::alNone, {79, 24, 457, 113});
    grid->SetAnchors({akLeft, akTop, akBottom});
    auto* button = Make<TPanel>(box, TAlign::alNone, {257, 146, 83, 25});
    button->SetAnchors({akLeft, akBottom});

    // The extra 100 pixels pass from the form to the docked scroll box, then to the group box, and
    // from there to its children: the grid grows by 100 and the button moves down by 100.
    form.SetClientSize(600, 500);
    EXPECT_EQ(BoxOf(*box), (Box{40, 96, 500, 293}));
    EXPECT_EQ(BoxOf(*grid), (Box{79, 24, 457, 213}));
    EXPECT_EQ(BoxOf(*button), (Box{257, 246, 83, 25}));

    button->SetTop(200);  // at 500 high: the origin moves with it
    // The parent loses 100 again, so 200 becomes 100; from the old origin the button would have
    // gone back to 146.
    form.SetClientSize(600, 400);
    EXPECT_EQ(button->Top(), 100);
}

TEST(Layout, TheFrameOfAFormStaysWhenEitherSizeChanges) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 1120, 520);
    form.SetClientWidth(1104);
    // The frame is what the outer size has beyond the client size: 1120 - 1104 = 16 across and 520
    // - 457 = 63 down.
    form.SetClientHeight(457);
    auto* client = Make<TPanel>(&form, TAlign::alClient, {0, 0, 1, 1});
    // Changing the outer size moves the client size with it, 1200 - 16 = 1184 and 600 - 63 = 537;
    // setting the client size below adds the same frame back.
    form.SetBounds(1200, 600);
    EXPECT_EQ(form.ClientWidth(), 1184);
    EXPECT_EQ(form.ClientHeight(), 537);
    EXPECT_EQ(BoxOf(*client), (Box{0, 0, 1184, 537}));
    form.SetClientSize(1000, 400);
    EXPECT_EQ(form.Width(), 1016);
    EXPECT_EQ(form.Height(), 463);
    EXPECT_EQ(BoxOf(*client), (Box{0, 0, 1000, 400}));
}

}  // namespace
