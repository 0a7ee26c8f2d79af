#include "library/Section.h"

std::span<const ClsColumn<ClsSection>> ClsSection::Columns()
{
    static const ClsColumn<ClsSection> columns[] = {
        {"idSong", &ClsSection::idSong, ColumnNullInJson},
        {"name", &ClsSection::name},
        {"sequence", &ClsSection::sequence},
    };
    return columns;
}
