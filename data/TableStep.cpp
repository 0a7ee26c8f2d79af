#include "data/TableStep.h"

#include "data/Database.h"
#include "foundation/String.h"

bool ClsTableStep::Run(std::initializer_list<const char*> statements)
{
    ClsDatabase& database = ClsDatabase::Instance();
    for (const char* statement : statements)
        if (!database.Execute(ClsString::FromText(statement))) return false;
    return true;
}
