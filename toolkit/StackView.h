#pragma once

#include "foundation/List.h"
#include "foundation/MessageLoop.h"
#include "foundation/Timer.h"
#include "toolkit/ButtonView.h"
#include "toolkit/View.h"

#include <cstdint>

// A page of a stack view.
class ClsStackableView : public ClsView
{
public:
    // Told to the page that opened page when page is popped.
    virtual bool OnPageClosed(ClsPointer<ClsView> page);
};

// A navigation stack of pages filling the view. A pushed page slides in from
// the right edge (a modal one rises from the bottom) while the page below
// moves half a width to the left; a pop reverses it. The top page of a deeper
// stack carries a "Back" button in its corner ("Done" on a modal page) that
// pops it. A 100 ms timer follows the moving pages and takes those that have
// come to rest out of the view tree: only the top page stays in it.
// Core thread only; the timer's thread only posts the tick.
class ClsStackView : public ClsView, public ClsMessageTarget
{
public:
    static constexpr int32_t moveMs = 400;
    static constexpr double moveFactor = 1.2;
    static constexpr int32_t tickMs = 100;
    static constexpr int32_t headerX = 4;
    static constexpr int32_t headerY = 4;
    static constexpr int32_t headerWidth = 72;
    static constexpr int32_t headerHeight = 32;

    ClsStackView() = default;
    ~ClsStackView() override;

    void InitHeaderButton();
    // The first page of a stack: at rest at once, without a header.
    bool PushImmediate(const ClsPointer<ClsStackableView>& page);
    bool Push(const ClsPointer<ClsStackableView>& page, const ClsPointer<ClsStackableView>& opener);
    bool PushModal(const ClsPointer<ClsStackableView>& page, const ClsPointer<ClsStackableView>& opener);
    // False, changing nothing, for an empty page or one already stacked.
    bool PushPage(const ClsPointer<ClsStackableView>& page, const ClsPointer<ClsStackableView>& opener,
                  bool modal, bool immediate);
    // The bottom page is never popped.
    void Pop(const ClsPointer<ClsView>& sender);
    // Pops until page is on top; ends at the bottom page when page is not
    // stacked.
    bool PopTo(const ClsPointer<ClsStackableView>& page);
    // Ends every move now: the popped pages leave the tree at once and the
    // top page rests where it goes.
    void SettleAtOnce();

    bool Layout(int32_t newWidth, int32_t newHeight) override;
    // The animation tick.
    bool OnMessage(int32_t message, uint64_t param) override;

    ClsStackableView* TopPage() const { return pages.tail ? pages.tail->value.page.Object() : nullptr; }
    uint64_t PageCount() const { return pages.count; }
    uint64_t SlidingOutCount() const { return slidingOut.count; }
    bool IsTicking() const { return timer.IsRunning(); }
    const ClsButtonView& HeaderButton() const { return headerButton; }

private:
    struct PageEntry
    {
        bool operator==(const PageEntry& other) const { return page == other.page; }

        ClsPointer<ClsStackableView> page;
        ClsPointer<ClsStackableView> opener;
        bool modal = false;
        // The header button is shown on this page.
        bool header = false;
    };

    static bool PopFromHeader(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool Contains(const ClsList<PageEntry>& list, const ClsStackableView* page);
    // Whether the page's own move (up for a modal page, across otherwise) ended.
    static bool IsAtRest(const PageEntry& entry);
    void ShowHeaderOn(const PageEntry& entry);
    void RemoveHeaderFrom(const PageEntry& entry);
    void StartTicking();
    // Updates the top page; true when it rests, after taking the pages below
    // it out of the tree (removed set when any left).
    bool SettleTopPage(bool& removed);
    // Drops the popped pages that came to rest; true while any still moves.
    bool SettleSlidingOut(bool& removed);

    // Bottom first.
    ClsList<PageEntry> pages;
    // Popped pages still moving; children until they rest.
    ClsList<PageEntry> slidingOut;
    ClsButtonView headerButton;
    ClsTimer timer;
};
