// ClsStackView invariants, all on the core thread:
// - every page of pages is in it once; the top page is always a child of the
//   stack view, a page below it is a child only until the top page rests;
// - a page is in pages or in slidingOut, never in both; a sliding-out page
//   stays a child until its move ends;
// - the header button, when anywhere, is a child of the top page, and only
//   when that page's entry has the header flag;
// - the timer runs from every push or pop until the top page rests and no
//   popped page moves.
#include "toolkit/StackView.h"

#include "toolkit/Application.h"

namespace
{
constexpr int32_t slideEasing = ClsAnimatedValue::easeExponentialOut;

void SetAtOnce(ClsAnimatedValue& value, int32_t target)
{
    value.segments.Clear();
    value.value = target;
}

void MoveTo(ClsAnimatedValue& value, int32_t target)
{
    if (static_cast<int32_t>(value.Target()) == target) return;
    value.AnimateTo(target, ClsStackView::moveMs, slideEasing, ClsStackView::moveFactor);
}
} // namespace

bool ClsStackableView::OnPageClosed(ClsPointer<ClsView> page)
{
    page.Release();
    return true;
}

ClsStackView::~ClsStackView()
{
    timer.Stop();
    Detach();
    pages.Clear();
    slidingOut.Clear();
}

bool ClsStackView::PopFromHeader(ClsView* target, const ClsPointer<ClsView>& sender)
{
    static_cast<ClsStackView*>(target)->Pop(sender);
    return true;
}

void ClsStackView::InitHeaderButton()
{
    headerButton.LoadFonts();
    headerButton.SetPosition(headerX, headerY, 0, 0, 0);
    headerButton.SetSize(headerWidth, headerHeight, 0, 0, 0);
    headerButton.SetCallback(Self(), PopFromHeader);
}

bool ClsStackView::PushImmediate(const ClsPointer<ClsStackableView>& page)
{
    return PushPage(page, {}, false, true);
}

bool ClsStackView::Push(const ClsPointer<ClsStackableView>& page, const ClsPointer<ClsStackableView>& opener)
{
    return PushPage(page, opener, false, false);
}

bool ClsStackView::PushModal(const ClsPointer<ClsStackableView>& page,
                             const ClsPointer<ClsStackableView>& opener)
{
    return PushPage(page, opener, true, false);
}

bool ClsStackView::Contains(const ClsList<PageEntry>& list, const ClsStackableView* page)
{
    for (const auto* node = list.head; node; node = node->next)
        if (node->value.page.Object() == page) return true;
    return false;
}

bool ClsStackView::PushPage(const ClsPointer<ClsStackableView>& page,
                            const ClsPointer<ClsStackableView>& opener, bool modal, bool immediate)
{
    // Nothing to show: the page below must not move aside for it.
    if (page.IsEmpty() || Contains(pages, page.Object())) return false;
    const int32_t stackWidth = FinalWidth();
    const int32_t stackHeight = FinalHeight();
    const bool stacked = pages.count != 0;
    if (stacked)
    {
        const PageEntry& below = pages.tail->value;
        if (immediate && static_cast<int32_t>(below.page->x.Target()) != -(stackWidth / 2))
            SetAtOnce(below.page->x, -(stackWidth / 2));
        else if (!immediate && !modal)
            MoveTo(below.page->x, -(stackWidth / 2));
        RemoveHeaderFrom(below);
    }
    // A page popped a moment ago is still sliding out; left in that list, the
    // next tick would take it out of the tree as soon as it rests again.
    PageEntry entry{page, opener, modal, stacked || modal};
    slidingOut.Remove(entry);
    if (!stacked || immediate)
    {
        SetAtOnce(page->x, 0);
        SetAtOnce(page->y, 0);
    }
    else
    {
        SetAtOnce(page->x, modal ? 0 : stackWidth);
        SetAtOnce(page->y, modal ? stackHeight : 0);
        MoveTo(page->x, 0);
        MoveTo(page->y, 0);
    }
    page->SetSize(stackWidth, stackHeight, 0, 0, 0);
    pages.Append(entry);
    if (page->Parent().Object() == this) RemoveChild(page);
    AddChild(page);
    ShowHeaderOn(entry);
    SetDirty(true);
    StartTicking();
    return true;
}

void ClsStackView::ShowHeaderOn(const PageEntry& entry)
{
    if (!entry.header) return;
    headerButton.SetText(ClsString::FromText(entry.modal ? "Done" : "Back"));
    headerButton.SetIcon(entry.modal ? ClsButtonView::iconNone : ClsButtonView::iconBack);
    entry.page->AddChild(ClsPointer<ClsView>::FromUnowned(&headerButton));
}

void ClsStackView::RemoveHeaderFrom(const PageEntry& entry)
{
    entry.page->RemoveChild(ClsPointer<ClsView>::FromUnowned(&headerButton));
}

void ClsStackView::StartTicking()
{
    ClsApplication* application = ClsApplication::Current();
    if (application != nullptr) timer.Start(&application->CoreLoop(), this, 0, tickMs);
}

void ClsStackView::Pop(const ClsPointer<ClsView>&)
{
    const ClsPointer<ClsView> kept = Self();
    PageEntry popped;
    if (pages.count >= 2)
    {
        popped = pages.tail->value;
        pages.Remove(popped);
        ClsStackableView& page = *popped.page;
        MoveTo(page.x, popped.modal ? 0 : FinalWidth());
        MoveTo(page.y, popped.modal ? FinalHeight() : 0);
        RemoveHeaderFrom(popped);
        slidingOut.Append(popped);
    }
    if (pages.count != 0)
    {
        const PageEntry& top = pages.tail->value;
        MoveTo(top.page->x, 0);
        MoveTo(top.page->y, 0);
        AddChild(top.page, popped.page);
        ShowHeaderOn(top);
    }
    ClearViewFocus();
    if (!popped.opener.IsEmpty()) popped.opener->OnPageClosed(popped.page);
    SetDirty(true);
    StartTicking();
}

bool ClsStackView::PopTo(const ClsPointer<ClsStackableView>& page)
{
    while (pages.count >= 2 && !(pages.tail->value.page == page))
        Pop(Self());
    return pages.count == 0 || pages.tail->value.page == page;
}

void ClsStackView::SettleAtOnce()
{
    const ClsPointer<ClsView> kept = Self();
    bool removed = false;
    while (slidingOut.head)
    {
        const PageEntry popped = slidingOut.head->value;
        slidingOut.Remove(popped);
        removed = RemoveChild(popped.page) || removed;
    }
    if (pages.count != 0)
    {
        ClsStackableView& top = *pages.tail->value.page;
        SetAtOnce(top.x, 0);
        SetAtOnce(top.y, 0);
    }
    SettleTopPage(removed);
    timer.Stop();
    if (removed) PruneEmptyChildren();
    SetDirty(true);
}

bool ClsStackView::Layout(int32_t newWidth, int32_t newHeight)
{
    for (const ClsList<PageEntry>* list : {&pages, &slidingOut})
        for (const auto* node = list->head; node; node = node->next)
            node->value.page->SetSize(newWidth, newHeight, 0, 0, 0);
    return true;
}

bool ClsStackView::IsAtRest(const PageEntry& entry)
{
    const ClsAnimatedValue& moving = entry.modal ? entry.page->y : entry.page->x;
    return !moving.IsAnimating();
}

bool ClsStackView::SettleTopPage(bool& removed)
{
    if (pages.count < 2) return true;
    ClsStackableView& top = *pages.tail->value.page;
    top.UpdateAnimations();
    if (!IsAtRest(pages.tail->value)) return false;
    for (auto* node = pages.tail->prev; node; node = node->prev)
        removed = RemoveChild(node->value.page) || removed;
    return true;
}

bool ClsStackView::SettleSlidingOut(bool& removed)
{
    bool moving = false;
    for (auto* node = slidingOut.head; node;)
    {
        auto* next = node->next;
        node->value.page->UpdateAnimations();
        if (IsAtRest(node->value))
        {
            removed = RemoveChild(node->value.page) || removed;
            slidingOut.Remove(node->value);
        }
        else
        {
            moving = true;
        }
        node = next;
    }
    return moving;
}

bool ClsStackView::OnMessage(int32_t, uint64_t)
{
    const ClsPointer<ClsView> kept = Self();
    bool removed = false;
    const bool topAtRest = SettleTopPage(removed);
    const bool moving = SettleSlidingOut(removed);
    if (topAtRest && !moving) timer.Stop();
    if (removed)
    {
        PruneEmptyChildren();
        // The page that left uncovers what lay under it: without a rebuild
        // the screen keeps the page's last picture until something else moves.
        SetDirty(true);
    }
    return true;
}
