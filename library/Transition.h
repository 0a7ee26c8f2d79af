#pragma once

#include "data/DataObject.h"
#include "data/DataObjectList.h"
#include "data/DataObjectSet.h"

#include <cstdint>
#include <span>

// One step of a path through a song: going from the state fromState into the
// section toSection plays the state `state` at position `sequence` of the
// path. The song links its transitions into each state's transition map.
//
// In JSON a transition travels as the array [id, fromState, toSection, state,
// sequence] (the first four null when 0); the object form is read as well.
class ClsTransition : public ClsDataObject<ClsTransition>
{
public:
    int32_t sequence = 0;
    int64_t id = 0;
    int64_t fromState = 0;
    int64_t toSection = 0;
    int64_t state = 0;

    static constexpr const char* Table = "Transitions";
    static std::span<const ClsColumn<ClsTransition>> Columns();

    // An object or the array form; any other value reads nothing.
    [[nodiscard]] bool FromJson(const ClsJson& json) override;
    [[nodiscard]] bool ToJson(ClsJson& json) const override;
};

class ClsTransitionSet : public ClsDataObjectSet<ClsTransition>
{
};

class ClsTransitionList : public ClsDataObjectList<ClsTransition>
{
};
