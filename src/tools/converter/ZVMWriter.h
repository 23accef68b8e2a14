#pragma once
// Writes a loaded model as a mesh package: one octree of cells per mesh node, then the
// node count, border information, header, materials and cameras.
#include "objects/Model.h"

#include <string>

class _ZVMWriter_ {
public:
    virtual ~_ZVMWriter_() {}
    // True when the package was created and saved. The model is not taken over; its nodes are
    // released once written. The file at `output` is replaced only by a complete package.
    bool write(const std::string& output, const std::string& cameras, Zenthor::Objects::Model* model);
};

// True when the file parses as a photo-scene document.
bool IsCamerasDocument(const std::string& path);
