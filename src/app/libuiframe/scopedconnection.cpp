#include "scopedconnection.h"

namespace Quarvel {
namespace Halvestra {
namespace UI {

ScopedConnection::ScopedConnection(const QObject* sender_, const char* signal_, const QObject* receiver_,
                                   const char* method_, Qt::ConnectionType type, QObject* parent)
    : QObject(parent), sender(sender_), signal(signal_), receiver(receiver_), method(method_)
{
    if (sender && receiver && signal_ && method_)
        handle = QObject::connect(sender, signal_, receiver, method_, type);
    connected = static_cast<bool>(handle);
    if (sender)
        QObject::connect(sender, SIGNAL(destroyed(QObject*)), this, SLOT(onDestroyed(QObject*)));
    if (receiver)
        QObject::connect(receiver, SIGNAL(destroyed(QObject*)), this, SLOT(onDestroyed(QObject*)));
}

ScopedConnection::~ScopedConnection()
{
    if (connected && sender && receiver) {
        QObject::disconnect(handle);
        QObject::disconnect(sender, SIGNAL(destroyed(QObject*)), this, SLOT(onDestroyed(QObject*)));
        QObject::disconnect(receiver, SIGNAL(destroyed(QObject*)), this, SLOT(onDestroyed(QObject*)));
    }
    connected = false;
    sender = nullptr;
    receiver = nullptr;
}

void ScopedConnection::onDestroyed(QObject* obj)
{
    if (!connected || (obj != sender && obj != receiver))
        return;
    // The handle stays valid while one end is being destroyed; a lookup by name would not.
    QObject::disconnect(handle);
    connected = false;
    sender = nullptr;
    receiver = nullptr;
}

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
