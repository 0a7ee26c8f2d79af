#pragma once
#include "foundation/String.h"

// The question the multi-track player puts to the operator after a play in
// which the read-ahead often fell behind: whether to change to the faster
// stretching engine.
inline constexpr const char* audioProblemTitle = "Audio Problem";
// In the order shown; the first is the primary one. "Yes" stores -1 under
// pitchChoice, "No" does nothing, "Don't ask again" stores 1 under
// changeAudioIgnore.
inline constexpr const char* audioProblemButtons[3] = {"Yes", "No", "Don't ask again"};
ClsString AudioProblemMessage();

// Whoever puts the question to the operator: the operator's main view,
// which stands above the players, or a test that counts the questions.
class ClsAudioProblemAsker
{
public:
    virtual ~ClsAudioProblemAsker() = default;
    virtual void AskAudioProblem() = 0;
};

// The asker of every player that has none of its own; null while there is
// none, and then the question is only logged. Core thread only.
void SetAudioProblemAsker(ClsAudioProblemAsker* asker);
ClsAudioProblemAsker* AudioProblemAsker();
