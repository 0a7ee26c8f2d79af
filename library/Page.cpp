#include "library/Page.h"

std::span<const ClsColumn<ClsPage>> ClsPage::Columns()
{
    static const ClsColumn<ClsPage> columns[] = {
        {"idState", &ClsPage::idState, ColumnNullInJson},
        {"idArrangementSection", &ClsPage::idArrangementSection, ColumnReference},
        {"lyrics", &ClsPage::lyrics},
        {"offset", &ClsPage::offset},
    };
    return columns;
}

bool ClsPage::ReadRow(ClsRecordset& recordset, ClsPage& page)
{
    const bool ok = ClsDataObject<ClsPage>::ReadRow(recordset, page);
    NormaliseLineBreaks(page.lyrics);
    return ok;
}

void ClsPage::NormaliseLineBreaks(ClsString& text)
{
    text.ReplaceAll("\r", "\n");
    text.ReplaceAll("\xE2\x80\xA8", "\n"); // U+2028 LINE SEPARATOR
}
