/*
 * Drives a panel that lists an account's sessions and signs one out on the server. Start lays out
 * a message, a table and two buttons, then sends two GET requests whose ids wait in the pending
 * map. OnHttpResponse routes each answer to ApplyAnswer, and once pending is empty RebuildRows
 * joins sessions to clients and hides the spinner. A row chosen through SelectRow arms Continue,
 * which sends a DELETE whose success calls the owner's freed callback, while Cancel drops every
 * request and calls the cancelled callback. Submit and OnHttpResponse share submittingId and
 * submittingName so that an answer given during the exchange's Submit is still handled.
 */
#include "screens/operator/UserSessionsView.h"

#include "foundation/DateTime.h"
#include "foundation/TextLiteral.h"
#include "net/DataManager.h"
#include "net/HttpResponse.h"
#include "net/PercentEncoding.h"
#include "platform/TickClock.h"
#include "graphics/Draw.h"
#include "graphics/FontDraw.h"
#include "graphics/ShapeDraw.h"
#include "screens/operator/MemberViews.h"
#include "toolkit/MessageView.h"
#include "toolkit/TableTextRowView.h"
#include "toolkit/Theme.h"

namespace
{

bool Succeeded(bool ok, const ClsHttpResponse* response)
{
    // Success needs the transport flag, a response and a 2xx status: 204 passes, 304 or 404 fail,
    // and ok false fails whatever the status.
    return ok && response != nullptr && response->status >= 200 && response->status <= 299;
}

} // namespace

bool ClsUserSessionsTableView::OnRowSelected(int64_t section, int64_t row, int64_t)
{
    ClsPointer<ClsView> parent = Parent();
    // Forwards only when the table sits inside this panel; the column is ignored and the selection
    // is always reported as handled.
    auto* panel = dynamic_cast<ClsUserSessionsView*>(parent.Object());
    if (panel != nullptr) panel->SelectRow(section, row);
    return true;
}

ClsUserSessionsView::ClsUserSessionsView() = default;

ClsUserSessionsView::~ClsUserSessionsView()
{
    // Drops every request this panel still has open on the exchange before its members go away.
    exchange.CancelAll(this);
}

void ClsUserSessionsView::SetOwner(const ClsPointer<ClsView>& newOwner, ClsViewCallbackFunction freed,
                                   ClsViewCallbackFunction cancelled)
{
    owner = newOwner;
    onSessionFreed = freed;
    onCancelled = cancelled;
}

bool ClsUserSessionsView::Start(const ClsString& newEmail, const ClsString& newPassword)
{
    email = newEmail;
    password = newPassword;
    SetSize(panelWidth, panelHeight, 0, 0, 0);
    // One-time set-up, keyed on the font not yet being loaded: later Starts skip it but still redo
    // the layout and requests below.
    if (messageFont.Face() == nullptr)
    {
        messageFont.Acquire(ThemeFontPath(Theme().regularFont), messageSize);
        messageText.SetFont(&messageFont);
        messageText.SetText(Text(message));
        table.Init();
        table.HideTitleBar();
        continueButton.LoadFonts();
        continueButton.SetText(Text("Continue"));
        continueButton.SetBackgroundColour(HsvColour(hue, 0.7f, 1.0f));
        continueButton.SetNext(ClsPointer<ClsFocusView>::FromUnowned(&cancelButton));
        cancelButton.LoadFonts();
        cancelButton.SetCaptionColour(HsvColour(hue, 0.5f, 0.8f));
        cancelButton.SetBackgroundColour(HsvColour(hue, 0, 0));
        cancelButton.SetText(Text("Cancel"));
    }
    // Each child is added only once, so Start can run again on the same panel.
    if (!IsChild(*this, table)) AddChild(Unowned(table));
    table.SetPosition(tableX, tableY, 0, 0, 0);
    table.SetSize(tableWidth, tableHeight, 0, 0, 0);
    // A new refusal starts afresh: nothing chosen from an earlier list.
    selectedSession = 0;
    // Disarmed with an empty target and no callback; only SelectRow arms it again.
    continueButton.SetCallback(ClsPointer<ClsView>(), nullptr);
    if (!IsChild(*this, continueButton)) AddChild(Unowned(continueButton));
    continueButton.SetPosition(continueX, buttonY, 0, 0, 0);
    continueButton.SetSize(buttonWidth, buttonHeight, 0, 0, 0);
    cancelButton.SetCallback(Self(), OnButton);
    if (!IsChild(*this, cancelButton)) AddChild(Unowned(cancelButton));
    cancelButton.SetPosition(cancelX, buttonY, 0, 0, 0);
    cancelButton.SetSize(buttonWidth, buttonHeight, 0, 0, 0);
    // Earlier requests are cancelled and forgotten, so a late answer from a previous Start finds
    // no pending entry and is dropped.
    exchange.CancelAll(this);
    pending.Clear();
    ShowSpinner();
    Submit("GET", Text("/sessions/"), "sessions");
    Submit("GET", Text("/clients/?all=true"), "clients");
    // Neither went out: the list stands as the sets hold it.
    if (pending.Count() == 0)
    {
        // Also reached when both answers came during Submit, since those are never entered in
        // pending.
        RebuildRows();
        HideSpinner();
    }
    SetDirty(true);
    return true;
}

void ClsUserSessionsView::Submit(const char* method, const ClsString& path, const char* name)
{
    ClsHttpRequest request;
    request.method = Text(method);
    request.url.host = ClsDataManager::RestHost();
    request.url.path = path;
    // Credentials travel as headers; only the password is percent-encoded.
    request.SetHeader(Text("email"), ClsString(), email);
    request.SetHeader(Text("password"), ClsString(), PercentEncode(password));
    // Set before the exchange's Submit so that OnHttpResponse can recognise an answer given during
    // that call.
    submittingName = name;
    answeredInSubmit = false;
    const bool accepted = exchange.Submit(this, request, &submittingId);
    submittingName = nullptr;
    // An answer given during the call has already been applied; entering its id in pending would
    // keep the count from ever reaching zero.
    if (accepted && !answeredInSubmit) pending.Insert(static_cast<int64_t>(submittingId), Text(name));
    submittingId = 0;
}

void ClsUserSessionsView::ShowSpinner()
{
    spinner.startTick = TickCountMs();
    // Under the buttons: Cancel stays within reach.
    if (!IsChild(*this, spinner)) AddChild(Unowned(spinner), Unowned(continueButton));
    spinner.SetPosition(0, 0, 0, 0, 0);
    // Covers the panel from the top down to the button row, leaving both buttons uncovered.
    spinner.SetSize(panelWidth, buttonY, 0, 0, 0);
}

void ClsUserSessionsView::HideSpinner()
{
    // May be called when the spinner is already gone, as Cancel after a finished load does.
    if (IsChild(*this, spinner)) RemoveChild(Unowned(spinner));
    SetDirty(true);
}

bool ClsUserSessionsView::Draw(ClsViewDraw* node)
{
    node->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), 0, ClsAnimatedValue(FinalWidth()), FinalHeight(),
                                  HsvColour(hue, 0.1f, 0.3f), ClsAnimatedValue(255)));
    if (messageFont.Face() != nullptr)
        node->AddDraw(new ClsFontWrappedDraw(messageFont, messageText.Text(), messageX, messageY,
                                             HsvColour(hue, 0.7f, 1.0f), ClsAnimatedValue(255), messageWidth, -1));
    return true;
}

void ClsUserSessionsView::OnHttpResponse(uint64_t id, bool ok, const ClsHttpResponse* response, uint8_t* body,
                                         uint64_t bodyLength, bool*)
{
    const ClsString text = body != nullptr ? ClsString::FromBytes(body, bodyLength) : ClsString();
    // submittingName is non-null only while Submit runs, and the id check sends an answer for any
    // other request during that time down the pending path.
    if (submittingName != nullptr && id == submittingId)
    {
        // Answered inside Submit: never entered in the pending map.
        answeredInSubmit = true;
        ApplyAnswer(Text(submittingName), ok, response, text);
        return;
    }
    ClsMap<int64_t, ClsString>::Node* node = nullptr;
    // Ids not in pending, such as answers to requests dropped by Start or Cancel, are ignored.
    if (!pending.Find(static_cast<int64_t>(id), node)) return;
    const ClsString name = node->value;
    pending.RemoveNode(node);
    ApplyAnswer(name, ok, response, text);
    // Rows are rebuilt only after the last outstanding answer, so after a failed sign-out the same
    // list comes back.
    if (pending.Count() != 0) return;
    RebuildRows();
    HideSpinner();
}

void ClsUserSessionsView::ApplyAnswer(const ClsString& name, bool ok, const ClsHttpResponse* response,
                                      const ClsString& text)
{
    const bool succeeded = Succeeded(ok, response);
    // Any name other than sessions or clients is taken as the answer to a sign-out.
    if (name.EqualsText("sessions"))
    {
        // Cleared before loading, so a failure leaves no earlier list behind and shows the message
        // instead.
        sessions.Clear();
        if (!succeeded || !sessions.LoadFromJson(text)) ClsMessageView::Show("Error", "%s", "Cannot load sessions");
    }
    else if (name.EqualsText("clients"))
    {
        clients.Clear();
        if (!succeeded || !clients.LoadFromJson(text)) ClsMessageView::Show("Error", "%s", "Cannot load clients");
    }
    else if (!succeeded)
        ClsMessageView::Show("Error", "%s", "Cannot delete session");
    else
    {
        // The owner is held weakly: if it is gone or no callback was set, a successful sign-out
        // does nothing more.
        ClsPointer<ClsView> target = owner.Lock();
        if (!target.IsEmpty() && onSessionFreed != nullptr) onSessionFreed(target.Object(), Self());
    }
}

ClsString ClsUserSessionsView::SignedInText(const ClsSession& session) const
{
    // A session the server sends without its time has no sign-in to tell.
    if (session.timeout.IsNull()) return ClsString();
    // Sign-in is derived as timeout minus sessionDays: a timeout on day 1000 gives a sign-in on
    // day 969.
    const ClsDateTime signedIn = ClsDateTime::FromDays(session.timeout.ToDays() - sessionDays);
    ClsString text;
    text.Format("signed in on %s at %s", signedIn.Format("%x").CStr(), signedIn.Format("%X").CStr());
    return text;
}

void ClsUserSessionsView::RebuildRows()
{
    // rowSessions is rebuilt alongside the table: entry i holds the session id of row i.
    table.BeginUpdateAndClear();
    rowSessions.Clear();
    for (const auto* node = std::as_const(sessions).First(); node != nullptr;
         node = std::as_const(sessions).Next(node))
    {
        const ClsSession& session = *node->value;
        const ClsClientSet::Node* client = nullptr;
        // Sessions with no client id, or whose client is not in the loaded set, get no row, which
        // keeps the two sequences aligned.
        if (session.idClient == 0 || !std::as_const(clients).Find(session.idClient, client)) continue;
        // If the id cannot be stored, building stops rather than add a row with no session behind
        // it.
        if (!rowSessions.Append(session.id)) break;
        auto row = ClsPointer<ClsTableTextRowView>::FromObject(new ClsTableTextRowView);
        row->SetText(client->value->name);
        row->SetDetailText(SignedInText(session));
        row->SetWidth(table.RowWidth());
        row->selectable = true;
        row->SetBackgroundColour(HsvColour(hue, 0.1f, otherValue));
        table.AddRow(row);
    }
    // The chosen session may be gone from the new list.
    bool chosenListed = false;
    // With chosen session 42 and new rows holding 17 and 35, no match is found and Continue is
    // disarmed.
    for (uint64_t i = 0; i < rowSessions.count; ++i)
        chosenListed = chosenListed || rowSessions.items[i] == selectedSession;
    if (!chosenListed)
    {
        selectedSession = 0;
        continueButton.SetCallback(ClsPointer<ClsView>(), nullptr);
    }
    table.Relayout();
    table.EndUpdate();
}

void ClsUserSessionsView::SelectRow(int64_t section, int64_t row)
{
    // Every row of the section is recoloured, so only the chosen one shows the lighter shade.
    const uint64_t rows = table.GetRowCount(section);
    for (uint64_t i = 0; i < rows; ++i)
    {
        ClsPointer<ClsTableRowView> view;
        if (!table.GetRow(section, static_cast<int64_t>(i), view)) continue;
        ClsColour colour = HsvColour(hue, 0.1f, static_cast<int64_t>(i) == row ? chosenValue : otherValue);
        view->SetBackgroundColour(colour);
    }
    // The row index reads rowSessions directly; an index outside it, such as -1, gives 0.
    selectedSession = row >= 0 && static_cast<uint64_t>(row) < rowSessions.count ? rowSessions.items[row] : 0;
    // With 0, Continue is not armed here; if it was armed earlier, the check in OnButton stops it.
    if (selectedSession != 0) continueButton.SetCallback(Self(), OnButton);
    SetDirty(true);
}

bool ClsUserSessionsView::OnButton(ClsView* target, const ClsPointer<ClsView>& sender)
{
    auto& view = *static_cast<ClsUserSessionsView*>(target);
    if (sender.Object() == &view.cancelButton)
    {
        // Cancel works in every state: open requests are dropped and pending cleared, so no late
        // answer rebuilds rows or reports.
        view.exchange.CancelAll(&view);
        view.pending.Clear();
        view.HideSpinner();
        ClsPointer<ClsView> ownerView = view.owner.Lock();
        if (!ownerView.IsEmpty() && view.onCancelled != nullptr) return view.onCancelled(ownerView.Object(), view.Self());
        return true;
    }
    if (sender.Object() != &view.continueButton || view.selectedSession == 0) return true;
    ClsString path;
    // A chosen session 42 gives the path /sessions/42.
    path.Format("/sessions/%lld", static_cast<long long>(view.selectedSession));
    // It cannot be pressed twice.
    view.continueButton.SetCallback(ClsPointer<ClsView>(), nullptr);
    view.ShowSpinner();
    view.Submit("DELETE", path, "delete");
    // If the exchange refused the DELETE or answered it during Submit, nothing is pending and the
    // spinner goes at once.
    if (view.pending.Count() == 0) view.HideSpinner();
    return true;
}
