#pragma once

#include "foundation/Pointer.h"
#include "platform/UiFolder.h"
#include "graphics/FontDraw.h"
#include "toolkit/View.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
// Opens the UI fonts from the build tree's resource folder, as the program
// entry does from its own, for the life of the object.
struct UiFonts
{
    UiFonts() : kept(UiFontFolder()) { SetUiFontFolder(FindUiFolder(ExecutablePath())); }
    ~UiFonts() { SetUiFontFolder(kept); }
    std::string kept;
};

// A callback target that records what reached it.
class RecordingTarget : public ClsView
{
public:
    std::vector<std::string> calls;
    ClsView* lastSender = nullptr;
    bool result = true;
    // Run inside the callback, with the target and the sender held.
    std::function<void(RecordingTarget&, const ClsPointer<ClsView>&)> during;

    static bool Record(ClsView* target, const ClsPointer<ClsView>& sender)
    {
        auto& self = static_cast<RecordingTarget&>(*target);
        self.calls.push_back("called");
        self.lastSender = sender.Object();
        const bool answer = self.result;
        if (self.during) self.during(self, sender);
        return answer;
    }
};

inline ClsPointer<RecordingTarget> MakeTarget()
{
    return ClsPointer<RecordingTarget>::FromObject(new RecordingTarget());
}

// The text items of a display list, depth first.
inline void CollectTexts(const ClsViewDraw& node, std::vector<const ClsFontDraw*>& texts)
{
    for (const auto* entry = node.draws.head; entry; entry = entry->next)
    {
        if (const auto* child = dynamic_cast<const ClsViewDraw*>(entry->value.get()))
            CollectTexts(*child, texts);
        if (const auto* text = dynamic_cast<const ClsFontDraw*>(entry->value.get())) texts.push_back(text);
    }
}
} // namespace
