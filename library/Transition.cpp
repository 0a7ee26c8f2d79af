#include "library/Transition.h"

std::span<const ClsColumn<ClsTransition>> ClsTransition::Columns()
{
    // The references are bound through the recordset's id mapping, so a state
    // or section inserted just before with a provisional id is named by the id
    // it received.
    static const ClsColumn<ClsTransition> columns[] = {
        {"fromState", &ClsTransition::fromState, ColumnNullInJson},
        {"toSection", &ClsTransition::toSection, ColumnNullInJson},
        {"state", &ClsTransition::state, ColumnNullInJson},
        {"sequence", &ClsTransition::sequence},
    };
    return columns;
}

bool ClsTransition::FromJson(const ClsJson& json)
{
    if (json.GetType() == ClsJson::typeObject) return ClsDataObject<ClsTransition>::FromJson(json);
    if (json.GetType() != ClsJson::typeArray) return false;
    for (uint64_t i = 0; i < 5; i++)
        if (!JsonHoldsPlain(json.ElementOrNull(i))) return false;
    JsonGetInt64(id, json.ElementOrNull(0));
    JsonGetInt64(fromState, json.ElementOrNull(1));
    JsonGetInt64(toSection, json.ElementOrNull(2));
    JsonGetInt64(state, json.ElementOrNull(3));
    JsonGetInt32(sequence, json.ElementOrNull(4));
    return true;
}

bool ClsTransition::ToJson(ClsJson& json) const
{
    json.SetNull();
    if (!json.SetArraySize(5)) return false;
    json.Element(0) = ClsJson::FromId(id);
    json.Element(1) = ClsJson::FromId(fromState);
    json.Element(2) = ClsJson::FromId(toSection);
    json.Element(3) = ClsJson::FromId(state);
    json.Element(4) = ClsJson::FromInt32(sequence);
    return true;
}
