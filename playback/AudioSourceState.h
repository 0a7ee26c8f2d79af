#pragma once

// Where a file source stands. A drained source has given all of its stream
// but keeps its file and decoder until Close, so that the thread rendering
// it never closes or frees them.
enum class ClsAudioSourceState
{
    finished, // nothing open
    playing,
    drained,
};
