#pragma once

#include <QSharedPointer>
#include <QVariant>

namespace vsko {
namespace uiframe {

class WSHost;

// Application object of a workspace; shares ownership of its host.
class WSApp
{
public:
    WSApp();
    virtual ~WSApp();

    virtual bool Initialize(WSHost* host);
    virtual bool Update();
    virtual void OnTransitionIn(QVariant data);
    virtual void OnTransitionOut();
    virtual bool CanClose(bool force);

    WSHost* GetWSHost() const;

private:
    QSharedPointer<WSHost> host;
};

} // namespace uiframe
} // namespace vsko
