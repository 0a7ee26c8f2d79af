/*
 * Lists the columns a region is stored and serialised with; idState carries the ColumnNullInJson
 * flag.
 */
#include "library/Region.h"

std::span<const ClsColumn<ClsRegion>> ClsRegion::Columns()
{
    static const ClsColumn<ClsRegion> columns[] = {
        {"idState", &ClsRegion::idState, ColumnNullInJson},
        {"type", &ClsRegion::type},
        {"filename", &ClsRegion::filename},
        {"offset", &ClsRegion::offset},
    };
    return columns;
}
