#pragma once

#include "foundation/MessageLoop.h"
#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "foundation/Timer.h"
#include "graphics/Colour.h"
#include "toolkit/ButtonView.h"
#include "toolkit/StackView.h"

#include <cstdint>

// Two full-size pages side by side, one on screen at a time. Each page
// carries, in its top corner, a button that slides the other page in: the
// right page a button to the left page at the top left, the left page a
// button to the right page at the top right. The right page travels a whole
// width, the left page half of one, so the right page slides over the left.
// Core thread only; the slide timer's thread only posts the tick.
class ClsLeftRightView : public ClsStackableView, public ClsMessageTarget
{
public:
    static constexpr int32_t slideMs = 400;
    static constexpr double slideFactor = 1.2;
    static constexpr int32_t tickMs = 100;
    static constexpr int32_t buttonWidth = 92;
    static constexpr int32_t buttonHeight = 32;
    static constexpr int32_t buttonInset = 4;

    ClsLeftRightView() = default;
    ~ClsLeftRightView() override;

    // Makes both buttons; the right page is the one shown from now on.
    void Init();
    // Install a page with the caption and colour of the button that leads
    // to it; false, changing nothing, for an empty page or before Init. The
    // pager shares the page: an owner may pass a pointer without a count to
    // a view that outlives the pager.
    bool SetLeftPage(const ClsPointer<ClsView>& page, const ClsString& title, const ClsColour& colour);
    bool SetRightPage(const ClsPointer<ClsView>& page, const ClsString& title, const ClsColour& colour);
    // Slide the page in; nothing happens for the page already shown. The
    // sender is only released: other screens call these directly.
    void ShowLeftPage(const ClsPointer<ClsView>& sender);
    void ShowRightPage(const ClsPointer<ClsView>& sender);

    bool Layout(int32_t newWidth, int32_t newHeight) override;
    // The slide tick.
    bool OnMessage(int32_t message, uint64_t param) override;

    bool IsRightPageShown() const { return rightPageShown; }
    bool IsSliding() const { return timer.IsRunning(); }
    const ClsPointer<ClsView>& LeftPage() const { return leftPage; }
    const ClsPointer<ClsView>& RightPage() const { return rightPage; }
    const ClsPointer<ClsButtonView>& LeftButton() const { return leftButton; }
    const ClsPointer<ClsButtonView>& RightButton() const { return rightButton; }

private:
    static bool OnLeftButton(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool OnRightButton(ClsView* target, const ClsPointer<ClsView>& sender);
    // What SetLeftPage (right false) and SetRightPage do.
    bool InstallPage(const ClsPointer<ClsView>& page, const ClsString& title, const ClsColour& colour,
                     bool right);
    // What ShowLeftPage (right false) and ShowRightPage do.
    void Show(bool right);
    // Where the page of that side rests while the pager is newWidth wide.
    int32_t RestingX(bool right, int32_t newWidth) const;
    void StartTicking();

    ClsPointer<ClsView> leftPage;
    // On the right page; brings the left page in.
    ClsPointer<ClsButtonView> leftButton;
    ClsPointer<ClsView> rightPage;
    // On the left page; brings the right page in.
    ClsPointer<ClsButtonView> rightButton;
    bool rightPageShown = false;
    ClsTimer timer;
};
