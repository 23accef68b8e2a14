#pragma once

#include <QByteArray>
#include <QObject>

namespace Quarvel {
namespace Halvestra {
namespace UI {

// One string-based signal-slot connection, made on construction and undone on
// destruction or as soon as either end is destroyed.
class ScopedConnection : public QObject
{
    Q_OBJECT
public:
    ScopedConnection(const QObject* sender, const char* signal, const QObject* receiver, const char* method,
                     Qt::ConnectionType type = Qt::AutoConnection, QObject* parent = nullptr);
    ~ScopedConnection() override;

    bool IsConnected() const { return connected; }

public slots:
    void onDestroyed(QObject* obj);

private:
    bool connected = false;
    const QObject* sender = nullptr;
    QByteArray signal;
    const QObject* receiver = nullptr;
    QByteArray method;
    QMetaObject::Connection handle;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
