#pragma once

#include "accounts/Client.h"
#include "accounts/Session.h"
#include "foundation/Array.h"
#include "foundation/Map.h"
#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "net/SocketHttpExchange.h"
#include "graphics/Font.h"
#include "toolkit/ButtonView.h"
#include "toolkit/SpinnerView.h"
#include "toolkit/TableView.h"
#include "toolkit/View.h"
#include "toolkit/ViewCallback.h"

#include <cstdint>

// The table of the sessions panel: a chosen row goes to the panel.
class ClsUserSessionsTableView : public ClsTableView
{
public:
    bool OnRowSelected(int64_t section, int64_t row, int64_t column) override;
};

// The account's sessions, one row per signed-in installation, shown when a
// login was refused because the account has used up its sign-ins: the
// operator chooses one, Continue signs it out on the server (authenticated
// with the e-mail address and password typed into the login form, since no
// session exists yet) and the owner logs in again. Core thread only; the
// exchange answers through the socket poll on the same thread.
//
// States: loading (spinner, list requests pending) -> list (Continue inert)
// -> row chosen (Continue armed) -> signing out (spinner, Continue inert)
// -> the owner's callback, or the list again after a failure. Start begins
// afresh: no row chosen, Continue inert. Cancel stays above the spinner, so
// the panel can always be left.
class ClsUserSessionsView : public ClsView, public ClsSocketHttpExchangeTarget
{
public:
    static constexpr int32_t panelWidth = 350;
    static constexpr int32_t panelHeight = 500;
    static constexpr int32_t messageSize = 16;
    static constexpr int32_t messageX = 20;
    static constexpr int32_t messageY = 20;
    static constexpr int32_t messageWidth = 310;
    static constexpr int32_t tableX = 20;
    static constexpr int32_t tableY = 150;
    static constexpr int32_t tableWidth = 310;
    static constexpr int32_t tableHeight = 280;
    static constexpr int32_t continueX = 65;
    static constexpr int32_t cancelX = 185;
    static constexpr int32_t buttonY = 450;
    static constexpr int32_t buttonWidth = 100;
    static constexpr int32_t buttonHeight = 30;
    static constexpr float hue = 210;
    static constexpr float chosenValue = 0.4f;
    static constexpr float otherValue = 0.2f;
    static constexpr int32_t recolourMs = 200;
    // A session's timeout lies this many days after its sign-in.
    static constexpr int32_t sessionDays = 31;
    static constexpr const char* message =
        "You have reached the maximum number of logins on this Lumivox account.\n\n"
        "Please choose one of the follwing sessions to sign out, so that you can log in here:";

    ClsUserSessionsView();
    ~ClsUserSessionsView() override;

    // Fills the panel and asks for the account's sessions and installations.
    bool Start(const ClsString& newEmail, const ClsString& newPassword);
    // The owner, and what to call on it after a sign-out and on Cancel.
    void SetOwner(const ClsPointer<ClsView>& newOwner, ClsViewCallbackFunction freed,
                  ClsViewCallbackFunction cancelled);

    bool Draw(ClsViewDraw* node) override;
    static bool OnButton(ClsView* target, const ClsPointer<ClsView>& sender);
    void SelectRow(int64_t section, int64_t row);
    void RebuildRows();
    void OnHttpResponse(uint64_t id, bool ok, const ClsHttpResponse* response, uint8_t* body, uint64_t bodyLength,
                        bool* keep) override;

    ClsUserSessionsTableView& Table() { return table; }
    ClsButtonView& ContinueButton() { return continueButton; }
    ClsButtonView& CancelButton() { return cancelButton; }
    ClsSpinnerView& Spinner() { return spinner; }
    int64_t SelectedSession() const { return selectedSession; }
    uint64_t PendingCount() const { return pending.Count(); }

private:
    // Queues a request with the credentials; remembered under name when the
    // exchange takes it.
    void Submit(const char* method, const ClsString& path, const char* name);
    void ShowSpinner();
    void HideSpinner();
    void ApplyAnswer(const ClsString& name, bool ok, const ClsHttpResponse* response, const ClsString& text);
    ClsString SignedInText(const ClsSession& session) const;

    ClsString email;
    ClsString password;
    ClsFont messageFont;
    ClsFontText messageText;
    ClsUserSessionsTableView table;
    ClsButtonView continueButton;
    ClsButtonView cancelButton;
    ClsWeakPointer<ClsView> owner;
    ClsViewCallbackFunction onSessionFreed = nullptr;
    ClsViewCallbackFunction onCancelled = nullptr;
    ClsSocketHttpExchange exchange;
    ClsMap<int64_t, ClsString> pending;
    ClsSpinnerView spinner;
    ClsSessionSet sessions;
    ClsClientSet clients;
    ClsArray<int64_t> rowSessions;
    int64_t selectedSession = 0;
    // The request being submitted: an answer given inside the exchange's
    // Submit finds its name here, before the id is in the pending map.
    uint64_t submittingId = 0;
    const char* submittingName = nullptr;
    bool answeredInSubmit = false;
};
