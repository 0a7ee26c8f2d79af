#pragma once

#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "net/HttpRequest.h"
#include "net/SocketHttp.h"
#include "screens/operator/UserSessionsView.h"
#include "graphics/Font.h"
#include "toolkit/ButtonView.h"
#include "toolkit/EditView.h"
#include "toolkit/LogoView.h"
#include "toolkit/SpinnerView.h"
#include "toolkit/View.h"
#include "toolkit/ViewCallback.h"

#include <cstdint>

// The login panel: the e-mail address and password go to the server (POST
// "/sessions/" on a connection of the panel's own), the session it answers
// is stored and made current, and the account's data are requested. When
// the account has used up its sign-ins, the sessions panel lets the
// operator sign another installation out and try again. One for the
// process, shown modally by its opener, which learns of the outcome through
// two callbacks. Core thread only; the connection reports through the
// socket poll on the same thread.
//
// States: idle (Login armed) -> attempting (Login disarmed, spinner over the
// fields, Cancel live) -> idle again on the answer, on a failure, or on
// Cancel, which closes the connection so that nothing of the attempt
// reaches the panel afterwards. Without a client id, Login goes to
// registering instead (as attempting, but waiting on the data manager's
// registration) -> idle once it is settled or on Cancel.
class ClsUserLoginView : public ClsView, public ClsSocketHttpTarget
{
public:
    static constexpr int32_t panelWidth = 350;
    static constexpr int32_t firstTop = 20;
    static constexpr int32_t logoX = 135;
    static constexpr int32_t logoSize = 80;
    static constexpr int32_t logoStep = 100;
    static constexpr int32_t promptSize = 16;
    static constexpr int32_t promptX = 20;
    static constexpr int32_t promptY = 120;
    static constexpr int32_t promptStep = 36;
    static constexpr int32_t fieldX = 20;
    static constexpr int32_t fieldWidth = 310;
    static constexpr int32_t fieldHeight = 40;
    static constexpr int32_t emailStep = 46;
    static constexpr int32_t passwordStep = 40;
    static constexpr int32_t buttonGap = 20;
    static constexpr int32_t buttonWidth = 152;
    static constexpr int32_t cancelX = 178;
    static constexpr int32_t buttonHeight = 40;
    static constexpr int32_t linkStep = 40;
    static constexpr int32_t bottomMargin = 20;
    static constexpr float hue = 210;
    // How long closing the connection after an answer may take.
    static constexpr uint32_t closeTimeoutMs = 60000;

    ClsUserLoginView();
    ~ClsUserLoginView() override;

    // Made on first use; ReleaseInstance (at shutdown) lets it go.
    static ClsPointer<ClsUserLoginView> Instance();
    static void ReleaseInstance();

    // Lays the form out afresh with empty fields, the e-mail field focused.
    void ShowForm();
    // Opens the web page where accounts are made; a browser that cannot be
    // started is told over whatever is presented.
    void OpenRegisterPage() const;
    // The opener and what to call on it after a login and on Cancel; each
    // is given the panel as sender and is expected to dismiss it.
    void SetCompletion(const ClsPointer<ClsView>& target, ClsViewCallbackFunction loggedIn,
                       ClsViewCallbackFunction cancelled);

    bool Draw(ClsViewDraw* node) override;

    // The one callback of the three buttons.
    static bool OnButton(ClsView* target, const ClsPointer<ClsView>& sender);
    // The sessions panel's: a session was signed out (the login runs again),
    // or the panel was cancelled.
    static bool OnSessionFreed(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool OnSessionsCancelled(ClsView* target, const ClsPointer<ClsView>& sender);

    void OnConnected(int64_t tag, int32_t result) override;
    void OnResponseReceived(int64_t tag, bool ok, const ClsHttpResponse* response, uint8_t* body,
                            uint64_t bodyLength, bool* keep) override;
    void OnClosed(int64_t tag, int32_t reason) override;

    bool IsAttempting() const { return attempting; }
    ClsEditView& EmailField() { return emailField; }
    ClsEditView& PasswordField() { return passwordField; }
    ClsButtonView& LoginButton() { return loginButton; }
    ClsButtonView& CancelButton() { return cancelButton; }
    ClsButtonView& LinkButton() { return linkButton; }
    ClsSpinnerView& Spinner() { return spinner; }
    ClsUserSessionsView& SessionsView() { return sessionsView; }
    const ClsLogoView& Logo() const { return logo; }

private:
    // Shows a message and gives the field the focus; false then.
    bool Validate();
    void ArmLogin();
    void StartAttempt();
    // Ends a running attempt; a message, when given, says why it failed.
    // Login pressed while this installation has no client id: it is
    // registered again, the spinner up meanwhile, or told why it cannot be.
    void RefuseUnregistered();
    // That registration has its outcome: a success is told, a failure was
    // told by the data manager.
    void RegistrationSettled();
    void EndAttempt(const char* failure);
    void SendLogin();
    // The answer held a session that is now stored and current.
    [[nodiscard]] bool StoreSession(const ClsHttpResponse* response, const ClsString& text);
    void LoggedIn();
    void Refused(const ClsString& text);
    void Cancel();
    // Adds the control once and places it.
    void Place(ClsView& view, int32_t left, int32_t top, int32_t w, int32_t h);
    ClsString WebPage(const char* path) const;

    int32_t cursor = 0;
    ClsString prompt;
    ClsLogoView logo;
    ClsFont promptFont;
    ClsFontText promptText;
    ClsEditView emailField;
    ClsEditView passwordField;
    ClsButtonView loginButton;
    ClsButtonView cancelButton;
    ClsButtonView linkButton;
    ClsWeakPointer<ClsView> completionTarget;
    ClsViewCallbackFunction onLoggedIn = nullptr;
    ClsViewCallbackFunction onCancelled = nullptr;
    ClsSocketHttp connection;
    ClsHttpRequest request;
    ClsSpinnerView spinner;
    ClsUserSessionsView sessionsView;
    bool attempting = false;
    // Login waits for this installation's registration (RefuseUnregistered).
    bool registering = false;
};

// Whether text holds a byte that would break a header line or end it early:
// a control character (below 0x20, or DEL).
bool HasControlCharacters(const ClsString& text);
