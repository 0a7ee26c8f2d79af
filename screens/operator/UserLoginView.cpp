/*
 * Runs the login panel. ShowForm lays out the controls top to bottom with a running cursor,
 * OnButton dispatches the three buttons, and StartAttempt validates the fields, checks for a
 * client id and opens the panel's own connection. The socket callbacks carry the attempt on:
 * OnConnected sends the POST, OnResponseReceived stores the session or hands the body to Refused,
 * and OnClosed covers a connection that ends early. The attempting and registering flags are
 * shared by every step; the callbacks check them first, so once Cancel or the end of an attempt
 * clears them, later reports do nothing.
 */
#include "screens/operator/UserLoginView.h"

#include "accounts/Session.h"
#include "data/Database.h"
#include "data/Settings.h"
#include "foundation/Json.h"
#include "foundation/Log.h"
#include "foundation/TextLiteral.h"
#include "foundation/Variant.h"
#include "net/DataManager.h"
#include "net/HttpResponse.h"
#include "net/PercentEncoding.h"
#include "platform/TickClock.h"
#include "graphics/Draw.h"
#include "graphics/FontDraw.h"
#include "graphics/ShapeDraw.h"
#include "screens/operator/MemberViews.h"
#include "toolkit/MessageView.h"
#include "toolkit/Theme.h"

#include <cinttypes>

namespace
{

// A function-local static, so the shared pointer exists from the first call and ReleaseInstance
// can empty it at shutdown.
ClsPointer<ClsUserLoginView>& Shared()
{
    static ClsPointer<ClsUserLoginView> shared;
    return shared;
}

} // namespace

// Stops at the first zero byte. An empty string returns false at once; "a\nb" returns true at the
// 0x0A byte.
bool HasControlCharacters(const ClsString& text)
{
    for (const char* c = text.CStr(); *c != '\0'; ++c)
    {
        // The cast makes bytes above 0x7F, such as UTF-8 sequences, compare as 128 to 255 rather
        // than as negatives, so they are not flagged.
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

ClsUserLoginView::ClsUserLoginView() : prompt(Text("Log into your Lumivox account:"))
{
    connection.SetTarget(this, 0);
}

ClsUserLoginView::~ClsUserLoginView()
{
    // Nothing of an attempt may call back into a panel that is gone.
    connection.SetTarget(nullptr, 0);
    connection.Close();
}

ClsPointer<ClsUserLoginView> ClsUserLoginView::Instance()
{
    ClsPointer<ClsUserLoginView>& shared = Shared();
    // Made only when empty, so a call after ReleaseInstance builds a fresh panel with none of the
    // old state.
    if (shared.IsEmpty()) shared = ClsPointer<ClsUserLoginView>::FromObject(new ClsUserLoginView);
    return shared;
}

void ClsUserLoginView::ReleaseInstance()
{
    Shared().Release();
}

ClsString ClsUserLoginView::WebPage(const char* path) const
{
    ClsString address;
    // No slash is added, so path must begin with one, as "/register" and "/account" do.
    address.Format("https://%s%s", ClsDataManager::RestHost().CStr(), path);
    return address;
}

void ClsUserLoginView::Place(ClsView& view, int32_t left, int32_t top, int32_t w, int32_t h)
{
    // The IsChild check keeps repeated ShowForm calls from adding a member control twice; members
    // are added unowned because the panel owns them.
    if (!IsChild(*this, view)) AddChild(ClsPointer<ClsView>::FromUnowned(&view));
    view.SetPosition(left, top, 0, 0, 0);
    view.SetSize(w, h, 0, 0, 0);
}

void ClsUserLoginView::OpenRegisterPage() const
{
    ClsMessageView::OpenWebPage(WebPage("/register"));
}

void ClsUserLoginView::ShowForm()
{
    // No prompt font yet means fonts, placeholders, colours and the focus chain were never set;
    // later calls only reset texts and positions.
    const bool first = promptFont.Face() == nullptr;
    // With the constants: logo at 20, prompt row to 156, email at 156, password at 202, buttons at
    // 262, then 302; the link adds 40 and sits at 342, then 382; the bottom margin gives a height
    // of 322, or 402 with the link.
    cursor = firstTop;
    logo.showBackground = true;
    Place(logo, logoX, cursor, logoSize, logoSize);
    cursor += logoStep;
    if (first)
    {
        promptFont.Acquire(ThemeFontPath(Theme().regularFont), promptSize);
        promptText.SetFont(&promptFont);
        emailField.LoadDefaultFont();
        emailField.SetPlaceholder(Text("Email"));
        // Tab order runs email, password, Login, Cancel and, when shown, the link.
        emailField.SetNext(Unowned<ClsFocusView>(passwordField));
        passwordField.LoadDefaultFont();
        passwordField.SetPlaceholder(Text("Password"));
        passwordField.SetMasked(true);
        passwordField.SetNext(Unowned<ClsFocusView>(loginButton));
        loginButton.LoadFonts();
        loginButton.SetBackgroundColour(HsvColour(hue, 0.7f, 1.0f));
        loginButton.SetNext(Unowned<ClsFocusView>(cancelButton));
        cancelButton.LoadFonts();
        cancelButton.SetCaptionColour(HsvColour(hue, 0.5f, 0.8f));
        cancelButton.SetBackgroundColour(HsvColour(hue, 0, 0));
        cancelButton.SetText(Text("Cancel"));
        // Login gets no callback here; ArmLogin gives it one only while no attempt or registration
        // runs, so reopening the form mid-attempt keeps Login disarmed.
        cancelButton.SetCallback(Self(), OnButton);
    }
    promptText.SetText(prompt);
    cursor += promptStep;
    // Both fields are emptied on each showing, so an earlier password never reappears.
    emailField.SetText(ClsString());
    Place(emailField, fieldX, cursor, fieldWidth, fieldHeight);
    cursor += emailStep;
    passwordField.SetText(ClsString());
    Place(passwordField, fieldX, cursor, fieldWidth, fieldHeight);
    cursor += passwordStep + buttonGap;
    loginButton.SetText(Text("Login"));
    if (!attempting && !registering) ArmLogin();
    Place(loginButton, fieldX, cursor, buttonWidth, buttonHeight);
    Place(cancelButton, cancelX, cursor, buttonWidth, buttonHeight);
    cursor += buttonHeight;
    int32_t allowRegister = 0;
    // A setting that is missing or cannot be read counts as off and hides the link.
    if (ClsSettings::Instance().GetInt(Text("allowRegister"), allowRegister) && allowRegister != 0)
    {
        cancelButton.SetNext(Unowned<ClsFocusView>(linkButton));
        cursor += linkStep;
        linkButton.LoadFonts();
        linkButton.SetBackgroundColour(HsvColour(hue, 0, 0.5f));
        linkButton.SetText(Text("Create an Lumivox account."));
        linkButton.SetCallback(Self(), OnButton);
        Place(linkButton, fieldX, cursor, fieldWidth, buttonHeight);
        cursor += buttonHeight;
    }
    else if (IsChild(*this, linkButton))
    {
        // The setting was turned off since the last showing: the link goes and the focus chain
        // ends at Cancel.
        RemoveChild(Unowned<ClsView>(linkButton));
        cancelButton.SetNext(ClsPointer<ClsFocusView>());
    }
    cursor += bottomMargin;
    SetSize(panelWidth, cursor, 0, 0, 0);
    emailField.Focus();
    SetDirty(true);
}

void ClsUserLoginView::SetCompletion(const ClsPointer<ClsView>& target, ClsViewCallbackFunction loggedIn,
                                     ClsViewCallbackFunction cancelled)
{
    // Held weakly, so the panel does not keep its opener alive; an opener that is gone is simply
    // not called.
    completionTarget = target;
    onLoggedIn = loggedIn;
    onCancelled = cancelled;
}

bool ClsUserLoginView::Draw(ClsViewDraw* node)
{
    node->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), 0, ClsAnimatedValue(FinalWidth()), FinalHeight(),
                                  HsvColour(hue, 0.1f, 0.3f), ClsAnimatedValue(255)));
    // Drawn only once ShowForm has acquired the font, wrapped to the field width at (20, 120),
    // just below the logo.
    if (promptFont.Face() != nullptr)
        node->AddDraw(new ClsFontWrappedDraw(promptFont, prompt, promptX, promptY, Theme().accent,
                                             ClsAnimatedValue(255), fieldWidth, -1));
    return true;
}

void ClsUserLoginView::ArmLogin()
{
    loginButton.SetCallback(Self(), OnButton);
    loginButton.SetDirty(true);
}

bool ClsUserLoginView::Validate()
{
    // Checked in order with one message at a time: an email problem is reported before any
    // password problem.
    const struct
    {
        ClsEditView& field;
        const char* empty;
        const char* control;
    } checks[] = {
        {emailField, "Please enter email address.", "The email address cannot contain line breaks or control characters."},
        {passwordField, "Password cannot be blank.", "The password cannot contain line breaks or control characters."},
    };
    for (const auto& check : checks)
    {
        const ClsString text = check.field.GetText();
        // Emptiness wins over the control check; a password "a\tb" gets the control message.
        const char* failure = text.IsEmpty() ? check.empty : HasControlCharacters(text) ? check.control : nullptr;
        if (failure == nullptr) continue;
        // The text goes in as a "%s" argument, so a percent sign in it is not read as a format.
        ClsMessageView::Show("Error", "%s", failure);
        check.field.Focus();
        return false;
    }
    return true;
}

bool ClsUserLoginView::OnButton(ClsView* target, const ClsPointer<ClsView>& sender)
{
    auto& view = *static_cast<ClsUserLoginView*>(target);
    // The sender is recognised by the address of the member button.
    if (sender.Object() == &view.loginButton)
        view.StartAttempt();
    else if (sender.Object() == &view.cancelButton)
    {
        view.Cancel();
        ClsPointer<ClsView> opener = view.completionTarget.Lock();
        // Cancel runs first, so the opener's callback sees an idle panel; its result becomes the
        // button's result.
        if (!opener.IsEmpty() && view.onCancelled != nullptr) return view.onCancelled(opener.Object(), view.Self());
    }
    else if (sender.Object() == &view.linkButton)
        view.OpenRegisterPage();
    return true;
}

void ClsUserLoginView::StartAttempt()
{
    // A second press finds the button disarmed.
    loginButton.SetCallback(ClsPointer<ClsView>(), nullptr);
    if (!Validate())
    {
        ArmLogin();
        return;
    }
    // Without a client id no request is sent; registration is started instead.
    if (!ClsDatabase::Instance().HasClientId())
    {
        RefuseUnregistered();
        return;
    }
    // What is left of an earlier attempt's connection goes first.
    connection.Close();
    // Set before Open and Connect: the callbacks ignore reports while it is false, and a Connect
    // that fails at once may end the attempt and clear it.
    attempting = true;
    if (!connection.Open(true, true))
    {
        EndAttempt("Cannot open connection to Zuza Dadid");
        return;
    }
    // A connection that fails at once has already ended the attempt.
    if (!connection.Connect(ClsDataManager::RestHost(), true))
    {
        // Only when the attempt is still running, so the failure is not reported twice.
        if (attempting) EndAttempt("Cannot create connection to Zuza Dadid");
        return;
    }
    // Connect succeeded but the attempt has already ended, for example because OnConnected ran at
    // once and refused.
    if (!attempting) return;
    // Over the fields only: Cancel stays within reach.
    spinner.startTick = TickCountMs();
    // The spinner's height is Login's target y, 262 with these constants, so it covers the logo
    // and fields but leaves the button row free.
    Place(spinner, 0, 0, panelWidth, static_cast<int32_t>(loginButton.y.Target()));
    SetDirty(true);
}

void ClsUserLoginView::RefuseUnregistered()
{
    // Signed in as no installation of its own, this computer would make
    // records in a range that another installation may share. It is
    // registered first; the operator hears once, when that is settled.
    registering = true;
    Place(spinner, 0, 0, panelWidth, static_cast<int32_t>(loginButton.y.Target()));
    SetDirty(true);
    // Captured weakly: a panel released before registration finishes is not called.
    const ClsWeakPointer<ClsView> panel = Self();
    const bool started = ClsDataManager::Instance()->RegisterAgain(
        [panel]
        {
            const ClsPointer<ClsView> view = panel.Lock();
            if (!view.IsEmpty()) static_cast<ClsUserLoginView*>(view.Object())->RegistrationSettled();
        });
    // Once started, RegistrationSettled ends the wait; otherwise the wait ends here with its
    // cause.
    if (started) return;
    registering = false;
    EndAttempt(
        "Failed to log in: this computer is not registered with the Lumivox server yet.\n\nPlease check "
        "the connection to the internet, then log in again.");
}

void ClsUserLoginView::RegistrationSettled()
{
    // Cancelled meanwhile: the outcome is no longer the panel's to tell.
    if (!registering) return;
    registering = false;
    // A registration that failed has been told with its cause already.
    EndAttempt(
        ClsDatabase::Instance().HasClientId()
            ? "Failed to log in: this computer was not registered with the Lumivox server yet.\n\nIt is "
              "registered now; please log in again."
            : nullptr);
}

void ClsUserLoginView::EndAttempt(const char* failure)
{
    // Leaves registering alone; Cancel and RegistrationSettled clear it themselves before calling
    // this.
    attempting = false;
    if (IsChild(*this, spinner)) RemoveChild(Unowned<ClsView>(spinner));
    ArmLogin();
    SetDirty(true);
    if (failure != nullptr) ClsMessageView::Show("Error", "%s", failure);
}

void ClsUserLoginView::Cancel()
{
    // On an idle panel there is nothing to stop, so Cancel then only leads to the opener's
    // callback.
    if (!attempting && !registering) return;
    registering = false;
    // Closed at once, so no answer of this attempt can sign in later.
    connection.Close();
    EndAttempt(nullptr);
}

void ClsUserLoginView::OnConnected(int64_t, int32_t result)
{
    // Reports arriving after Cancel or after the attempt ended are ignored.
    if (!attempting) return;
    if (result != 0)
    {
        EndAttempt("Failed to connect to the Lumivox server. Please check the connection and try again.");
        return;
    }
    // A session already current is not replaced; the attempt is refused instead.
    if (GetCurrentSession().id != 0)
    {
        connection.Close();
        EndAttempt("Failed to log in: somebody is signed in already.");
        return;
    }
    SendLogin();
}

void ClsUserLoginView::SendLogin()
{
    ClsString client;
    // The installation's id is an unsigned 32-bit number.
    client.Format("%" PRIu32, static_cast<uint32_t>(ClsDatabase::Instance().ClientId()));
    // A fresh request each time, so no header of an earlier attempt remains.
    request = ClsHttpRequest();
    request.method = Text("POST");
    request.url.host = ClsDataManager::RestHost();
    request.url.path = Text("/sessions/");
    // The credentials travel as headers; Validate has already rejected control characters, which
    // would break a header line, and only the password is percent-encoded.
    request.SetHeader(Text("email"), ClsString(), emailField.GetText());
    request.SetHeader(Text("password"), ClsString(), PercentEncode(passwordField.GetText()));
    request.SetHeader(Text("client"), ClsString(), client);
    // On success the answer arrives through OnResponseReceived.
    if (connection.SendRequest(request, nullptr, 0)) return;
    connection.Close();
    EndAttempt("Failed to send the login to the Lumivox server.");
}

bool ClsUserLoginView::StoreSession(const ClsHttpResponse* response, const ClsString& text)
{
    if (response == nullptr || response->status < 200 || response->status > 299) return false;
    // Only the answer to the login request is taken as a session.
    if (!request.url.path.EqualsText("/sessions/")) return false;
    ClsJson json;
    ClsString error;
    if (!ClsJsonReader().Parse(text, json, error)) return false;
    const ClsJson* answer = &json;
    // The server may answer an object or an array whose first element is the session; an empty
    // array fails.
    if (json.GetType() == ClsJson::typeArray)
    {
        if (json.Count() == 0) return false;
        answer = &json.ElementOrNull(0);
    }
    if (answer->GetType() != ClsJson::typeObject) return false;
    ClsSession session;
    // Storing must succeed before the session becomes current; either failure returns false and
    // the body goes to Refused.
    if (!session.FromJson(*answer) || !session.Insert()) return false;
    SetCurrentSession(session);
    // Session ids are 64-bit: the start-up reads the setting back as text.
    ClsString id;
    // A session id of 5000000000 is stored as the text "5000000000".
    id.Format("%lld", static_cast<long long>(session.id));
    ClsVariant stored = ClsVariant::FromString(id);
    // A setting that cannot be stored is only logged; the login still counts.
    if (!ClsSettings::Instance().Set(Text("session"), stored))
        ClsLog::Printf("Error: Failed to store the session setting\n");
    return true;
}

void ClsUserLoginView::OnResponseReceived(int64_t, bool ok, const ClsHttpResponse* response, uint8_t* body,
                                          uint64_t bodyLength, bool*)
{
    if (!attempting) return;
    const ClsString text = body != nullptr ? ClsString::FromBytes(body, bodyLength) : ClsString();
    const bool loggedIn = ok && StoreSession(response, text);
    attempting = false;
    if (IsChild(*this, spinner)) RemoveChild(Unowned<ClsView>(spinner));
    // Cleared before disconnecting, so the OnClosed that the disconnect may bring does not report
    // a failure.
    connection.Disconnect(closeTimeoutMs);
    SetDirty(true);
    // A stored session signs in; no answer and no body means the server was silent; any other
    // answer, such as an error body, goes to Refused.
    if (loggedIn)
        LoggedIn();
    else if (!ok && text.IsEmpty())
        EndAttempt("Failed to log in: the Lumivox server did not answer. Please try again.");
    else
        Refused(text);
}

void ClsUserLoginView::OnClosed(int64_t, int32_t)
{
    // The connection ended while an attempt was still waiting for its connect or its answer.
    if (attempting) EndAttempt("Failed to log in: the connection to the Lumivox server closed. Please try again.");
}

void ClsUserLoginView::LoggedIn()
{
    ClsDataManager* manager = ClsDataManager::Instance();
    manager->RefreshUserData();
    // The user's own library comes with a changes batch from the start:
    // the signed-out start-up's batch has moved the mark past the cutoff.
    // Busy or offline, the batch goes out later, and brings it then.
    manager->ScheduleChangesSync(true, false);
    ArmLogin();
    ClsPointer<ClsView> opener = completionTarget.Lock();
    // The opener is expected to dismiss the panel.
    if (!opener.IsEmpty() && onLoggedIn != nullptr) onLoggedIn(opener.Object(), Self());
}

void ClsUserLoginView::Refused(const ClsString& text)
{
    ArmLogin();
    // A body that does not mention sessions is shown as the reason, with a link to the account
    // page; one that does opens the sessions panel.
    if (text.FindText("session", false) < 0)
    {
        ClsString shown = text;
        // Each line break is doubled: "a\nb" becomes "a\n\nb".
        shown.ReplaceAll("\n", "\n\n");
        ClsMessageView::Show("Lumivox Store.", "Login failed; '%s'.\n\nClick here for more information...",
                             shown.CStr());
        ClsMessageView::SetLink(WebPage("/account"));
        return;
    }
    // The fields still hold what was typed, as ShowForm has not run again.
    sessionsView.Start(emailField.GetText(), passwordField.GetText());
    sessionsView.SetOwner(Self(), OnSessionFreed, OnSessionsCancelled);
    ClsPointer<ClsView> host = ViewPointerState().dialogHost.Lock();
    // Without a dialog host nothing is presented and the panel stays idle with Login armed.
    if (!host.IsEmpty()) host->PresentModal(Unowned<ClsView>(sessionsView));
}

bool ClsUserLoginView::OnSessionFreed(ClsView* target, const ClsPointer<ClsView>& sender)
{
    auto& view = *static_cast<ClsUserLoginView*>(target);
    // The sender's parent is the host presenting it modally; a sender without a parent leads to no
    // retry.
    ClsPointer<ClsView> host = sender->Parent();
    if (host.IsEmpty()) return true;
    host->DismissModal();
    // The login runs again with the same fields, now that an installation has been signed out.
    view.StartAttempt();
    return true;
}

bool ClsUserLoginView::OnSessionsCancelled(ClsView*, const ClsPointer<ClsView>& sender)
{
    ClsPointer<ClsView> host = sender->Parent();
    if (!host.IsEmpty()) host->DismissModal();
    return true;
}
