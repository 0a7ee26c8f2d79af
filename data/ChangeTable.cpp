#include "data/ChangeTable.h"

#include "data/Play.h"

#include <map>

namespace
{
// idTable -> the maker of its table. The library's record classes live in a
// layer above this one and enter their codes from there.
std::map<int32_t, ClsChangeTable::Maker>& Makers()
{
    static std::map<int32_t, ClsChangeTable::Maker> makers = {
        {ClsChange::TablePlays, ClsChangeTable::Of<ClsPlaySet>},
    };
    return makers;
}
} // namespace

ClsPointer<ClsChangeTable> ClsChangeTable::Make(int32_t idTable)
{
    const auto found = Makers().find(idTable);
    return found == Makers().end() ? ClsPointer<ClsChangeTable>() : found->second();
}

void ClsChangeTable::Enter(int32_t idTable, Maker maker)
{
    if (maker)
        Makers()[idTable] = maker;
    else
        Makers().erase(idTable);
}
