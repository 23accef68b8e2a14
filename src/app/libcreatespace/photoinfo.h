#pragma once
// A photo's place on the photo page: in cloud storage, newly added from disk, or uploading.

#include <QMetaType>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

enum EPhotoStatus : int {
    PhotoInCloud = 0,
    PhotoLocal = 1,
    PhotoUploading = 2,
    // Only in queries: any of the above.
    AnyPhotoStatus = 6
};

struct SPhotoInfo {
    SPhotoInfo() = default;
    SPhotoInfo(bool isSelected, EPhotoStatus photoStatus) : selected(isSelected), status(photoStatus) {}

    bool selected = true;
    EPhotoStatus status = PhotoInCloud;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin

Q_DECLARE_METATYPE(Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::SPhotoInfo)
