/*
 * Builds the audio-problem question text around the product name and keeps one process-wide asker
 * pointer, which SetAudioProblemAsker replaces and AudioProblemAsker returns.
 */
#include "playback/AudioProblemQuestion.h"

#include "foundation/Product.h"

namespace
{
ClsAudioProblemAsker* sharedAsker = nullptr;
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

void SetAudioProblemAsker(ClsAudioProblemAsker* asker)
{
    // The pointer is stored as given and never freed here; a later call simply replaces it.
    sharedAsker = asker;
}

ClsAudioProblemAsker* AudioProblemAsker()
{
    return sharedAsker;
}
