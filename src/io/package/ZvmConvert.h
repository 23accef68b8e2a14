#pragma once
// Conversions between the package's XML documents and the data model.
#include "io/package/ZvmHeaderDocument.h"
#include "io/package/ZvmMaterialsDocument.h"
#include "io/package/ZvmMetaDocument.h"
#include "objects/Metadata.h"
#include "objects/Model.h"

#include <cstdint>

namespace Zenthor { namespace IO {

Objects::Model* Convert(const CZvmHeaderData& header);
CZvmHeaderData* Convert(const Objects::Model& model);
Objects::RawMaterialList* Convert(const CZvmMaterialsData& materials);
CZvmMaterialsData* Convert(const Objects::RawMaterialList& materials);
// Null when the issues list more face and vertex indices, in all, than `maxIndices`: a
// defect's lists name faces and vertices of the meshes stored beside it, and each index
// becomes a whole cell address in the model.
Objects::Metadata* Convert(const CZvmMetaData& metadata, std::uint64_t maxIndices);
CZvmMetaData* Convert(const Objects::Metadata& metadata);
// Writes the metadata document alone to a file; false when the file cannot be written.
bool Save(const Objects::Metadata& metadata, const std::wstring& path);

}}
