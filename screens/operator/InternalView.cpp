#include "screens/operator/InternalView.h"

#include "data/Settings.h"
#include "foundation/Log.h"
#include "foundation/String.h"
#include "foundation/Variant.h"
#include "platform/EventLoop.h"
#include "toolkit/QuestionView.h"
#include "toolkit/Theme.h"

namespace
{
constexpr const char* showShortcutsKey = "showKeyboardShortcuts";
constexpr const char* shortcutsText = "Enter or Space - Start song or move to next slide\nEscape - Fade/stop "
                                      "song\n\nRight or Down Arrow - Move to "
                                      "next section or slide\nLeft or Up Arrow - Move to previous section or "
                                      "slide\n\nSwipe Left - Move to previous "
                                      "section or slide\nSwipe Right - Move to next section or slide"
                                      "\n\nF11 - Toggle Full Screen";

ClsInternalView* instance = nullptr;

template <class T> ClsPointer<T> Unowned(T& view)
{
    return ClsPointer<T>::FromUnowned(&view);
}

ClsColour BlackColour()
{
    ClsColour black;
    black.ApplyHsv(0);
    return black;
}

bool ShortcutsWanted()
{
    int32_t show = 1;
    ClsSettings::Instance().GetInt(ClsString::FromText(showShortcutsKey), show);
    return show != 0;
}
} // namespace

ClsInternalView::ClsInternalView()
{
    instance = this;
    ViewPointerState().dialogHost = Self();
}

ClsInternalView::~ClsInternalView()
{
    if (ViewPointerState().dialogHost.Object() == this) ViewPointerState().dialogHost.Clear();
    if (instance == this) instance = nullptr;
}

ClsInternalView* ClsInternalView::Instance()
{
    return instance;
}

bool ClsInternalView::SetUp()
{
    if (instance == nullptr) instance = this;
    if (ViewPointerState().dialogHost.IsEmpty()) ViewPointerState().dialogHost = Self();
    stackView.InitHeaderButton();
    pager.Init();
    dataView.SetUp();
    AddChild(Unowned<ClsView>(stackView));
    stackView.PushImmediate(Unowned<ClsStackableView>(pager));
    pager.SetLeftPage(Unowned<ClsView>(dataView), ClsString::FromText("Songs"), Theme().accent);
    pager.SetRightPage(Unowned<ClsView>(playingView), ClsString::FromText("Playing"), BlackColour());
    Layout(FinalWidth(), FinalHeight());
    return true;
}

bool ClsInternalView::Layout(int32_t newWidth, int32_t newHeight)
{
    stackView.SetPosition(0, 0, 0, 0, 0);
    stackView.SetSize(newWidth < wideFrom ? newWidth : panelWidth, newHeight, 0, 0, 0);
    return true;
}

bool ClsInternalView::ShowKeyboardShortcuts()
{
    auto question = ClsPointer<ClsQuestionView>::FromObject(new ClsQuestionView());
    question->self = question;
    question->SetTitle(ClsString::FromText("Shortcuts"));
    question->SetMessage(ClsString::FromText(shortcutsText));
    bool added = question->AddButton(ClsString::FromText("OK"), Self(), ShortcutsOk, true);
    if (added && ShortcutsWanted())
        added = question->AddButton(ClsString::FromText("Don't Show Again"), Self(), DontShowShortcutsAgain,
                                    false);
    if (!added) ClsLog::Printf("Error: Failed to add the buttons of the keyboard shortcuts\n");
    question->SetMaxWidth(shortcutsWidth);
    question->SetMessageAlignment(-1);
    return question->Show();
}

bool ClsInternalView::Quit(ClsView*, const ClsPointer<ClsView>&)
{
    PostQuit(0);
    return true;
}

bool ClsInternalView::NoAction(ClsView*, const ClsPointer<ClsView>&)
{
    return true;
}

bool ClsInternalView::ShortcutsOk(ClsView*, const ClsPointer<ClsView>&)
{
    return true;
}

bool ClsInternalView::DontShowShortcutsAgain(ClsView*, const ClsPointer<ClsView>&)
{
    ClsVariant hidden = ClsVariant::FromInt(0);
    if (!ClsSettings::Instance().Set(ClsString::FromText(showShortcutsKey), hidden))
        ClsLog::Printf("Error: Failed to store the setting %s\n", showShortcutsKey);
    return true;
}
