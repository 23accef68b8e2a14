#pragma once
// Entry functions of a mesh package: layout constants, side entries, textures, mesh
// resources, node record streams and the header, materials, metadata, cameras, thumbnail
// and border-information documents.
#include "objects/Metadata.h"
#include "objects/Model.h"
#include "platform/pkz/Zip.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CtkmlDocument;

namespace Zenthor { namespace IO {

namespace pkz = quarvel::platform;
typedef pkz::core::memory::SharedPtr<pkz::package::IPackage> PackagePtr;
typedef pkz::core::memory::SharedPtr<pkz::data::type::asset::v1::IAsset> AssetPtr;
typedef pkz::core::memory::SharedPtr<pkz::data::type::asset::v1::IResource> ResourcePtr;
typedef pkz::core::memory::SharedPtr<pkz::core::io::IDataReadStream> ReadStreamPtr;
typedef pkz::core::memory::SharedPtr<pkz::core::io::IDataWriter> WriterPtr;

extern const std::wstring XML_FOLDER, IMG_FOLDER, MESH_FOLDER, FOLDER_SEPARATOR, FILE_SEPARATOR;
extern const std::wstring JPG_EXTENSION, BMP_EXTENSION, MESH_EXTENSION, BORDER_INFO_EXTENSION;
extern const std::wstring XML_MIMETYPE, MESH_MIMETYPE, PNG_MIMETYPE, BINARY_MIMETYPE;
extern const std::wstring HEADER_TAG, MATERIALS_TAG, METADATA_TAG, CAMERAS_TAG, THUMBNAIL_TAG, BORDER_INFO_TAG;
extern const std::wstring HEADER_FILE, MATERIALS_FILE, METADATA_FILE, CAMERAS_FILE, THUMBNAIL_FILE, BORDER_INFO_FILE;

// Largest side entry (document, texture, thumbnail, border information) read whole.
extern const std::uint64_t PKZ_MAX_WHOLE_ENTRY;
// Largest number of bytes a node writer puts into one mesh resource before it starts the next.
extern const std::uint64_t PKZ_MESH_RESOURCE_LIMIT;

// ---- Resources -------------------------------------------------------------------------
ResourcePtr pkzCreateNewResource(AssetPtr folder, const std::wstring& name, const std::wstring& fileName,
                                 const std::wstring& mimeType, bool compressed);
ResourcePtr pkzGetHeaderResource(PackagePtr package, bool create);
ResourcePtr pkzGetMaterialsResource(PackagePtr package, bool create);
ResourcePtr pkzGetMetadataResource(PackagePtr package, bool create);
ResourcePtr pkzGetCamerasResource(PackagePtr package, bool create);
ResourcePtr pkzGetThumbnailResource(PackagePtr package, bool create);
ResourcePtr pkzGetBorderInfoResource(PackagePtr package, bool create);
bool pkzAddFile(ResourcePtr resource, const std::wstring& path);
ResourcePtr pkzAddFile(PackagePtr package, const std::wstring& entryPath, const std::wstring& name,
                       const std::wstring& mimeType, const std::wstring& path, bool compressed);
// Whole-entry read; false (outputs untouched) for a missing, unreadable, short or oversized entry.
bool pkzReadWhole(ResourcePtr resource, std::shared_ptr<unsigned char>& data, std::uint64_t& size);

// ---- Textures --------------------------------------------------------------------------
ResourcePtr pkzGetTextureResource(PackagePtr package, const std::wstring& textureName);
// Only a regular file that decodes as a picture is stored.
ResourcePtr pkzWriteTextureFile(PackagePtr package, const std::wstring& textureName, const std::wstring& imagePath);
ResourcePtr pkzWriteTextureData(PackagePtr package, const std::wstring& textureName, const void* data,
                                std::uint64_t size, const std::wstring& extension);
ResourcePtr pkzReadTextureData(PackagePtr package, const std::wstring& textureName,
                               std::shared_ptr<unsigned char>& data, std::uint64_t& size, std::wstring& extension);
// A new file in the temporary folder, named by us; the caller removes it.
std::shared_ptr<std::wstring> pkzGetTextureTemporaryFile(PackagePtr package, const std::wstring& textureName);

// ---- Mesh resources --------------------------------------------------------------------
std::vector<ResourcePtr> pkzGetMeshResources(PackagePtr package);
ResourcePtr pkzCreateMeshResource(PackagePtr package);
void pkzRemoveMeshResources(PackagePtr package);

// ---- Node record streams ---------------------------------------------------------------
std::uint64_t pkzReadStream(ReadStreamPtr stream, std::u16string& text);
std::uint64_t pkzReadStream(ReadStreamPtr stream, Objects::ZVUUID& id);
std::uint64_t pkzReadStream(ReadStreamPtr stream, Objects::ZvmFileVersion& version);
std::uint64_t pkzReadStream(ReadStreamPtr stream, Objects::OctreeCellAdress& address);
template <typename T> std::uint64_t pkzReadStream(ReadStreamPtr stream, Objects::Vector3<T>& vector);
template <typename T> std::uint64_t pkzReadStream(ReadStreamPtr stream, Objects::Box<T>& box);
std::uint64_t pkzReadStream(ReadStreamPtr stream, Objects::ZvmMeshHeader& header, const Objects::ZvmFileVersion& version);

std::uint64_t pkzWriteStream(WriterPtr writer, const std::u16string& text);
std::uint64_t pkzWriteStream(WriterPtr writer, const Objects::ZVUUID& id);
std::uint64_t pkzWriteStream(WriterPtr writer, const Objects::ZvmFileVersion& version);
std::uint64_t pkzWriteStream(WriterPtr writer, const Objects::OctreeCellAdress& address);
template <typename T> std::uint64_t pkzWriteStream(WriterPtr writer, const Objects::Vector3<T>& vector);
template <typename T> std::uint64_t pkzWriteStream(WriterPtr writer, const Objects::Box<T>& box);
std::uint64_t pkzWriteStream(WriterPtr writer, const Objects::ZvmMeshHeader& header);

// ---- Side documents --------------------------------------------------------------------
ResourcePtr pkzWriteHeader(PackagePtr package, const Objects::Model& model);
ResourcePtr pkzReadHeader(PackagePtr package, Objects::Model*& model);
// Textures named by a tag that is no file are read from `sourceMesh` (the file the materials
// came from), or from the currently loaded mesh when it is empty.
// `unwritten` takes each picture file that was found but could not be written into the
// package, with the cause. With `sourcePackage` (the package input, already open), every tag
// names one of its pictures and is read from it alone, never from a file; a tag that names
// none is left out of the written material.
ResourcePtr pkzWriteMaterials(PackagePtr package, const Objects::RawMaterialList& materials,
                              const std::wstring& sourceMesh = std::wstring(),
                              std::vector<std::pair<std::wstring, std::string>>* unwritten = nullptr,
                              PackagePtr sourcePackage = nullptr);
ResourcePtr pkzReadMaterials(PackagePtr package, Objects::RawMaterialList& materials);
ResourcePtr pkzWriteMetadata(PackagePtr package, const Objects::Metadata& metadata);
ResourcePtr pkzReadMetadata(PackagePtr package, Objects::Metadata& metadata);
ResourcePtr pkzWriteCamerasData(PackagePtr package, std::shared_ptr<CtkmlDocument> document);
ResourcePtr pkzWriteCamerasFile(PackagePtr package, const std::wstring& path);
ResourcePtr pkzReadCamerasData(PackagePtr package, std::shared_ptr<CtkmlDocument>& document);
ResourcePtr pkzWriteThumbnailPNGData(PackagePtr package, const void* data, std::uint64_t size);
ResourcePtr pkzWriteThumbnailPNGFile(PackagePtr package, const std::wstring& pngPath);
ResourcePtr pkzReadThumbnailData(PackagePtr package, std::shared_ptr<unsigned char>& data, std::uint64_t& size);
bool pkzWriteBorderInfo(PackagePtr package, const Objects::ZvmBorderInfo& borderInfo);
// As above, the table already in its stream form (ZvmBorderInfo::write).
bool pkzWriteBorderInfo(PackagePtr package, const std::string& bytes);
// The entry names of the parts of `from` that a model read from it does not hold: every part
// but the mesh records, the header, materials, cameras, metadata, border table and thumbnail
// documents, and the pictures named in `pictures`.
std::vector<std::wstring> pkzOtherPartNames(PackagePtr from, const std::vector<std::wstring>& pictures);
// Copies every part of `from` that `to` does not hold (by entry name), but the mesh records,
// which a rebuilt package writes anew, and the pictures named in `pictures` (the materials'
// textures, copied and reported on their own). The entry names of the parts that could not
// be copied are added to `lost`; the count copied is returned.
std::size_t pkzCopyOtherParts(PackagePtr from, PackagePtr to, const std::vector<std::wstring>& pictures,
                              std::vector<std::wstring>& lost);
bool pkzReadBorderInfo(PackagePtr package, Objects::ZvmBorderInfo& borderInfo);

}}
