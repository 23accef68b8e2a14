#include "app/libappcore/VoxelTreeRunTime.h"

namespace Quarvel::Halvestra::Tarnquist::Application {

VoxelTreeRunTime::VoxelTreeRunTime(QString const& id) : VoxelTreeRunTime(*new VoxelTreeRunTimePrivate, id) {}
VoxelTreeRunTime::VoxelTreeRunTime(VoxelTreeRunTimePrivate& d, QString const& id) : d_ptr(&d) { d_ptr->id = id; }
VoxelTreeRunTime::~VoxelTreeRunTime() { delete d_ptr; }

QString VoxelTreeRunTime::getId() const { return d_ptr->id; }
QString VoxelTreeRunTime::getNodeName() const { return d_ptr->nodeName; }
void VoxelTreeRunTime::setNodeName(QString const& name) { d_ptr->nodeName = name; }
QString VoxelTreeRunTime::getPath() const { return d_ptr->path; }
void VoxelTreeRunTime::setPath(QString const& path) { d_ptr->path = path; }
long long VoxelTreeRunTime::getNumPoints() const { return d_ptr->numPoints; }
void VoxelTreeRunTime::setNumPoints(long long count) { d_ptr->numPoints = count; }
int VoxelTreeRunTime::getRangeImageWidth() const { return d_ptr->rangeImageWidth; }
void VoxelTreeRunTime::setRangeImageWidth(int width) { d_ptr->rangeImageWidth = width; }
int VoxelTreeRunTime::getRangeImageHeight() const { return d_ptr->rangeImageHeight; }
void VoxelTreeRunTime::setRangeImageHeight(int height) { d_ptr->rangeImageHeight = height; }

} // namespace Quarvel::Halvestra::Tarnquist::Application
