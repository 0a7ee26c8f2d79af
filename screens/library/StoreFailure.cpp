/*
 * Reports a failed store as an error dialog, adding the database's last error text when there is
 * one.
 */
#include "screens/library/StoreFailure.h"

#include "data/Database.h"
#include "toolkit/MessageView.h"

void ShowStoreFailure(const char* lead)
{
    const ClsString& reason = ClsDatabase::Instance().Error();
    if (reason.IsEmpty())
        ClsMessageView::Show("Error", "%s.", lead);
    else
        ClsMessageView::Show("Error", "%s: %s.", lead, reason.CStr());
}
