// The data manager's answer handler: the frame around every answer, the
// unsuccessful answers, and the answers about this installation, the
// session, the server's settings and the account and catalogue tables.

#include "accounts/Client.h"
#include "accounts/Country.h"
#include "accounts/Currency.h"
#include "accounts/Plan.h"
#include "accounts/PriceBand.h"
#include "accounts/Product.h"
#include "accounts/Session.h"
#include "accounts/Subscribable.h"
#include "accounts/Subscription.h"
#include "accounts/Transaction.h"
#include "accounts/User.h"
#include "data/Change.h"
#include "data/Database.h"
#include "data/DatabaseFile.h"
#include "data/Settings.h"
#include "foundation/Json.h"
#include "foundation/Log.h"
#include "foundation/TextLiteral.h"
#include "net/DataManager.h"
#include "net/NetHooks.h"
#include "net/SyncAnswer.h"
#include "platform/Folders.h"
#include "platform/TickClock.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace
{

bool Is(const ClsString& path, const char* text)
{
    return std::strcmp(path.CStr(), text) == 0;
}

// The dispatch's "starts with" looks at the first 9 bytes.
bool StartsWith9(const ClsString& path, const char* prefix)
{
    return std::strncmp(path.CStr(), prefix, 9) == 0;
}

// The settings the server may set. The rest (the schema version, the stored
// session, the synchronisation mark, the operator's own choices) belong to
// this installation: a server that sent them would break the database's
// upgrade, sign another session in, or skip changes made elsewhere.
constexpr const char* serverSettings[] = {"versionQuit", "versionWarn", "news",         "data_host",
                                          "changeCutoff", "email_address_support", "allowRegister"};

bool IsServerSetting(const ClsString& key)
{
    return std::any_of(std::begin(serverSettings), std::end(serverSettings),
                       [&](const char* name) { return Is(key, name); });
}

// Reads up to four numbers separated by single dots, each as a signed 32-bit
// value (longer ones are clamped), as a scan with "%ld.%ld.%ld.%ld" would;
// returns how many it read.
int32_t ReadVersion(const char* text, int32_t (&parts)[4])
{
    int32_t read = 0;
    while (read < 4)
    {
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(text, &end, 10);
        if (end == text) break;
        parts[read++] = static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
        if (*end != '.') break;
        text = end + 1;
    }
    return read;
}

} // namespace

bool IsProgramOlderThan(const ClsString& serverVersion)
{
    // "3.5.6 (366)": major, minor, revision, then the build in parentheses.
    constexpr int32_t program[4] = {3, 5, 6, ClsDataManager::buildVersion};
    int32_t server[4] = {};
    const int32_t count = ReadVersion(serverVersion.CStr(), server);
    for (int32_t i = 0; i < count; ++i)
        if (program[i] != server[i]) return program[i] < server[i];
    return false;
}

namespace
{

// Merges a table answer into the stored rows of where. Returns the message to
// show: readFailed when the answer does not read (null: nothing to say),
// mergeFailed when the stored rows cannot be read or the merge fails; null
// on success. An answer refused for a bad record is never passed over in
// silence: it gives readFailed, or mergeFailed where there is none.
template <typename Set>
const char* MergeTable(const ClsString& body, const ClsString& where, int32_t flags, const char* mergeFailed,
                       const char* readFailed = nullptr)
{
    Set answer;
    bool badRecord = false;
    if (!ReadAnswer(answer, body, badRecord)) return badRecord && readFailed == nullptr ? mergeFailed : readFailed;
    Set stored;
    if (!stored.LoadWhere(where) || !stored.Apply(answer, flags)) return mergeFailed;
    return nullptr;
}

} // namespace

void ClsDataManager::OnResponseReceived(int64_t, bool ok, const ClsHttpResponse* response, uint8_t* body,
                                        uint64_t, bool* keep)
{
    const uint64_t start = TickCountMs();
    if (queue.count == 0)
    {
        connection.Disconnect(kNetStepTimeoutMs);
        return;
    }
    // No answer: the connection failed or ended under the request.
    if (!ok && (response == nullptr || response->status == 0))
    {
        AnswerLost();
        return;
    }
    resends = 0;
    const ClsDataManagerRequest answered = queue.PopFront();
    ClsLog::Printf("%s %s\n", answered.request.method.CStr(), answered.request.url.path.CStr());
    // Taken over as it came (the connection ends it with a NUL): an answer
    // of tens of megabytes is held once, not copied.
    *keep = false;
    ClsString text;
    text.Adopt(reinterpret_cast<char*>(body));
    if (connection.BodyOverLimit())
        text.Format("the answer is longer than %llu MB", static_cast<unsigned long long>(answered.answerLimit >> 20));
    // What came of a broken answer is no reason the server gave.
    else if (!ok)
        text = Text("the answer of the Lumivox server broke off before its end.");
    if (ok && response->status >= 200 && response->status <= 299)
        Dispatch(answered, text);
    else if (!OnUnsuccessfulAnswer(answered, response, text))
        return;
    if (IsRegistration(answered)) SettleRegistration();
    if (queue.count != 0)
        SendNext();
    else
    {
        connection.Disconnect(kNetStepTimeoutMs);
        TellDataChanged();
    }
    ClsLog::Printf("\t%lld\n", static_cast<long long>(TickCountMs() - start));
}

bool ClsDataManager::OnUnsuccessfulAnswer(const ClsDataManagerRequest& answered, const ClsHttpResponse* response,
                                          const ClsString& body)
{
    if (StartsWith9(answered.request.url.path, "/clients/") && Is(answered.request.method, "GET") &&
        response->status == 401)
    {
        SetClientMissing();
        return false;
    }
    ReportRequestError(answered, body);
    DropQueue();
    return true;
}

void ClsDataManager::SetClientMissing()
{
    queue.Clear();
    connection.Disconnect(kNetStepTimeoutMs);
    ClsDatabase& database = ClsDatabase::Instance();
    // A database that is still open stays where it is: moving its file away
    // under the open connection would lose what it writes next.
    if (!database.Close())
        ClsLog::Printf("Failed to close the database: %s\n", database.Error().CStr());
    else
    {
        ClsString aside;
        if (!SetDatabaseAside(ClsString::FromText(DataFolder().c_str()), ClsDateTime::NowUtc(), aside))
            ClsLog::Printf("Failed to set the database aside as %s\n", aside.CStr());
    }
    if (Host().askQuestion)
        Host().askQuestion(ClsSyncQuestion::Quit, Text("Error"),
                           Text("Client information missing from Lumivox server.\n\nThis is probably due to using a "
                                "Beta version.\n\nPlease restart and login again."));
}

void ClsDataManager::ReportRequestError(const ClsDataManagerRequest& request, const ClsString& body)
{
    const bool update = Is(request.request.method, "POST") || Is(request.request.method, "PUT");
    const ClsString shown = ClsString::FromBytes(body.CStr(), std::min<uint64_t>(body.Length(), shownErrorBytes));
    ClsString text;
    // A refused registration leaves this computer without a client id: the
    // operator learns that, and what it means, not only the server's words.
    if (Is(request.request.method, "POST") && IsRegistration(request))
    {
        text.Format("Error; %s", shown.CStr());
        TellRegistrationFailed(text.CStr());
        return;
    }
    text.Format(update ? "Failed to update %s\n\nError; %s" : "Failed to retrieve %s\n\nError; %s",
                request.name.CStr(), shown.CStr());
    ShowMessage("Error", text);
}

void ClsDataManager::Dispatch(const ClsDataManagerRequest& answered, const ClsString& body)
{
    const ClsString& path = answered.request.url.path;
    const auto report = [this](const char* failure)
    {
        if (failure != nullptr) ShowError(failure);
    };
    if (StartsWith9(path, "/clients/"))
        OnClients(answered, body);
    else if (Is(path, "/sessions/"))
        OnSessions(body);
    else if (Is(path, "/settings/"))
        OnSettings(body);
    else if (Is(path, "/currencies/"))
        report(MergeTable<ClsCurrencySet>(body, ClsString(), MergeAll, "Failed to download currencies"));
    else if (Is(path, "/countries/"))
        report(MergeTable<ClsCountrySet>(body, ClsString(), MergeAll, "Failed to download countries"));
    else if (Is(path, "/subscribables/"))
        OnSubscribables(answered, body);
    else if (Is(path, "/priceBands/"))
        report(MergeTable<ClsPriceBandSet>(body, ClsString(), MergeAll, "Failed to download price bands"));
    else if (Is(path, "/plans/"))
        report(MergeTable<ClsPlanSet>(body, ClsString(), MergeAll, "Failed to download plans"));
    else if (Is(path, "/users/"))
        OnUsers(body);
    else if (Is(path, "/products/?purchased=true"))
        report(MergeTable<ClsProductSet>(body, ClsString(), MergeInsert | MergeUpdate,
                                         "Failed to download purchased products"));
    else if (Is(path, "/transactions/"))
        report(MergeTable<ClsTransactionSet>(body, CurrentUserFilter(), MergeAll,
                                             "Failed to synchronise transactions", "Failed to download transactions"));
    else if (Is(path, "/subscriptions/"))
        report(MergeTable<ClsSubscriptionSet>(body, CurrentUserFilter(), MergeAll,
                                              "Failed to synchronise subscriptions",
                                              "Failed to download subscriptions"));
    else if (!DispatchLibrary(answered, body))
    {
        ClsString text;
        text.Format("Unknown response %s", path.CStr());
        ShowMessage("Error", text);
    }
}

void ClsDataManager::OnClients(const ClsDataManagerRequest& answered, const ClsString& body)
{
    ClsClientSet answer;
    bool badRecord = false;
    // An answer that names no client (an error object, an empty list, no
    // record at all) is neither taken nor merged, which would delete the
    // stored client; to a registration it is told, since nothing can be
    // made or signed in until this computer is registered.
    if (!ReadAnswer(answer, body, badRecord) || answer.First() == nullptr)
    {
        if (answered.request.ChangesServerData())
            TellRegistrationFailed("The answer of the Lumivox server gave it no client id.");
        return;
    }
    // A new installation learns its id here; records made from now on carry
    // it. A refused one is not stored, so the next start registers anew.
    int64_t given = 0;
    if (!AdoptClientId(answer.First()->value->id, &given)) return;
    ClsClientSet stored;
    if (!stored.LoadWhere(ClsString()) || !stored.Apply(answer, MergeAll))
        ClsLog::Printf("Data manager: the clients could not be stored\n");
    // The changes kept while this computer was not registered go up now, not
    // only with the next batch.
    if (given != 0) UploadKeptChanges();
}

bool ClsDataManager::IsClientId(int64_t id)
{
    return id >= 1 && id <= INT32_MAX;
}

bool ClsDataManager::AdoptClientId(int64_t id, int64_t* given)
{
    // Ids are given out in [client id << 32, (client id + 1) << 32): a
    // negative range would give out provisional ids, a cut one another
    // installation's.
    if (!IsClientId(id))
    {
        ClsString reason;
        reason.Format("The Lumivox server gave it the client id %lld, which is out of range.",
                      static_cast<long long>(id));
        TellRegistrationFailed(reason.CStr());
        return false;
    }
    ClsDatabase::Instance().SetClientId(static_cast<int32_t>(id));
    int64_t moved = 0;
    if (!ClsChange::GiveProvisionalIds(moved))
        ClsLog::Printf("Data manager: the changes kept before the registration could not be given ids\n");
    if (given != nullptr) *given = moved;
    return true;
}

void ClsDataManager::TellRegistrationFailed(const char* reason)
{
    ClsString text;
    text.Format("Failed to register this computer\n\n%s", reason);
    // The server may have made a client of the request: it is not sent
    // again by itself, as that could make a second.
    if (!ClsDatabase::Instance().HasClientId()) AppendUnregistered(text, "again when you log in");
    ShowMessage("Error", text);
}

void ClsDataManager::OnSessions(const ClsString& body)
{
    ClsSessionSet sessions;
    bool badRecord = false;
    if (!ReadAnswer(sessions, body, badRecord)) return;
    if (sessions.First() != nullptr)
    {
        // A session of no client (0) leaves this installation's id as it is.
        const int64_t idClient = sessions.First()->value->idClient;
        if (idClient != 0) AdoptClientId(idClient);
        return;
    }
    // Ended by a sign-in elsewhere: the library as it stands is kept aside
    // first.
    const ClsString backup = ClsString::Concat(ClsString::FromText(DataFolder().c_str()),
                                               ClsDateTime::NowUtc().Format("before_logged_out_%Y_%m_%d_%H_%M_%S.db"));
    int32_t code = 0;
    ClsString error;
    if (!ClsDatabase::Instance().Backup(backup, code, error))
        ClsLog::Printf("Backup client database before logout failed: %d '%s'\n", code, error.CStr());
    SignOutEndedSession();
    queue.Clear();
}

void ClsDataManager::SignOutEndedSession()
{
    // Whatever ended it (a sign-in elsewhere at the limit, a sign-out on the
    // web site, a server that forgot it), the server no longer holds it.
    ShowMessage("Login", Text("This device is no longer signed in on the Lumivox server.\n\nTo access your songs, "
                              "playlists and arrangements please login again."));
    SignOutLocally();
}

void ClsDataManager::SignOutLocally()
{
    ClsSession& current = GetCurrentSession();
    if (current.id != 0 && !current.Remove()) ClsLog::Printf("Data manager: the session could not be removed\n");
    SetCurrentSession(ClsSession());
    if (!ClsSettings::Instance().Remove(Text("session")))
        ClsLog::Printf("Data manager: the stored session could not be removed\n");
}

void ClsDataManager::OnSettings(const ClsString& body)
{
    ClsJson settings;
    ClsJsonReader reader;
    ClsString error;
    if (!reader.Parse(body, settings, error) || settings.GetType() != ClsJson::typeObject)
    {
        ShowError("Failed to download settings");
        return;
    }
    ClsString link;
    link.Format("https://%s/download", RestHost().CStr());
    const ClsJson& quit = settings.MemberOrNull(Text("versionQuit"));
    const ClsJson& warn = settings.MemberOrNull(Text("versionWarn"));
    const ClsJson& news = settings.MemberOrNull(Text("news"));
    if (!quit.IsNull() && IsProgramOlderThan(quit.ToText()))
    {
        if (Host().setMessageLink) Host().setMessageLink(link);
        ShowMessage("Warning", Text("The installed version of Lumivox has expired.\n\nClick HERE to update."));
        SignOutLocally();
        RefreshUserData();
    }
    else if (!warn.IsNull() && IsProgramOlderThan(warn.ToText()))
    {
        if (Host().setMessageLink) Host().setMessageLink(link);
        ShowMessage("Update", Text("There is a new version of Lumivox available.\n\nClick HERE to download."));
    }
    else if (!news.IsNull())
    {
        const ClsString text = news.ToText();
        ClsString shown;
        if (!ClsSettings::Instance().GetString(Text("news"), shown) || !Is(shown, text.CStr()))
        {
            ClsVariant value = ClsVariant::FromString(text);
            if (!ClsSettings::Instance().Set(Text("news"), value))
                ClsLog::Printf("Data manager: the news could not be stored\n");
            ShowMessage("News", text);
        }
    }
    for (const auto* member = settings.GetObject().First(); member != nullptr;
         member = settings.GetObject().Next(member))
    {
        if (!IsServerSetting(member->key))
        {
            ClsLog::Printf("Data manager: the server's setting %s is not taken\n", member->key.CStr());
            continue;
        }
        ClsVariant value = ClsVariant::FromString(member->value.ToText());
        if (!ClsSettings::Instance().Set(member->key, value))
            ClsLog::Printf("Data manager: the setting %s could not be stored\n", member->key.CStr());
    }
}

void ClsDataManager::OnSubscribables(const ClsDataManagerRequest& answered, const ClsString& body)
{
    ClsSubscribableSet answer;
    bool badRecord = false;
    if (!ReadAnswer(answer, body, badRecord))
    {
        if (badRecord) ShowError("Failed to download tiers");
        return;
    }
    ClsSubscribableSet stored;
    if (!stored.LoadWhere(ClsString()) || !stored.Apply(answer, MergeInsert | MergeUpdate))
    {
        ShowError("Failed to insert or update tiers");
        return;
    }
    if (stored.Apply(answer, MergeDelete)) return;
    if (tiersRetried)
    {
        ShowError("Failed to download tiers");
        return;
    }
    // Asked once more, behind the requests already queued.
    tiersRetried = true;
    queue.Append(answered);
}

void ClsDataManager::OnUsers(const ClsString& body)
{
    if (const char* failure =
            MergeTable<ClsUserSet>(body, ClsString(), MergeInsert | MergeUpdate, "Failed to download users"))
    {
        ShowError(failure);
        return;
    }
    ClsSession& current = GetCurrentSession();
    if (current.idUser == 0) return;
    if (current.user.IsEmpty()) current.user = ClsPointer<ClsUser>::FromObject(new ClsUser);
    if (!ClsUser::LoadById(*current.user, current.idUser))
        ClsLog::Printf("Data manager: the signed-in user could not be read again\n");
}

bool IsJsonObjectText(const ClsString& text)
{
    const char* at = text.CStr();
    while (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n')
        ++at;
    return *at == '{';
}
