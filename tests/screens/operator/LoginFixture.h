#pragma once
// The login screens' tests: a database, the REST test server with an
// account, the data manager, and the welcome panel in a harness window as
// the opener, whose root is the dialog host.

#include "net/DataManagerFixture.h"
#include "net/SyncLibrary.h"

#include "data/Recordset.h"
#include "platform/UiFolder.h"
#include "screens/operator/EmptyView.h"
#include "screens/operator/UserLoginView.h"
#include "toolkit/KeyboardManager.h"
#include "support/ViewHarness.h"
#include "toolkit/MessageView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace login_test
{
using namespace sync_test;

constexpr const char* email = "singer@example.org";
// Typed as it stands; it travels percent-encoded.
constexpr const char* password = "a b%&";
constexpr const char* encodedPassword = "a%20b%25%26";
// The first session the server gives out: above 2^32.
constexpr int64_t firstSessionId = (int64_t{7} << 32) + 1;

// The login request's headers as the server logged them.
struct LoginHeaders
{
    std::string email;
    std::string password;
    std::string client;
};

class LoginTest : public DataManagerTest
{
protected:
    void SetUp() override
    {
        DataManagerTest::SetUp();
        SetUiFontFolder(FindUiFolder(ExecutablePath()));
        harness = std::make_unique<ViewHarness>(hostWidth, hostHeight);
        ViewPointerState().dialogHost = harness->root;
        panel = std::make_unique<ClsEmptyView>();
        ASSERT_TRUE(harness->root->AddChild(ClsPointer<ClsView>::FromUnowned(panel.get())));
        panel->SetSize(hostWidth, hostHeight, 0, 0, 0);
        ASSERT_TRUE(panel->SetUp());
        panel->Layout(hostWidth, hostHeight);
    }

    void TearDown() override
    {
        ClsUserLoginView::ReleaseInstance();
        ClsMessageView::ReleaseShared();
        panel.reset();
        harness.reset();
        DataManagerTest::TearDown();
    }

    // The account (with the sign-in limit when not negative) beside the
    // user's library: arrangements and a playlist of the user's own.
    void StartAccountServer(std::vector<std::string> options = {}, int limit = -1,
                            const std::string& sessions = "[]", const std::string& clients = "[]")
    {
        ClsSyncLibrary library;
        library.idUser = userId;
        std::string fixtures = library.FixturesJson();
        ASSERT_FALSE(fixtures.empty());
        std::string account = R"({"email":")" + std::string(email) + R"(","password":")" + password +
                              R"(","user":{"id":)" + std::to_string(userId) + R"(,"email":")" + email +
                              R"(","name":"Singer"},"sessions":)" + sessions + R"(,"clients":)" + clients;
        if (limit >= 0) account += R"(,"limit":)" + std::to_string(limit);
        fixtures.insert(fixtures.rfind('}'), R"(,"accounts":[)" + account + "}]");
        const std::string path = (folder / "fixtures.json").string();
        ASSERT_TRUE(WriteTextFile(path, fixtures));
        options.insert(options.begin(), {"--fixtures", path});
        StartServer(options);
    }

    // Where the view's centre is on the harness window.
    static std::pair<int32_t, int32_t> Centre(const ClsView& view)
    {
        int32_t left = static_cast<int32_t>(view.width.Target()) / 2;
        int32_t top = static_cast<int32_t>(view.height.Target()) / 2;
        for (const ClsView* node = &view; node != nullptr; node = node->Parent().Object())
        {
            left += static_cast<int32_t>(node->x.Target());
            top += static_cast<int32_t>(node->y.Target());
        }
        return {left, top};
    }

    void Press(const ClsView& view)
    {
        const auto [left, top] = Centre(view);
        harness->Click(left, top);
    }

    ClsUserLoginView& OpenLogin()
    {
        Press(panel->LogInButton());
        login = ClsUserLoginView::Instance();
        return *login;
    }

    // Typed into the form as the operator does: the e-mail field has the
    // focus, Tab moves on to the password.
    void TypeCredentials(const char* typedEmail = email, const char* typedPassword = password)
    {
        harness->Type(typedEmail);
        harness->Key(ClsKeyboardManager::keyTab);
        harness->Type(typedPassword);
    }

    // Runs the socket poll and both loops until the attempt has ended.
    bool WaitAttemptEnd()
    {
        return PumpSocketsUntil(
            [&]
            {
                harness->RunUntilIdle();
                loop.DispatchOne();
                return !login->IsAttempting();
            });
    }

    // Until the data manager's batches after a login are answered.
    bool WaitSyncEnd()
    {
        return PumpSocketsUntil(
            [&]
            {
                harness->RunUntilIdle();
                loop.DispatchOne();
                return manager->Queue().count == 0;
            });
    }

    bool WaitLogged(const std::string& line, size_t count = 1)
    {
        return PumpSocketsUntil(
            [&]
            {
                harness->RunUntilIdle();
                return Logged(line) >= count;
            });
    }

    size_t Logged(const std::string& line) const
    {
        size_t count = 0;
        for (const LoggedRequest& request : Log())
            count += request.Line() == line ? 1 : 0;
        return count;
    }

    // The headers of the logged requests that carried credentials, in order.
    std::vector<LoginHeaders> LoggedCredentials(const std::string& line) const
    {
        std::vector<LoginHeaders> found;
        for (const LoggedRequest& request : Log())
        {
            if (request.Line() != line) continue;
            // The body field holds the body and the three headers after it.
            std::vector<std::string> fields;
            size_t start = 0;
            for (size_t tab; (tab = request.body.find('\t', start)) != std::string::npos; start = tab + 1)
                fields.push_back(request.body.substr(start, tab - start));
            fields.push_back(request.body.substr(start));
            if (fields.size() == 4) found.push_back({fields[1], fields[2], fields[3]});
        }
        return found;
    }

    static int64_t Count(const char* sql)
    {
        ClsRecordset rows;
        int64_t value = -1;
        if (!rows.Prepare(S(sql)) || !rows.Next(true) || !rows.GetInt64(0, value)) return -1;
        return value;
    }

    static std::string ShownMessage()
    {
        ClsPointer<ClsMessageView> shown = ClsMessageView::Instance();
        return std::string(shown->Title().Text().CStr()) + ": " + shown->Message().Text().CStr();
    }

    static std::string Setting(const char* key)
    {
        ClsString value;
        return ClsSettings::Instance().GetString(S(key), value) ? value.CStr() : "(absent)";
    }

    static constexpr int32_t hostWidth = 1000;
    static constexpr int32_t hostHeight = 700;
    std::unique_ptr<ViewHarness> harness;
    std::unique_ptr<ClsEmptyView> panel;
    ClsPointer<ClsUserLoginView> login;
};

} // namespace login_test
