#include "playback/AudioProblemQuestion.h"

#include "data/Settings.h"
#include "foundation/Log.h"
#include "foundation/Variant.h"
#include "shell/Product.h"
#include "toolkit/QuestionView.h"

namespace
{
bool StoreSetting(const char* key, int32_t number)
{
    ClsVariant value = ClsVariant::FromInt(number);
    if (ClsSettings::Instance().Set(ClsString::FromText(key), value)) return true;
    ClsLog::Printf("Error: Failed to store the setting %s\n", key);
    return false;
}
} // namespace

ClsString AudioProblemMessage()
{
    ClsString message;
    message.Format(
        "%s detected problems whilst trying to play the audio. This can normally be fixed by changing "
        "the audio engine to 'Fast' (in the Advanced Audio Settings view). However it will mean that "
        "vocals will only play up to one semitone either side of the original key.\n\nDo you want to "
        "make this change and hence fix this problem?",
        ProductName);
    return message;
}

void ShowAudioProblemQuestion()
{
    AskOperator(audioProblemTitle, AudioProblemMessage(),
                {{audioProblemButtons[0], UseFasterAudioEngine, true},
                 {audioProblemButtons[1], KeepAudioEngine, false},
                 {audioProblemButtons[2], NeverAskAudioProblem, false}});
}

bool UseFasterAudioEngine(ClsView*, const ClsPointer<ClsView>&)
{
    return StoreSetting("pitchChoice", -1);
}

bool KeepAudioEngine(ClsView*, const ClsPointer<ClsView>&)
{
    return true;
}

bool NeverAskAudioProblem(ClsView*, const ClsPointer<ClsView>&)
{
    return StoreSetting("changeAudioIgnore", 1);
}
