/*
 * A test runs in this order. SetUp trusts the test certificates, switches to a manual clock, makes
 * a fresh temporary folder holding a copy of an upgraded database, and installs a host whose
 * callbacks write into the fixture's fields. The test then starts the server with any fault flags,
 * stores a client or session if needed, and drives the manager. WaitBatchEnd pumps sockets and the
 * message loop until the batch ends, and Log reads back what the server received. TearDown
 * destroys the manager first and removes the folder last.
 */
#pragma once
// The data manager's tests: a database per test, the REST test server with
// its request log, and a host that records what the operator is shown.

#include "LocalServer.h"
#include "SocketPump.h"
#include "TestCertificates.h"
#include "TestHooks.h"

#include "accounts/Client.h"
#include "accounts/Session.h"
#include "data/Change.h"
#include "data/Database.h"
#include "data/Settings.h"
#include "library/ChangeLogSources.h"
#include "library/DatabaseUpgrade.h"
#include "net/DataManager.h"
#include "platform/Folders.h"
#include "platform/TickClock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <cstdlib>
#include <memory>

namespace sync_test
{

// Turns a std::string into the library's string type, which every database and settings call here
// takes.
inline ClsString S(const std::string& text)
{
    return ClsString::FromText(text.c_str());
}

// Counts the manager's notifications. WaitBatchEnd watches changed to tell when a batch has
// finished.
class ClsBatchRecorder : public ClsDataManagerTarget
{
public:
    void OnSyncStarted() override { ++started; }
    void OnDataChanged() override { ++changed; }
    int started = 0;
    int changed = 0;
};

// One logged request: method, path with query, the SESSIONID cookie ("-"
// without one) and the body.
struct LoggedRequest
{
    std::string method;
    std::string path;
    std::string cookie;
    std::string body;
    // Method and path joined by a space: the form that LogLines and the tests' expected lists use.
    std::string Line() const { return method + " " + path; }
};

// A signed-in user's session, stored, with an id beyond 32 bits.
constexpr int64_t sessionId = (int64_t{5} << 32) + 7;
// Both ids need more than 32 bits: sessionId is 5·2^32+7 = 21474836487 and userId is 3·2^32+1 =
// 12884901889. A truncation to 32 bits would therefore show up.
constexpr int64_t userId = (int64_t{3} << 32) + 1;
// A client id as the server gives it: 32 bits.
constexpr int64_t clientId = 9;

class DataManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ClsTestCertificates::Get().ok);
        ClsTestCertificates::Get().TrustTestCa();
        // The clock starts at 1000000 and only moves when a test calls AdvanceTickClock, so delays
        // can be hit to the millisecond.
        UseManualTickClock(1000000);
        // A random folder name keeps parallel runs from sharing a database or request log.
        const std::string unique = std::to_string(std::random_device{}());
        folder = std::filesystem::temp_directory_path() / ("lumivox-sync-" + unique);
        std::filesystem::create_directories(folder);
        // The helper's ASSERTs only return from the helper. This stops SetUp as well when one of
        // them failed.
        ASSERT_NO_FATAL_FAILURE(OpenUpgradedDatabase());
        SetDataFolder(folder.string() + "/");
        ConnectChangeLogSources();
        ClsDataManagerHost host;
        // The callbacks read the fixture's fields when they are called, so a test can flip online
        // or playerBusy between calls to the manager.
        host.hasInternetConnection = [this] { return online; };
        host.playerBusy = [this] { return playerBusy; };
        host.showMessage = [this](const ClsString& title, const ClsString& text)
        { messages.push_back(std::string(title.CStr()) + ": " + text.CStr()); };
        host.setMessageLink = [this](const ClsString& address) { link = address.CStr(); };
        // Questions also go into messages, with "? " as the separator where shown messages use ":
        // ".
        host.askQuestion = [this](ClsSyncQuestion question, const ClsString& title, const ClsString& message)
        {
            questions.push_back(question);
            messages.push_back(std::string(title.CStr()) + "? " + message.CStr());
        };
        // The manager posts work to this loop, and only WaitBatchEnd dispatches it.
        host.coreLoop = &loop;
        ClsDataManager::SetHost(host);
        recorder = std::make_unique<ClsBatchRecorder>();
        manager = ClsDataManager::Instance();
    }

    void TearDown() override
    {
        // The manager goes first, before the host, session, client id, settings and database it
        // uses are reset. The server and the folder go last.
        ClsDataManager::DestroyInstance();
        recorder.reset();
        ClsDataManager::SetHost(ClsDataManagerHost());
        SetCurrentSession(ClsSession());
        ClsDatabase::Instance().SetClientId(0);
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
        server.Stop();
        std::filesystem::remove_all(folder);
        UseSystemTickClock();
    }

    // Upgrading takes long: each test opens a copy of a database upgraded
    // once per process.
    void OpenUpgradedDatabase()
    {
        // Static, so the upgrade runs once per process; an empty string means it has not run yet.
        static std::string upgraded;
        if (upgraded.empty())
        {
            // The file sits beside the first test's folder and not inside it, so that test's
            // remove_all leaves it. The atexit handler removes it.
            const std::string path = folder.string() + "-upgraded.db";
            ClsString error;
            ASSERT_TRUE(ClsDatabase::Instance().Open(S(path), 1000));
            ASSERT_TRUE(UpgradeDatabase(error)) << error.CStr();
            // The settings loaded during the upgrade are dropped before closing. After the copy is
            // opened, IsLoaded confirms they load again from it.
            ClsSettings::Destroy();
            ASSERT_TRUE(ClsDatabase::Instance().Close());
            upgraded = path;
            std::atexit([] { std::filesystem::remove(upgraded); });
        }
        // copy_file fails if the target exists; the folder is new for each test.
        std::filesystem::copy_file(upgraded, folder / "client.db");
        ASSERT_TRUE(ClsDatabase::Instance().Open(S((folder / "client.db").string()), 1000));
        ASSERT_TRUE(ClsSettings::Instance().IsLoaded());
    }

    // Fault flags are added after the fixed arguments, such as {"--close-on", "PATCH"}.
    void StartServer(std::vector<std::string> faults = {})
    {
        const ClsTestCertificates& certificates = ClsTestCertificates::Get();
        std::vector<std::string> arguments = {"--port", std::to_string(TestHttpsPort()), "--cert",
                                              certificates.Pem("server"), "--key", certificates.Key("server"),
                                              "--log", (folder / "requests.log").string()};
        arguments.insert(arguments.end(), faults.begin(), faults.end());
        ASSERT_TRUE(server.Start("rest_server.py", arguments));
    }

    void SetSetting(const char* key, const std::string& value)
    {
        ClsVariant variant = ClsVariant::FromString(S(value));
        ASSERT_TRUE(ClsSettings::Instance().Set(S(key), variant));
    }

    void StoreClient(int32_t build)
    {
        int32_t version = 0;
        // The stored client's databaseVersion is taken from the settings' version, so it matches
        // the upgraded database.
        ASSERT_TRUE(ClsSettings::Instance().GetInt(S("version"), version));
        ClsClient client;
        client.id = clientId;
        client.name = S("Linux PC");
        client.buildVersion = build;
        client.databaseVersion = version;
        ASSERT_TRUE(client.Insert());
    }

    // A stored, signed-in session, current, that start-up finds through the
    // setting.
    void StoreSession()
    {
        ClsSession session;
        session.id = sessionId;
        session.value = S("token-1");
        session.idUser = userId;
        session.idClient = clientId;
        session.user = ClsPointer<ClsUser>::FromObject(new ClsUser);
        session.user->id = userId;
        session.user->email = S("singer@example.org");
        ASSERT_TRUE(session.Insert());
        // The setting holds the session id as text; start-up looks the session up through it.
        SetSetting("session", std::to_string(sessionId));
    }

    // Runs the socket poll and the test's core loop until the batch has
    // ended: the queue is empty and the listeners heard of it.
    bool WaitBatchEnd(int changedBefore)
    {
        // An empty queue alone would end the wait before the batch begins. Requiring a new
        // OnDataChanged as well lets a test wait for a second batch by passing the count seen
        // after the first.
        return PumpSocketsUntil(
            [&]
            {
                loop.DispatchOne();
                return manager->Queue().count == 0 && recorder->changed > changedBefore;
            });
    }

    std::vector<LoggedRequest> Log() const
    {
        // Each line holds four tab-separated fields. The last one takes the rest of the line, so a
        // body may contain tabs.
        std::vector<LoggedRequest> requests;
        std::ifstream file(folder / "requests.log");
        std::string line;
        while (std::getline(file, line))
        {
            LoggedRequest request;
            std::vector<std::string*> fields = {&request.method, &request.path, &request.cookie, &request.body};
            size_t start = 0;
            for (size_t field = 0; field < fields.size(); ++field)
            {
                const size_t end = field + 1 < fields.size() ? line.find('\t', start) : line.size();
                *fields[field] = line.substr(start, end - start);
                start = end + 1;
            }
            requests.push_back(request);
        }
        return requests;
    }

    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        for (const LoggedRequest& request : Log())
            lines.push_back(request.Line());
        return lines;
    }

    // These fields are read or filled by the host callbacks installed in SetUp.
    bool online = true;
    bool playerBusy = false;
    std::vector<std::string> messages;
    std::vector<ClsSyncQuestion> questions;
    std::string link;
    std::filesystem::path folder;
    ClsMessageLoop loop;
    ClsLocalServer server;
    std::unique_ptr<ClsBatchRecorder> recorder;
    ClsDataManager* manager = nullptr;
};

} // namespace sync_test
