/*
 * Tests the focus chain of ClsFocusView: Tab and Shift+Tab walking and wrapping, how SetNext links
 * and unlinks views, and how gaining, losing, clearing and destroying the focus affect the
 * keyboard registration. The fixture adds three 50 by 20 counting views to a ViewHarness root. The
 * Tab helper needs a focused view and returns the view that is focused after the key.
 */
#include "support/ViewHarness.h"
#include "toolkit/FocusView.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
class CountingFocusView : public ClsFocusView
{
public:
    void OnFocusGained() override
    {
        ++gained;
    }
    bool OnFocusLost() override
    {
        ++lost;
        // Returning true lets the focus go; the counters record how many times each change reached
        // the view.
        return true;
    }
    int gained = 0;
    int lost = 0;
};

class FocusViewTest : public testing::Test
{
protected:
    FocusViewTest()
    {
        for (auto* view : {&a, &b, &c})
        {
            *view = ClsPointer<CountingFocusView>::FromObject(new CountingFocusView());
            view->Get()->SetSize(50, 20, 0, 0, 0);
            EXPECT_TRUE(harness.root->AddChild(*view));
        }
    }

    // What Tab (or Shift+Tab) on the focused view focuses.
    ClsFocusView* Tab(bool shift)
    {
        // Dereferences the focused view, so a test must focus one first; the key must also be
        // taken.
        EXPECT_TRUE(ClsFocusView::Focused()->OnKey(ClsKeyboardManager::keyTab, shift, false));
        return ClsFocusView::Focused();
    }

    ViewHarness harness{200, 100};
    ClsPointer<CountingFocusView> a;
    ClsPointer<CountingFocusView> b;
    ClsPointer<CountingFocusView> c;
};

TEST_F(FocusViewTest, TabWalksTheChainAndWrapsAtBothEnds)
{
    ASSERT_TRUE(a->SetNext(b));
    ASSERT_TRUE(b->SetNext(c));
    ASSERT_TRUE(c->Focus());
    // Tab from c, the end of the chain, wraps to a, and Shift+Tab from a wraps back to c.
    EXPECT_EQ(Tab(false), a.Object());
    EXPECT_EQ(Tab(false), b.Object());
    EXPECT_EQ(Tab(true), a.Object());
    EXPECT_EQ(Tab(true), c.Object());
    // Only the focused view is registered for keys.
    EXPECT_TRUE(ClsKeyboardManager::Get()->IsRegistered(c.Object()));
    EXPECT_FALSE(ClsKeyboardManager::Get()->IsRegistered(a.Object()));
    EXPECT_FALSE(a->OnKey(ClsKeyboardManager::keyReturn, false, false));
}

TEST_F(FocusViewTest, AViewWithoutLinksKeepsTheFocus)
{
    ASSERT_TRUE(a->Focus());
    // With no next or previous view, Tab keeps the focus on a and neither loses nor regains it.
    EXPECT_EQ(Tab(false), a.Object());
    EXPECT_EQ(a->gained, 1);
    EXPECT_EQ(a->lost, 0);
}

TEST_F(FocusViewTest, SetNextRefusesRingsAndKeepsTheChainDoublyLinked)
{
    ASSERT_TRUE(a->SetNext(b));
    ASSERT_TRUE(b->SetNext(c));
    // Each of these would close a loop: c to a and b to a through the existing links, a to a
    // directly.
    EXPECT_FALSE(c->SetNext(a));
    EXPECT_FALSE(b->SetNext(a));
    EXPECT_FALSE(a->SetNext(a));
    EXPECT_EQ(c->Next().Object(), nullptr);
    // Replacing a successor unlinks the former one.
    ASSERT_TRUE(a->SetNext(c));
    EXPECT_EQ(a->Next().Object(), c.Object());
    EXPECT_EQ(c->Previous(), a.Object());
    EXPECT_EQ(b->Previous(), nullptr);
    EXPECT_EQ(b->Next().Object(), nullptr);
}

TEST_F(FocusViewTest, FocusingTheFocusedViewChangesNothing)
{
    ASSERT_TRUE(a->Focus());
    // A second Focus on a is not counted as a second gain.
    ASSERT_TRUE(a->Focus());
    EXPECT_EQ(a->gained, 1);
    ASSERT_TRUE(b->Focus());
    EXPECT_EQ(a->lost, 1);
    EXPECT_EQ(b->gained, 1);
    // Clearing the focus calls the focused view's loss handler and unregisters it.
    ClsFocusView::ClearFocus();
    EXPECT_EQ(b->lost, 1);
    EXPECT_EQ(ClsFocusView::Focused(), nullptr);
    EXPECT_FALSE(ClsKeyboardManager::Get()->IsRegistered(b.Object()));
}

TEST_F(FocusViewTest, DestroyingTheFocusedViewLeavesNoKeyboardTarget)
{
    // Owned by value, as the application object owns its views.
    auto owned = std::make_unique<CountingFocusView>();
    // The pointer does not own the view; the unique_ptr does, and deleting through it is what the
    // test checks.
    ClsPointer<CountingFocusView> lone = ClsPointer<CountingFocusView>::FromUnowned(owned.get());
    ASSERT_TRUE(harness.root->AddChild(lone));
    ASSERT_TRUE(a->SetNext(lone));
    ASSERT_TRUE(lone->SetNext(c));
    ASSERT_TRUE(lone->Focus());
    // The address is kept only to compare against the manager's registry after the view is gone.
    const ClsKeyboardTarget* target = owned.get();
    lone.Release();
    owned.reset();
    // Destroying the focused view clears the focus and removes it from the keyboard manager.
    EXPECT_EQ(ClsFocusView::Focused(), nullptr);
    EXPECT_FALSE(ClsKeyboardManager::Get()->IsRegistered(target));
    // The chain closes over the gap.
    EXPECT_EQ(a->Next().Object(), c.Object());
    EXPECT_EQ(c->Previous(), a.Object());
}

TEST_F(FocusViewTest, AClickFocusesAndAnUnclaimedPressKeepsTheFocus)
{
    a->SetPosition(10, 10, 0, 0, 0);
    b->SetPosition(100, 10, 0, 0, 0);
    harness.Click(20, 20);
    EXPECT_EQ(ClsFocusView::Focused(), a.Object());
    // A press on a point no view claims leaves the focus where it was.
    harness.Click(20, 80);
    EXPECT_EQ(ClsFocusView::Focused(), a.Object());
    harness.Click(110, 20);
    // Clicking b moves the focus there, and a loses it exactly once.
    EXPECT_EQ(ClsFocusView::Focused(), b.Object());
    EXPECT_EQ(a->lost, 1);
}
} // namespace
