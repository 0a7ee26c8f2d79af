/*
 * Root view that links the view tree to its display. Redraw requests and shows trigger Rebuild,
 * the pixel scale is cached from the display, and the external display settings are loaded from
 * the settings store into atomics the GUI thread reads.
 */
#include "toolkit/DisplayView.h"

#include "data/Settings.h"
#include "graphics/Draw.h"
#include "graphics/ShapeDraw.h"
#include "toolkit/Display.h"
#include "toolkit/Theme.h"

ClsDisplayView::~ClsDisplayView()
{
    // Cleared so that nothing reaching this view during destruction sees its display.
    display.store(nullptr);
}

int32_t ClsDisplayView::GetScale()
{
    ClsDisplay* attached = display.load();
    if (attached == nullptr) return 1;
    // A cachedScale of 0 means not yet asked; the first answer is kept until RefreshScale.
    if (cachedScale == 0) cachedScale = attached->GetPixelScale();
    return cachedScale;
}

void ClsDisplayView::RefreshScale()
{
    ClsDisplay* attached = display.load();
    // Before the first GetScale nothing has been prepared at any scale, so there is nothing to
    // refresh.
    if (attached == nullptr || cachedScale == 0) return;
    const int32_t scale = attached->GetPixelScale();
    if (scale == cachedScale) return;
    cachedScale = scale;
    NotifyScaleChanged();
}

void ClsDisplayView::RequestRedraw(bool)
{
    // The argument is ignored: every request rebuilds the whole list.
    if (ClsDisplay* attached = display.load()) attached->Rebuild();
}

bool ClsDisplayView::OnShow(bool newShown)
{
    ClsDisplay* attached = display.load();
    if (attached == nullptr) return true;
    attached->OnRootShown(newShown);
    // Hiding builds nothing; only a show triggers a rebuild.
    if (newShown) attached->Rebuild();
    return true;
}

bool ClsDisplayView::Draw(ClsViewDraw* node)
{
    node->AddDraw(new ClsRectDraw(ClsAnimatedValue(0.0), 0, ClsAnimatedValue(FinalWidth()), FinalHeight(),
                                  Theme().background, ClsAnimatedValue(255.0)));
    return true;
}

void ClsDisplayView::ReadExternalSettings()
{
    const ClsSettings& settings = ClsSettings::Instance();
    int32_t always = 1;
    int32_t selection = 1;
    int32_t full = 1;
    // An absent key keeps its default; the store says nothing else.
    settings.GetInt(ClsString::FromText("showExternalAlways"), always);
    settings.GetInt(ClsString::FromText("monitorSelection"), selection);
    settings.GetInt(ClsString::FromText("monitorFullScreen"), full);
    showExternalAlways = always != 0;
    monitorSelection = selection;
    fullScreen = full != 0;
}
