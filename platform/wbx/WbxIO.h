#pragma once

// Reading and writing `.wbx` scene files: option sets, status, importer and exporter.
//
// A `.wbx` file is a zip archive holding the scene document "scene.xml" and, when textures
// are embedded, the picture files under "media/". On import the embedded pictures that decode
// are unpacked into a private temporary folder made for that import; nothing is written beside
// the file.

#include "platform/wbx/WbxObjects.h"

#include <map>
#include <memory>
#include <string>

class QTemporaryDir;

namespace wbxsdk_2015_1 {

class WbxIOSettings : public WbxObject {
public:
    static WbxIOSettings* Create(WbxManager* manager, const char* name);
    void SetBoolProp(const char* path, bool value) { bools_[path ? path : ""] = value; }
    bool GetBoolProp(const char* path, bool defaultValue) const;

private:
    friend class WbxManager;
    using WbxObject::WbxObject;
    std::map<std::string, bool> bools_;
};

class WbxStatus {
public:
    enum EStatusCode { eSuccess = 0, eFailure, eInvalidFile, eInvalidParameter, eIndexOutOfRange };
    EStatusCode GetCode() const { return code_; }
    const char* GetErrorString() const { return text_.c_str(); }
    void SetCode(EStatusCode code, const std::string& text = std::string(), int systemError = 0)
    {
        code_ = code;
        text_ = text;
        systemError_ = systemError;
    }
    void Clear() { SetCode(eSuccess); }
    // The system's error number of a failed file operation (ENOSPC for a full disk), or 0.
    int SystemError() const { return systemError_; }
    explicit operator bool() const { return code_ == eSuccess; }

private:
    EStatusCode code_ = eSuccess;
    std::string text_;
    int systemError_ = 0;
};

class WbxImporter : public WbxObject {
public:
    static WbxImporter* Create(WbxManager* manager, const char* name);
    // True when the path names a regular file holding a scene document. format -1 detects.
    bool Initialize(const char* path, int format = -1, WbxIOSettings* settings = nullptr);
    bool Import(WbxScene* scene, bool nonBlocking = false);
    void GetFileVersion(int& major, int& minor, int& revision) const;
    WbxStatus& GetStatus() { return status_; }
    // The folder (mode 0700) the last import unpacked its pictures into, the textures' files;
    // null when nothing was unpacked. It is removed when the last holder lets it go.
    std::shared_ptr<QTemporaryDir> GetMediaFolder() const { return media_; }

private:
    friend class WbxManager;
    using WbxObject::WbxObject;
    std::string path_;
    WbxIOSettings* settings_ = nullptr;
    std::shared_ptr<QTemporaryDir> media_;
    int version_[3] = {0, 0, 0};
    bool initialized_ = false;
    WbxStatus status_;
};

class WbxExporter : public WbxObject {
public:
    static WbxExporter* Create(WbxManager* manager, const char* name);
    // True when the path can be written (its folder exists and the file can be created).
    bool Initialize(const char* path, int format = -1, WbxIOSettings* settings = nullptr);
    bool Export(WbxScene* scene, bool nonBlocking = false);
    WbxStatus& GetStatus() { return status_; }

private:
    friend class WbxManager;
    using WbxObject::WbxObject;
    std::string path_;
    WbxIOSettings* settings_ = nullptr;
    bool initialized_ = false;
    WbxStatus status_;
};

}  // namespace wbxsdk_2015_1
