// A Qt plug-in that answers another interface than the workspace one.
#include <QObject>
#include <QtPlugin>

class ForeignPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "quarvel.tarnquist.ISomethingElse/1.0")
};

#include "foreignplugin.moc"
