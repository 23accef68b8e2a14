#include "nimbrasigninmenu.h"

#include "app/libuiresources/Strings.h"
#include "app/libuiresources/Styles.h"

#include <QToolButton>

VIEWKIT_NAMESPACE_BEGIN

namespace {

using Quarvel::Halvestra::Tarnquist::Application::Resource::Styles;
using Quarvel::Halvestra::UI::AppMenuItemSpecifier;
namespace Texts = Quarvel::Halvestra::Tarnquist::Application::Resource::String;

} // namespace

const QString NimbraSigninMenu::mInternalName = QStringLiteral("username");
const QString NimbraSigninMenu::mInternalSignIn = Texts::Nimbra_SIGN_IN_BUTTON_TEXT;

NimbraSigninMenu::NimbraSigninMenu(QString const& name, QMainWindow* window, QWidget* parent)
    : ZVMenuBuilder(name, window, parent, Qt::ToolButtonTextOnly, false, Styles::Instance()->AccountMenuSheet())
{
    Initialize();
}

void NimbraSigninMenu::Initialize()
{
    AddMenuBarItem(mInternalName, QIcon(), QString(), QString(), QString());
    QList<AppMenuItemSpecifier> items;
    items << AppMenuItemSpecifier(Texts::Nimbra_SIGN_OUT_BUTTON_TEXT, QString(), QKeySequence(), SLOT(OnSignOut()),
                                  nullptr, QAction::TextHeuristicRole);
    AddDropDownMenu(mInternalName, items);
    QSharedPointer<AppMenuItemSpecifier> signIn(new AppMenuItemSpecifier(
        mInternalSignIn, QString(), QKeySequence(), SLOT(OnSignIn()), nullptr, QAction::TextHeuristicRole));
    AddMenuBarItem(signIn, QString(), QString());
    Start();
    SetSignInStatus(QString());
}

QString NimbraSigninMenu::TruncateString(QString text)
{
    if (text.size() <= MAX_NAME_LENGTH)
        return text;
    return QStringLiteral("%1...").arg(text.left(MAX_NAME_LENGTH));
}

void NimbraSigninMenu::SetSignInStatus(QString status)
{
    QSharedPointer<QToolButton> signIn = GetMenuBarItem(mInternalSignIn);
    QSharedPointer<QToolButton> user = GetMenuBarItem(mInternalName);
    QSharedPointer<QToolButton> shown;
    if (!status.isEmpty()) {
        if (signIn)
            signIn->hide();
        if (user)
            user->setText(TruncateString(status));
        shown = user;
    } else {
        if (user)
            user->hide();
        shown = signIn;
    }
    mStatus = status;
    if (!shown)
        return;
    shown->show();
    shown->adjustSize();
    resize(shown->size());
    shown->move(0, 0);
}

VIEWKIT_NAMESPACE_END
