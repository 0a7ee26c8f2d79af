#include "accounts/Client.h"
#include "accounts/Session.h"
#include "data/ChangeList.h"
#include "data/Database.h"
#include "data/Settings.h"
#include "foundation/Json.h"
#include "foundation/Log.h"
#include "foundation/TextLiteral.h"
#include "net/DataManager.h"
#include "net/PercentEncoding.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{

int32_t DatabaseVersion()
{
    int32_t version = 0;
    if (!ClsSettings::Instance().GetInt(Text("version"), version)) version = 0;
    return version;
}

ClsString JsonText(const ClsJson& json)
{
    ClsString text;
    ClsJsonWriter().Write(json, text);
    return text;
}

void LogLine(const char* text)
{
    ClsLog::Write(text);
}

} // namespace

ClsDataManagerRequest ClsDataManager::MakeRequest(const char* name, const char* method, const ClsString& path,
                                                  Cookie cookie, ClsString body, bool offerDownloads)
{
    const ClsString& token = GetCurrentSession().value;
    ClsDataManagerRequest made;
    made.name = Text(name);
    made.request.method = Text(method);
    made.request.url.host = RestHost();
    made.request.url.path = path;
    if (!body.IsEmpty()) made.request.AddHeader(Text("Content-Type"), Text("application/json"));
    if (cookie == Cookie::Token || (cookie == Cookie::TokenWhenSignedIn && !token.IsEmpty()))
        made.request.SetCookie(Text("SESSIONID"), token);
    made.body = std::move(body);
    made.offerDownloads = offerDownloads;
    made.answerLimit = AnswerLimit(path);
    return made;
}

void ClsDataManager::Enqueue(const char* name, const char* method, const ClsString& path, Cookie cookie,
                             ClsString body, bool offerDownloads)
{
    queue.Append(MakeRequest(name, method, path, cookie, std::move(body), offerDownloads));
}

uint64_t ClsDataManager::AnswerLimit(const ClsString& path)
{
    const char* text = path.CStr();
    for (const char* catalogue : {"/songs/?simple=true", "/arrangements/?idUser=0&simple=true"})
        if (std::strcmp(text, catalogue) == 0) return catalogueAnswerLimit;
    for (const char* library : {"/songs/?needed=true", "/arrangements/?needed=true", "/arrangements/?user=true",
                                "/playlists/", "/changes/"})
        if (std::strncmp(text, library, std::strlen(library)) == 0) return libraryAnswerLimit;
    return tableAnswerLimit;
}

void ClsDataManager::QueueClientRegistration(bool again)
{
    // Until the stored client or the server's answer names this
    // installation's id, no record is made: one made in a range that is not
    // its own could share its id with another installation's.
    ClsDatabase::Instance().ForgetClientId();
    ClsClientSet clients;
    // Without the stored clients nothing tells whether this installation is
    // registered; registering it again would give it a second client.
    if (!clients.LoadWhere(ClsString()))
    {
        ClsString reason;
        reason.Format("Its stored client could not be read: %s.", ClsDatabase::Instance().Error().CStr());
        TellRegistrationFailed(reason.CStr());
        return;
    }
    const int32_t version = DatabaseVersion();
    ClsClient client;
    ClsString path;
    // A stored id that is no client id (kept before such ids were refused)
    // registers this installation anew; the operator was told at the start.
    const ClsClient* stored = clients.First() != nullptr ? clients.First()->value.Object() : nullptr;
    if (stored == nullptr || (again && !IsClientId(stored->id)) || !AdoptClientId(stored->id))
    {
        client.name = Text(clientName);
        path = Text("/clients/");
    }
    else
    {
        client = *clients.First()->value;
        if (client.buildVersion == buildVersion && client.databaseVersion == version) return;
        path.Format("/clients/%lld", static_cast<long long>(client.id));
    }
    client.buildVersion = buildVersion;
    client.databaseVersion = version;
    ClsJson json;
    if (!client.ToJson(json))
    {
        LogLine("Data manager: the client could not be written\n");
        return;
    }
    if (client.id == 0)
        Enqueue("", "POST", path, Cookie::None, JsonText(json));
    else
        Enqueue("this computer's registration", "PUT", path, Cookie::None, JsonText(json));
    registrationOwed = false;
}

bool ClsDataManager::IsRegistration(const ClsDataManagerRequest& request)
{
    return std::strncmp(request.request.url.path.CStr(), "/clients/", 9) == 0 &&
           request.request.ChangesServerData();
}

bool ClsDataManager::RegistrationQueued() const
{
    for (const auto* node = queue.head; node != nullptr; node = node->next)
        if (IsRegistration(node->value)) return true;
    return false;
}

bool ClsDataManager::RegisterAgain(std::function<void()> settled)
{
    ClsDatabase& database = ClsDatabase::Instance();
    if (!database.HasClientId())
    {
        if (!Online()) return false;
        if (!RegistrationQueued()) QueueClientRegistration();
    }
    registrationSettled = std::move(settled);
    // Registered already, or its stored client unread (told): nothing to wait for.
    if (database.HasClientId() || !RegistrationQueued())
        SettleRegistration();
    else
        OpenConnection();
    return true;
}

void ClsDataManager::SettleRegistration()
{
    std::function<void()> settled = std::move(registrationSettled);
    registrationSettled = nullptr;
    if (settled) settled();
}

void ClsDataManager::StartSync()
{
    QueueClientRegistration();
    ClsString stored;
    if (ClsSettings::Instance().GetString(Text("session"), stored))
    {
        // Session ids are 64-bit; reading them as 32-bit would reload another
        // session, or none.
        ClsSession& current = GetCurrentSession();
        current.id = std::strtoll(stored.CStr(), nullptr, 10);
        if (!current.Reload()) LogLine("Data manager: the stored session could not be reloaded\n");
    }
    const ClsSession& session = GetCurrentSession();
    if (!session.value.IsEmpty())
    {
        Enqueue("sessions", "GET", Text("/sessions/"), Cookie::Token);
        ClsString path;
        path.Format("/clients/%lld", static_cast<long long>(session.idClient));
        Enqueue("client", "GET", path, Cookie::Token);
    }
    Enqueue("settings", "GET", Text("/settings/"), Cookie::TokenWhenSignedIn);
    Enqueue("currencies", "GET", Text("/currencies/"), Cookie::TokenWhenSignedIn);
    Enqueue("countries", "GET", Text("/countries/"), Cookie::TokenWhenSignedIn);
    Enqueue("subscribables", "GET", Text("/subscribables/"), Cookie::TokenWhenSignedIn);
    Enqueue("price bands", "GET", Text("/priceBands/"), Cookie::TokenWhenSignedIn);
    Enqueue("plans", "GET", Text("/plans/"), Cookie::TokenWhenSignedIn);
    if (!Online()) return;
    RequestUserData();
    RequestChanges(false);
}

void ClsDataManager::RequestUserData()
{
    TellListeners(&ClsDataManagerTarget::OnSyncStarted);
    const bool signedIn = GetCurrentSession().idUser != 0;
    if (signedIn) Enqueue("users", "GET", Text("/users/"), Cookie::Token);
    Enqueue("songs", "GET", Text("/songs/?simple=true"), Cookie::Token);
    Enqueue("arrangements", "GET", Text("/arrangements/?idUser=0&simple=true"), Cookie::Token);
    Enqueue("products", "GET", Text("/products/?purchased=true"), Cookie::Token);
    if (signedIn)
    {
        Enqueue("transactions", "GET", Text("/transactions/"), Cookie::Token);
        Enqueue("subscriptions", "GET", Text("/subscriptions/"), Cookie::Token);
    }
    OpenConnection();
}

void ClsDataManager::QueueSessionCheck()
{
    if (!GetCurrentSession().value.IsEmpty()) Enqueue("sessions", "GET", Text("/sessions/"), Cookie::Token);
}

bool ClsDataManager::MakeChangesUpload(const ClsDateTime& mark, bool offerDownloads,
                                       ClsDataManagerRequest& upload)
{
    ClsChangeList changes;
    changes.since = mark;
    ClsString where;
    // A change under a provisional id waits for this installation's
    // registration, which gives it an id of its own range.
    where.Format("id > 0 AND (idUser = %lld OR idUser IS NULL) AND (uploaded > '%s' OR uploaded IS NULL)",
                 static_cast<long long>(GetCurrentSession().idUser), mark.ToSqlText().CStr());
    ClsJson json;
    if (!changes.Select(where, ClsString()) || !changes.ToJson(json))
    {
        LogLine("Data manager: the outgoing changes could not be read\n");
        return false;
    }
    ClsString path = Text("/changes/?since=");
    path = ClsString::Concat(path, PercentEncode(mark.ToSqlText()));
    ClsString body = JsonText(json);
    if (body.IsEmpty()) body = Text("[]");
    upload = MakeRequest("changes", "PATCH", path, Cookie::Token, std::move(body), offerDownloads);
    return true;
}

void ClsDataManager::QueueChangesUpload(const ClsDateTime& mark, bool offerDownloads)
{
    ClsDataManagerRequest upload;
    if (MakeChangesUpload(mark, offerDownloads, upload)) queue.Append(std::move(upload));
}

void ClsDataManager::UploadKeptChanges()
{
    const ClsDateTime mark = ClsChange::GetLastSynchronization();
    for (auto* node = queue.head; node != nullptr; node = node->next)
    {
        ClsDataManagerRequest& waiting = node->value;
        if (waiting.sent || std::strcmp(waiting.request.method.CStr(), "PATCH") != 0 ||
            std::strncmp(waiting.request.url.path.CStr(), "/changes/", 9) != 0)
            continue;
        // Read again in its place, before any full pull: an upload of their
        // own after it would send its changes a second time.
        ClsDataManagerRequest upload;
        if (MakeChangesUpload(mark, waiting.offerDownloads, upload)) waiting = std::move(upload);
        return;
    }
    QueueChangesUpload(mark, false);
}

void ClsDataManager::RequestChanges(bool offerDownloads)
{
    // A registration that never reached the server (out of reach at the
    // start) goes with the next batch, not only at Log In or the next start:
    // until it is answered, the changes made meanwhile are not sent.
    if (registrationOwed && !ClsDatabase::Instance().HasClientId() && !RegistrationQueued())
        QueueClientRegistration(true);
    const int32_t today = ClsDateTime::NowUtc().Day().Raw();
    if (today != sessionCheckDay)
    {
        sessionCheckDay = today;
        QueueSessionCheck();
    }
    // The mark stays where it is until the changes answer has been applied;
    // that answer moves it to the server's time, so a failed answer loses
    // nothing made elsewhere meanwhile.
    const ClsDateTime mark = ClsChange::GetLastSynchronization();
    // The pending local changes go up before the full pulls, which would
    // otherwise overwrite an edit made offline with the server's older copy.
    QueueChangesUpload(mark, offerDownloads);
    if (mark.LessOrEqual(ClsChange::GetCutoff()))
    {
        Enqueue("songs", "GET", Text("/songs/?needed=true"), Cookie::Token);
        Enqueue("arrangements", "GET", Text("/arrangements/?needed=true"), Cookie::Token);
        Enqueue("arrangements", "GET", Text("/arrangements/?user=true"), Cookie::Token);
        Enqueue("playlists", "GET", Text("/playlists/"), Cookie::Token);
    }
    OpenConnection();
}
