/*
 * Checks that each account record reads its fields from JSON and writes them back. A table of
 * cases runs each input through one record type's FromJson and ToJson and compares the result with
 * the expected JSON. A second test checks that a session drops the user it holds when later JSON
 * has no user or a null user. Both tests rely on the fixture's Parse and EXPECT_JSON_EQ helpers.
 */
#include "AccountsFixture.h"

#include "accounts/Client.h"
#include "accounts/Country.h"
#include "accounts/Currency.h"
#include "accounts/Plan.h"
#include "accounts/Session.h"
#include "accounts/Subscribable.h"
#include "accounts/Subscription.h"
#include "accounts/User.h"

#include <functional>

namespace
{
using RecordJsonTest = AccountsTest;

// JSON in, record, JSON out.
template <typename T> ClsJson Through(const ClsJson& in)
{
    // A fresh record is used, so any key absent from the input shows up in the output as that
    // record's default: empty text, a null reference or zero.
    T record;
    // ASSERT macros need a void function, so failures here are EXPECTs and the caller still
    // compares whatever comes out.
    EXPECT_TRUE(record.FromJson(in));
    ClsJson out;
    EXPECT_TRUE(record.ToJson(out));
    return out;
}

// One table row: the record name for the failure trace, the function that runs JSON through one
// record type, and the input and expected output text.
struct JsonCase
{
    const char* record;
    std::function<ClsJson(const ClsJson&)> through;
    const char* in;
    const char* out;
};

TEST_F(RecordJsonTest, EachRecordReadsAndWritesItsKeys)
{
    // The outputs show the rules: every key is written, references of 0 come out as null, the text
    // "4" for maxClients comes out as the number 4, an unknown key such as dbAmount is ignored, a
    // nested user is written in full, and the id 4294967296, beyond 32 bits, survives unchanged.
    const JsonCase cases[] = {
        // The timeout is read as text or days and written as days.
        {"session", Through<ClsSession>,
         R"({"id":5,"value":"tok","idUser":7,"idClient":0,"timeout":"2024-03-01 12:00:00"})",
         R"({"id":5,"value":"tok","idUser":7,"idClient":null,"timeout":45352.5})"},
        {"session", Through<ClsSession>,
         R"({"id":5,"value":"tok","idUser":7,"idClient":9,"timeout":45352.5})",
         R"({"id":5,"value":"tok","idUser":7,"idClient":9,"timeout":45352.5})"},
        {"session", Through<ClsSession>, R"({"id":5,"timeout":"2024-03-01T12:00:00Z"})",
         R"({"id":5,"value":"","idUser":null,"idClient":null,"timeout":45352.5})"},
        {"session", Through<ClsSession>,
         R"({"id":5,"timeout":null,"user":{"id":7,"name":"Ann","maxClients":2}})",
         R"({"id":5,"value":"","idUser":null,"idClient":null,"timeout":0.0,"user":{"id":7,"email":"",
             "password":"","salt":"","name":"Ann","idCountry":null,"idCurrency":null,"stripeID":"",
             "idPaymentMethod":null,"maxClients":2}})"},
        {"user", Through<ClsUser>,
         R"({"id":7,"email":"a@b.c","name":"Ann","idCountry":3,"idCurrency":0,"stripeID":"cus_1","maxClients":"4"})",
         R"({"id":7,"email":"a@b.c","password":"","salt":"","name":"Ann","idCountry":3,"idCurrency":null,
             "stripeID":"cus_1","idPaymentMethod":null,"maxClients":4})"},
        {"currency", Through<ClsCurrency>, R"({"id":2,"name":"Euro","format":"%.2f €","code":"EUR"})",
         R"({"id":2,"name":"Euro","format":"%.2f €","code":"EUR"})"},
        {"country", Through<ClsCountry>, R"({"id":0,"name":"Ireland"})",
         R"({"id":null,"name":"Ireland","idDefaultCurrency":null})"},
        {"client", Through<ClsClient>, R"({"id":4294967296,"name":"Windows PC","buildVersion":366})",
         R"({"id":4294967296,"name":"Windows PC","buildVersion":366,"databaseVersion":0})"},
        {"subscribable", Through<ClsSubscribable>, R"({"id":1,"name":"Legacy Songs","bits":16})",
         R"({"id":1,"name":"Legacy Songs","stripeCode":"","bits":16})"},
        // The amount travels as "amount" although its column is dbAmount.
        {"plan", Through<ClsPlan>,
         R"({"id":3,"idSubscribable":1,"idCurrency":2,"interval":"0000-01-00","amount":4.99,"stripeCode":"p"})",
         R"({"id":3,"idSubscribable":1,"idCurrency":2,"interval":"0000-01-00","amount":4.99,"stripeCode":"p"})"},
        {"plan", Through<ClsPlan>, R"({"id":3,"dbAmount":4.99})",
         R"({"id":3,"idSubscribable":null,"idCurrency":null,"interval":null,"amount":0.0,"stripeCode":""})"},
        {"subscription", Through<ClsSubscription>,
         R"({"id":8,"idUser":7,"idPlan":3,"stripeCode":"sub_1","status":1,"validUntil":"2031-01-31"})",
         R"({"id":8,"idUser":7,"idPlan":3,"stripeCode":"sub_1","status":1,"validUntil":"2031-01-31"})"},
        {"subscription", Through<ClsSubscription>, R"({"id":8})",
         R"({"id":8,"idUser":null,"idPlan":null,"stripeCode":"","status":0,"validUntil":null})"},
    };
    for (const JsonCase& c : cases)
    {
        // The trace names the record and its input so that a failure inside the shared loop points
        // to its case.
        SCOPED_TRACE(std::string(c.record) + " " + c.in);
        EXPECT_JSON_EQ(c.through(Parse(c.in)), Parse(c.out));
    }
}

TEST_F(RecordJsonTest, SessionJsonWithoutAUserReleasesTheOneHeld)
{
    ClsSession session;
    // The ASSERTs stop the test if the nested user object is not taken up, since the later checks
    // depend on a held user.
    ASSERT_TRUE(session.FromJson(Parse(R"({"id":1,"user":{"id":7}})")));
    ASSERT_FALSE(session.user.IsEmpty());
    EXPECT_EQ(session.user->id, 7);
    for (const char* text : {R"({"id":1,"user":null})", R"({"id":1})"})
    {
        // The user is loaded again on each pass so that both forms start from a held user;
        // otherwise the second pass would start empty and prove nothing.
        ASSERT_TRUE(session.FromJson(Parse(R"({"id":1,"user":{"id":7}})")));
        ASSERT_TRUE(session.FromJson(Parse(text)));
        EXPECT_TRUE(session.user.IsEmpty()) << text;
    }
}
} // namespace
