#pragma once
// Writes a loaded model as a mesh package: one octree of cells per mesh node, then the
// node count, border information, header, materials and cameras.
#include "objects/Model.h"

#include <string>

#include <cstdint>
#include <vector>

struct ConversionContext;

// What a write left out, and why it failed.
struct ZVMWriteReport {
    std::uint64_t degenerateFaces = 0; // two corners on the same vertex
    std::uint64_t outOfRangeFaces = 0; // a corner naming no vertex of its node
    std::uint64_t reducedLevelsSkipped = 0; // reduced levels of detail of a package input, rebuilt
    std::vector<std::string> lostTextures; // pictures of a package input that could not be read
    std::vector<std::string> unwrittenTextures; // pictures found but not written, each with the cause
    std::string lostCameras; // why the camera file given was not embedded (empty when it was)
    std::vector<std::string> lostParts; // other parts of a package input that could not be copied
    std::string failure;
};

class _ZVMWriter_ {
public:
    virtual ~_ZVMWriter_() {}
    // True when the package was created and saved. The model is not taken over; its nodes are
    // released once written. The file at `output` is replaced only by a complete package that
    // holds at least one mesh record. Only full-resolution nodes are written; the model's
    // border information is built anew. Textures that are no file are taken from `source`
    // (the file the model was read from); cameras given by no file come from the model.
    bool write(const std::string& output, const std::string& cameras, Zenthor::Objects::Model* model,
               const std::string& source = std::string(), ZVMWriteReport* report = nullptr);
    // As above, within a conversion: a package input's pictures and other parts come from the
    // package its load opened (the context's), never from the file now at `source`.
    bool write(ConversionContext& context, const std::string& output, const std::string& cameras,
               Zenthor::Objects::Model* model, const std::string& source = std::string(),
               ZVMWriteReport* report = nullptr);
};

// True when the file parses as a photo-scene document.
bool IsCamerasDocument(const std::string& path);
