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
constexpr const char* shortcutsText = "Enter or Space - Start song or move to next slide\n"
                                      "Escape - Fade/stop song\n"
                                      "\n"
                                      "Right or Down Arrow - Move to next section or slide\n"
                                      "Left or Up Arrow - Move to previous section or slide\n"
                                      "\n"
                                      "Swipe Left - Move to previous section or slide\n"
                                      "Swipe Right - Move to next section or slide"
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

void StoreSetting(const char* key, int32_t number)
{
    ClsVariant value = ClsVariant::FromInt(number);
    if (!ClsSettings::Instance().Set(ClsString::FromText(key), value))
        ClsLog::Printf("Error: Failed to store the setting %s\n", key);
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
    SetAudioProblemAsker(this);
}

ClsInternalView::~ClsInternalView()
{
    if (ViewPointerState().dialogHost.Object() == this) ViewPointerState().dialogHost.Clear();
    if (instance == this) instance = nullptr;
    if (AudioProblemAsker() == this) SetAudioProblemAsker(nullptr);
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
    if (!playingView.SetUp()) ClsLog::Printf("Error: Failed to set up the welcome panel\n");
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
    PostQuit(quitExitCode);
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
    StoreSetting(showShortcutsKey, 0);
    return true;
}

void ClsInternalView::AskAudioProblem()
{
    AskOperator(audioProblemTitle, AudioProblemMessage(),
                {{audioProblemButtons[0], UseFastAudioEngine, true},
                 {audioProblemButtons[1], NoAction, false},
                 {audioProblemButtons[2], IgnoreAudioProblems, false}});
}

bool ClsInternalView::UseFastAudioEngine(ClsView*, const ClsPointer<ClsView>&)
{
    StoreSetting("pitchChoice", -1);
    return true;
}

bool ClsInternalView::IgnoreAudioProblems(ClsView*, const ClsPointer<ClsView>&)
{
    StoreSetting("changeAudioIgnore", 1);
    return true;
}
