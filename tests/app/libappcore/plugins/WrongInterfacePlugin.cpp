// A valid Qt plug-in whose root object does not answer the workspace interface.
#include <QObject>
#include <QtPlugin>

class WrongInterfacePlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "quarvel.tarnquist.ISomethingElse/1.0")
};

#include "WrongInterfacePlugin.moc"
