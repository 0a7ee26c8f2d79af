#pragma once

#include "foundation/Pointer.h"
#include "net/DataManager.h"
#include "graphics/Font.h"
#include "toolkit/ButtonView.h"
#include "toolkit/LogoView.h"
#include "toolkit/View.h"

#include <cstdint>

// The welcome panel, which the playing page shows while it has nothing to
// play: the word mark on the dark background under the line "Welcome to",
// and, while nobody is signed in, "Sign Up" and "Log In", which open the
// login panel. It follows the data manager's notices, so the buttons go as
// soon as a login succeeds. Core thread only.
class ClsEmptyView : public ClsView, public ClsDataManagerTarget
{
public:
    static constexpr int32_t captionSize = 16;
    static constexpr int32_t logoSize = 150;
    // The logo alone, or the logo with the buttons, is centred vertically.
    static constexpr int32_t signedInHeight = 150;
    static constexpr int32_t signedOutHeight = 350;
    static constexpr int32_t buttonWidth = 200;
    static constexpr int32_t buttonHeight = 40;
    static constexpr int32_t signUpTop = 250;
    static constexpr int32_t logInTop = 310;
    // From the caption's top to the logo's.
    static constexpr int32_t captionRise = 30;

    ClsEmptyView() = default;

    // Builds or updates the children for whether somebody is signed in;
    // false only when the caption's font cannot be had.
    bool SetUp();
    bool Layout(int32_t newWidth, int32_t newHeight) override;
    bool Draw(ClsViewDraw* node) override;
    void OnDataChanged() override;

    // Button callbacks; the target is the panel.
    static bool SignUp(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool LogIn(ClsView* target, const ClsPointer<ClsView>& sender);
    // The login panel's, whether it signed in or was cancelled.
    static bool OnLoginFinished(ClsView* target, const ClsPointer<ClsView>& sender);

    const ClsLogoView& Logo() const { return logo; }
    const ClsButtonView& SignUpButton() const { return signUpButton; }
    const ClsButtonView& LogInButton() const { return logInButton; }
    const ClsFontText& Caption() const { return caption; }

private:
    // Lays the login form out, opening the register page first when asked,
    // and presents it on the dialog host.
    void OpenLogin(bool openRegisterPage);

    ClsFont captionFont;
    ClsFontText caption;
    ClsLogoView logo;
    ClsButtonView signUpButton;
    ClsButtonView logInButton;
};

// Whether somebody is signed in: the current session has a user.
bool IsSignedIn();
