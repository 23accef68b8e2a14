// Describes one voxel tree of points while the application runs.
#pragma once

#include <QString>

namespace Quarvel::Halvestra::Tarnquist::Application {

class VoxelTreeRunTimePrivate
{
public:
    virtual ~VoxelTreeRunTimePrivate() = default;
    QString id;
    QString nodeName;
    QString path;
    long long numPoints = 0;
    int rangeImageWidth = 0;
    int rangeImageHeight = 0;
};

class VoxelTreeRunTime
{
public:
    explicit VoxelTreeRunTime(QString const& id);
    VoxelTreeRunTime(VoxelTreeRunTimePrivate& d, QString const& id);
    VoxelTreeRunTime(const VoxelTreeRunTime&) = delete;
    VoxelTreeRunTime& operator=(const VoxelTreeRunTime&) = delete;
    virtual ~VoxelTreeRunTime();

    QString getId() const;
    QString getNodeName() const;
    void setNodeName(QString const& name);
    QString getPath() const;
    void setPath(QString const& path);
    long long getNumPoints() const;
    void setNumPoints(long long count);
    int getRangeImageWidth() const;
    void setRangeImageWidth(int width);
    int getRangeImageHeight() const;
    void setRangeImageHeight(int height);

protected:
    VoxelTreeRunTimePrivate* d_ptr;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
