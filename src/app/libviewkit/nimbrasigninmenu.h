#pragma once
// The cloud account's menu at the top right: "Sign In", or the user's name with "Sign Out".

#include "viewkitdefs.h"

#include "menubuilder.h"

VIEWKIT_NAMESPACE_BEGIN

class NimbraSigninMenu : public Quarvel::Halvestra::UI::ZVMenuBuilder
{
public:
    static const QString mInternalName;
    static const QString mInternalSignIn;
    static constexpr int MAX_NAME_LENGTH = 40;

    NimbraSigninMenu(QString const& name, QMainWindow* window, QWidget* parent);

    virtual void Initialize();
    virtual QString TruncateString(QString text);
    void SetSignInStatus(QString status);
    QString SignInStatus() const { return mStatus; }

private:
    QString mStatus;
};

VIEWKIT_NAMESPACE_END
