/*
 * Builds the order tables over schema steps. Step 56 creates Orders and OrderItems. At step 64,
 * OrderItems is rebuilt with a tier column, filled from the legacy tier that
 * FindLegacySubscribable finds. Each function takes the step being upgraded from and returns true
 * for any step it does not handle.
 */
#include "accounts/Orders.h"

#include "accounts/Subscribable.h"
#include "data/TableStep.h"
#include "foundation/String.h"

bool UpgradeOrdersTable(int32_t from, int32_t)
{
    // Only step 56 creates this table; other steps report success.
    if (from != 56) return true;
    // There is no PaymentMethods table here: no order is ever inserted.
    return ClsTableStep::Run(
        {"CREATE TABLE Orders (id INTEGER PRIMARY KEY,idUser INTEGER NOT NULL,stripeCheckoutSessionID STRING "
         "NOT "
         "NULL,stripePaymentIntentID STRING NOT NULL,idPaymentMethod INTEGER NULL,idCurrency INTEGER NOT "
         "NULL,amount "
         "REAL NOT NULL,datetime REAL NOT NULL,status INTEGER NOT NULL,failureMessage STRING NOT "
         "NULL,rememberPaymentMethod INTEGER NOT NULL,FOREIGN KEY(idUser) REFERENCES Users(id),FOREIGN "
         "KEY(idPaymentMethod) REFERENCES PaymentMethods(id),FOREIGN KEY(idCurrency) REFERENCES "
         "Currencies(id))"});
}

bool UpgradeOrderItemsTable(int32_t from, int32_t)
{
    switch (from)
    {
    case 56:
        return ClsTableStep::Run(
            {"CREATE TABLE OrderItems (id INTEGER PRIMARY KEY,idOrder INTEGER NOT NULL,idUser INTEGER NOT "
             "NULL,idProduct INTEGER NULL,idPlan INTEGER NULL,externalID TEXT NOT NULL,idCurrency INTEGER "
             "NOT "
             "NULL,amount REAL NOT NULL,fxRate REAL NOT NULL,datetime REAL NOT NULL,FOREIGN KEY(idOrder) "
             "REFERENCES "
             "Orders(id),FOREIGN KEY(idUser) REFERENCES Users(id),FOREIGN KEY(idProduct) REFERENCES "
             "Products(id),FOREIGN KEY(idPlan) REFERENCES Plans(id),FOREIGN KEY(idCurrency) REFERENCES "
             "Currencies(id))"});
    case 64:
    {
        // Items of a product were for the legacy tier; plan items name none.
        int64_t legacy = 0;
        // The legacy tier is looked up before any table change, so a failed lookup returns false
        // with OrderItems untouched.
        if (!FindLegacySubscribable(legacy)) return false;
        ClsString withProduct;
        // The tier id is formatted into the SQL as a number. For example, a legacy id of 3 gives
        // "SELECT id, idOrder, idUser, idProduct, 3, idPlan, ...". Only rows with a product get
        // it.
        withProduct.Format("INSERT INTO OrderItems (id, idOrder, idUser, idProduct, idSubscribable, idPlan, "
                           "externalID, idCurrency, "
                           "amount, fxRate, datetime) SELECT id, idOrder, idUser, idProduct, %lld, idPlan, "
                           "externalID, idCurrency, "
                           "amount, fxRate, datetime FROM TempOrderItems WHERE idProduct IS NOT NULL",
                           static_cast<long long>(legacy));
        // Rebuild takes the table name, a temporary name that matches the FROM of both copies, the
        // new CREATE statement, and the copy statements. The two inserts split the old rows on
        // idProduct IS NULL versus IS NOT NULL. Together they copy each row exactly once and keep
        // its id. Product-less rows get a NULL tier, which the new column allows.
        return ClsTableStep::Rebuild(
            "OrderItems", "TempOrderItems",
            "CREATE TABLE OrderItems (id INTEGER PRIMARY KEY,idOrder INTEGER NOT NULL,idUser INTEGER NOT "
            "NULL,idProduct INTEGER NULL,idSubscribable INTEGER NULL,idPlan INTEGER NULL,externalID TEXT NOT "
            "NULL,idCurrency INTEGER NOT NULL,amount REAL NOT NULL,fxRate REAL NOT NULL,datetime REAL NOT "
            "NULL,FOREIGN KEY(idOrder) REFERENCES Orders(id),FOREIGN KEY(idUser) REFERENCES "
            "Users(id),FOREIGN "
            "KEY(idProduct) REFERENCES Products(id),FOREIGN KEY(idSubscribable) REFERENCES "
            "Subscribables(id),FOREIGN KEY(idPlan) REFERENCES Plans(id),FOREIGN KEY(idCurrency) REFERENCES "
            "Currencies(id))",
            {"INSERT INTO OrderItems (id, idOrder, idUser, idProduct, idSubscribable, idPlan, externalID, "
             "idCurrency, amount, fxRate, datetime) SELECT id, idOrder, idUser, idProduct, NULL, idPlan, "
             "externalID, "
             "idCurrency, amount, fxRate, datetime FROM TempOrderItems WHERE idProduct IS NULL",
             withProduct.CStr()});
    }
    }
    // Any other step leaves OrderItems unchanged and succeeds.
    return true;
}
