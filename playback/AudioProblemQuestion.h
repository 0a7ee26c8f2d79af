#pragma once
#include "foundation/Pointer.h"
#include "foundation/String.h"

class ClsView;

// The question the multi-track player puts to the operator after a play in
// which the read-ahead often fell behind: whether to change to the faster
// stretching engine.
inline constexpr const char* audioProblemTitle = "Audio Problem";
// In the order shown; the first is the primary one. "Yes" stores -1 under
// pitchChoice, "No" does nothing, "Don't ask again" stores 1 under
// changeAudioIgnore.
inline constexpr const char* audioProblemButtons[3] = {"Yes", "No", "Don't ask again"};
ClsString AudioProblemMessage();

// Shows the question on the dialog host; its buttons store the operator's
// answer in the settings.
void ShowAudioProblemQuestion();
bool UseFasterAudioEngine(ClsView* target, const ClsPointer<ClsView>& sender);
bool KeepAudioEngine(ClsView* target, const ClsPointer<ClsView>& sender);
bool NeverAskAudioProblem(ClsView* target, const ClsPointer<ClsView>& sender);

// The player asks through this when one is set (the tests count the
// questions); otherwise it shows the question itself.
class ClsAudioProblemAsker
{
public:
    virtual ~ClsAudioProblemAsker() = default;
    virtual void AskAudioProblem() = 0;
};
