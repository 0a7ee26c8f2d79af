/*
 * Draws the welcome panel and keeps its children in step with the session. SetUp adds or removes
 * the two buttons for whether a user is signed in. Layout centres the logo block with or without
 * them, and Draw paints the background and the caption above the logo. A data-changed notice, or
 * the end of the login panel, reruns SetUp and Layout, so the buttons leave once a login succeeds.
 * SetUp can run again each time, adding or removing a child only when needed.
 */
#include "screens/operator/EmptyView.h"

#include "accounts/Session.h"
#include "graphics/Draw.h"
#include "graphics/FontDraw.h"
#include "graphics/ShapeDraw.h"
#include "screens/operator/MemberViews.h"
#include "screens/operator/UserLoginView.h"
#include "toolkit/Theme.h"

bool IsSignedIn()
{
    // A user id of zero means nobody is signed in.
    return GetCurrentSession().idUser != 0;
}

bool ClsEmptyView::SetUp()
{
    captionFont.Acquire(ThemeFontPath(Theme().regularFont), captionSize);
    // Draw also checks the face, so the panel still paints its background when the font could not
    // be had.
    if (captionFont.Face() == nullptr) return false;
    const ClsString text = ClsString::FromText("Welcome to");
    // Font and text are set only when they differ, so repeated set-ups leave the caption
    // untouched.
    if (caption.Font() != &captionFont) caption.SetFont(&captionFont);
    if (caption.Text().NotEquals(text)) caption.SetText(text);
    logo.showBackground = true;
    if (!IsChild(*this, logo)) AddChild(Unowned(logo));
    if (IsSignedIn())
    {
        if (IsChild(*this, signUpButton)) RemoveChild(Unowned(signUpButton));
        if (IsChild(*this, logInButton)) RemoveChild(Unowned(logInButton));
        return true;
    }
    const float hue = Theme().accent.hue;
    if (!IsChild(*this, signUpButton))
    {
        signUpButton.LoadFonts();
        signUpButton.SetBackgroundColour(HsvColour(hue, 0.7f, 1.0f));
        signUpButton.SetText(ClsString::FromText("Sign Up"));
        signUpButton.SetCallback(Self(), SignUp);
        AddChild(Unowned(signUpButton));
    }
    if (!IsChild(*this, logInButton))
    {
        logInButton.LoadFonts();
        logInButton.SetCaptionColour(HsvColour(hue, 0.5f, 0.8f));
        logInButton.SetBackgroundColour(HsvColour(hue, 0, 1.0f));
        logInButton.SetText(ClsString::FromText("Log In"));
        logInButton.SetCallback(Self(), LogIn);
        AddChild(Unowned(logInButton));
    }
    return true;
}

bool ClsEmptyView::Layout(int32_t newWidth, int32_t newHeight)
{
    const bool signedIn = IsSignedIn();
    // For example, signed out in a 600-high panel, top = (600 - 350) / 2 = 125. Sign Up then sits
    // at 375 and Log In at 435, each 40 high. Signed in, top = (600 - 150) / 2 = 225.
    const int32_t top = (newHeight - (signedIn ? signedInHeight : signedOutHeight)) / 2;
    logo.SetPosition((newWidth - logoSize) / 2, top, 0, 0, 0);
    logo.SetSize(logoSize, logoSize, 0, 0, 0);
    if (!signedIn)
    {
        const int32_t left = (newWidth - buttonWidth) / 2;
        signUpButton.SetPosition(left, top + signUpTop, 0, 0, 0);
        signUpButton.SetSize(buttonWidth, buttonHeight, 0, 0, 0);
        logInButton.SetPosition(left, top + logInTop, 0, 0, 0);
        logInButton.SetSize(buttonWidth, buttonHeight, 0, 0, 0);
    }
    return true;
}

bool ClsEmptyView::Draw(ClsViewDraw* node)
{
    const int32_t w = FinalWidth();
    node->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), 0, ClsAnimatedValue(w), FinalHeight(), Theme().background,
                                  ClsAnimatedValue(255)));
    if (captionFont.Face() != nullptr)
        node->AddDraw(new ClsFontDraw(captionFont, caption.Text(), ClsAnimatedValue((w - caption.Width()) / 2),
                                      static_cast<int32_t>(logo.y.Target()) - captionRise, Theme().white,
                                      ClsAnimatedValue(255), 0, 0));
    return true;
}

void ClsEmptyView::OnDataChanged()
{
    SetUp();
    Layout(FinalWidth(), FinalHeight());
    SetDirty(true);
}

void ClsEmptyView::OpenLogin(bool openRegisterPage)
{
    ClsPointer<ClsUserLoginView> login = ClsUserLoginView::Instance();
    login->ShowForm();
    login->SetCompletion(Self(), OnLoginFinished, OnLoginFinished);
    ClsPointer<ClsView> host = ViewPointerState().dialogHost.Lock();
    // Without a dialog host, the form is prepared but not presented.
    if (!host.IsEmpty()) host->PresentModal(login);
    // Opened once the form is up, so that a browser that cannot be started
    // is told above the form rather than hidden beneath it.
    if (openRegisterPage) login->OpenRegisterPage();
}

bool ClsEmptyView::SignUp(ClsView* target, const ClsPointer<ClsView>&)
{
    static_cast<ClsEmptyView*>(target)->OpenLogin(true);
    return true;
}

bool ClsEmptyView::LogIn(ClsView* target, const ClsPointer<ClsView>&)
{
    static_cast<ClsEmptyView*>(target)->OpenLogin(false);
    return true;
}

bool ClsEmptyView::OnLoginFinished(ClsView* target, const ClsPointer<ClsView>& sender)
{
    // The login panel's parent is taken as the host that presented it and is asked to dismiss it.
    ClsPointer<ClsView> host = sender->Parent();
    if (!host.IsEmpty()) host->DismissModal();
    static_cast<ClsEmptyView*>(target)->OnDataChanged();
    return true;
}
