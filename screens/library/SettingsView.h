#pragma once

#include "net/DataManager.h"
#include "net/FileUpload.h"
#include "net/SocketHttp.h"
#include "screens/library/DiagnosticsCopy.h"
#include "screens/library/SettingsPageView.h"
#include "toolkit/SpinnerView.h"

#include <cstdint>
#include <string>

// The first page of the library's "Settings" tab: the account (sign in or
// out), a full refresh of the library, the way to the display and audio
// pages, help and web pages, the diagnostics upload, the version and the
// credits. Signing out runs on a connection of the page's own; the busy
// indicator covers the page (title bar included) from a confirmed sign-out
// until its answer or failure, from a refresh that went out until the data
// manager's next data-changed notice, and while diagnostics are sent (never
// while the player plays or idles). Core thread only.
class ClsSettingsView : public ClsSettingsPageView, public ClsDataManagerTarget, public ClsSocketHttpTarget
{
public:
    static constexpr int32_t nameTag = 0;
    static constexpr int32_t emailTag = 1;
    static constexpr int32_t accountTag = 2;
    static constexpr int32_t refreshTag = 3;
    static constexpr int32_t playReportTag = 4;
    static constexpr int32_t displayTag = 5;
    static constexpr int32_t audioTag = 6;
    static constexpr int32_t shortcutsTag = 7;
    static constexpr int32_t supportTag = 8;
    static constexpr int32_t reportProblemTag = 9;
    static constexpr int32_t feedbackTag = 10;
    static constexpr int32_t diagnosticsTag = 11;
    static constexpr int32_t versionTag = 12;
    static constexpr int32_t acknowledgementsTag = 13;

    ClsSettingsView();
    ~ClsSettingsView() override;

    // Title, rows, Init.
    void SetUp();
    void BuildRows() override;
    bool Layout(int32_t newWidth, int32_t newHeight) override;
    bool OnRowSelected(int64_t section, int64_t row, int64_t column) override;

    void OnDataChanged() override;
    void OnConnected(int64_t tag, int32_t result) override;
    void OnResponseReceived(int64_t tag, bool ok, const ClsHttpResponse* response, uint8_t* body,
                            uint64_t bodyLength, bool* keep) override;
    void OnClosed(int64_t tag, int32_t reason) override;

    // The answers of the questions and of the login panel.
    static bool OnLogoutConfirmed(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool OnSendDiagnosticsConfirmed(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool OnRefreshAllConfirmed(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool OnDialogClosed(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool OnLoginDone(ClsView* target, const ClsPointer<ClsView>& sender);

    bool IsBusy() const;
    const ClsSpinnerView& Spinner() const { return spinner; }

private:
    void Ask(const char* title, const char* message, ClsViewCallbackFunction yes);
    void OpenLogin();
    void StartSignOut();
    // Ends a sign-out that failed: the busy indicator goes, the operator is
    // told, and the session stays.
    void FailSignOut(const char* message);
    void RefreshAll();
    // The log and a copy of the database go up one after the other, from
    // copies in a folder of their own that a worker thread makes and packs,
    // while the log keeps writing.
    void SendDiagnostics();
    void DiagnosticsSent(bool ok, const ClsString& error);
    void OpenWebPage(const char* path) const;
    void ShowBusy();
    void HideBusy();

    ClsSocketHttp signOutConnection;
    ClsSpinnerView spinner;
    static constexpr const char* databaseName = "client.db";

    ClsDiagnosticsCopy diagnosticsCopy;
    ClsFileUpload logUpload;
    ClsFileUpload databaseUpload;
    std::string diagnosticsFolder;
    bool signingOut = false;
};
