#include "imeshtoolkitplugin.h"

VIEWKIT_NAMESPACE_BEGIN

IMeshToolkitPlugin::IMeshToolkitPlugin(QObject* parent) : QObject(parent) {}

IMeshToolkitPlugin::~IMeshToolkitPlugin() = default;

VIEWKIT_NAMESPACE_END
