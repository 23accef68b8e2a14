// Materials of the SDK region: effect instances <-> SDK material codes, texture names and
// images, and painted textures written back beside the open mesh file.
#include "graphics/tools/ZvmTorvelROI.h"

#include "graphics/system/ZvmScene.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/RegionMaterials.h"
#include "io/package/MeshIOService.h"
#include "objects/FileUtil.h"
#include "objects/RawMaterial.h"
#include "objects/Util.h"
#include "platform/torvel/GSurface.h"
#include "platform/torvel/Material.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

namespace Zenthor {
namespace Graphics {

using KVX::Graphics::ZvmSubRenderNode;
using KVX::Objects::AutoPtr;

namespace {

// A material name as one file-name component: separators, NUL and parent steps replaced.
std::wstring fileComponent(const std::wstring& name)
{
    std::wstring out = name;
    for (wchar_t& c : out)
        if (c == L'/' || c == L'\\' || c == L'\0')
            c = L'_';
    if (out.empty() || out == L"." || out == L"..")
        out = L"_" + out;
    for (std::size_t at = out.find(L".."); at != std::wstring::npos; at = out.find(L"..", at))
        out.replace(at, 2, L"__");
    return out;
}

// The image as a JPEG, through a temporary file in the target folder renamed into place.
bool writeJpeg(const std::wstring& path, const qlx::Image& image)
{
    const int channels = image.GetChannels();
    if (image.IsEmpty() || image.GetWidth() <= 0 || image.GetHeight() <= 0 || channels < 1 || channels > 4)
        return false;
    QImage picture(image.GetWidth(), image.GetHeight(), QImage::Format_RGB32);
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const unsigned char* p = image.GetPixel(x, y);
            const int r = p[0], g = channels >= 3 ? p[1] : p[0], b = channels >= 3 ? p[2] : p[0];
            picture.setPixel(x, y, qRgb(r, g, b));
        }
    QSaveFile file(QString::fromStdWString(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!picture.save(&file, "JPG")) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

unsigned ZvmTorvelROI::GetMaterialCode(KVX::Devices::EffectInstance* effect)
{
    qlx::MaterialSet* set = mSurface ? mSurface->GetMaterials(true) : nullptr;
    if (!set)
        return 0;
    const std::string name = effect ? Objects::Util::ConvertToChar(effect->MaterialName()) : std::string();
    auto* scene = dynamic_cast<ZvmScene*>(mScene);
    std::shared_ptr<Objects::ZvmModelCache> cache = scene ? scene->GetZvmModelCache(mModelNode.get()) : nullptr;
    if (cache && cache->CurrentMaterial())
        set->AppendMaterial(cache->CurrentMaterial());
    const EffectPtr key(effect);
    if (boost::shared_ptr<qlx::Material> found = set->FindMaterial(name)) {
        auto known = mCodeOfEffect.find(key);
        if (known != mCodeOfEffect.end())
            return known->second;
        if (!mEffectOfCode.count(found->GetID())) {
            mCodeOfEffect.emplace(key, found->GetID());
            mEffectOfCode.emplace(found->GetID(), key);
        }
        return found->GetID();
    }
    boost::shared_ptr<qlx::Material> material = set->CreateNewMaterial(name);
    const std::wstring tag = RegionMaterials::BaseTextureTag(effect);
    if (!tag.empty()) {
        material->SetTextureName(Objects::Util::ConvertToChar(tag));
        if (mLoadTextures && cache)
            if (boost::shared_ptr<qlx::Image> image = cache->AcquireTexture(tag, false)) {
                material->SetTexture(image);
                mHasTexture = true;
            }
    }
    if (!mCodeOfEffect.count(key) && !mEffectOfCode.count(material->GetID())) {
        mCodeOfEffect.emplace(key, material->GetID());
        mEffectOfCode.emplace(material->GetID(), key);
    }
    return material->GetID();
}

ZvmTorvelROI::EffectPtr ZvmTorvelROI::GetEffectInstance(unsigned code)
{
    auto known = mEffectOfCode.find(code);
    if (known != mEffectOfCode.end())
        return known->second;
    qlx::MaterialSet* set = mSurface ? mSurface->GetMaterials(false) : nullptr;
    if (!set || !mModelNode)
        return nullptr;
    boost::shared_ptr<qlx::Material> material = set->FindMaterial(code);
    if (!material)
        return nullptr;
    Objects::RawMaterial raw(Objects::Color3(1, 1, 1), Objects::Color3(1, 1, 1), Objects::Color3(0, 0, 0), 1.0f, 1.0f);
    raw.materialName(Objects::Util::ConvertToWchar(material->GetName()).c_str());
    raw.textureTag(Objects::Util::ConvertToWchar(material->GetTextureName()).c_str());
    EffectPtr effect = RegionMaterials::FromRawMaterial(raw, false);
    if (!effect)
        return nullptr;
    if (!mCodeOfEffect.count(effect)) {
        mCodeOfEffect.emplace(effect, code);
        mEffectOfCode.emplace(code, effect);
    }
    return effect;
}

void ZvmTorvelROI::UpdateMaterial(unsigned code, bool added)
{
    qlx::MaterialSet* set = mSurface ? mSurface->GetMaterials(false) : nullptr;
    if (set)
        UpdateMaterial(set->FindMaterial(code), added);
}

void ZvmTorvelROI::UpdateMaterial(const boost::shared_ptr<qlx::Material>& material, bool added)
{
    if (!material || !material->GetTexture() || !mModelNode || (added && !mHasTexture))
        return;
    auto* scene = dynamic_cast<ZvmScene*>(mScene);
    std::shared_ptr<Objects::ZvmModelCache> cache = scene ? scene->GetZvmModelCache(mModelNode.get()) : nullptr;
    if (!cache)
        return;
    if (added)
        cache->CurrentMaterial(material);
    IO::MeshIOService* service = IO::GetMeshIOService();
    const std::wstring meshPath = service ? service->GetCurrentlyLoadedMeshPath() : std::wstring();
    if (meshPath.empty())
        return; // no mesh open: nowhere to write
    const std::wstring folder = Objects::FileUtil::GetDirectoryPathFromFilePath(meshPath);
    const std::wstring path =
        Objects::FileUtil::Combine(folder, fileComponent(Objects::Util::ConvertToWchar(material->GetName())) + L".jpg");
    // The file must land in the mesh's folder, whatever the name held.
    const QString canonicalFolder = QDir(QString::fromStdWString(folder)).absolutePath();
    if (QFileInfo(QString::fromStdWString(path)).absolutePath() != canonicalFolder)
        return;
    if (!writeJpeg(path, *material->GetTexture()))
        return;
    material->SetTextureName(Objects::Util::ConvertToChar(path));
    EffectPtr effect = GetEffectInstance(material->GetID());
    if (!effect)
        return;
    RegionMaterials::ReloadTexture(effect.get(), path, scene, mModelNode.get());
}

void ZvmTorvelROI::UpdateROIMaterial(AutoPtr<KVX::Graphics::ZVMRenderNode> model)
{
    auto* scene = dynamic_cast<ZvmScene*>(mScene);
    if (!scene || !model)
        return;
    std::shared_ptr<Objects::ZvmModelCache> cache = scene->GetZvmModelCache(mModelNode.get());
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    model->GetSubRenderNodes(cells);
    for (const auto& cell : cells) {
        KVX::Devices::EffectInstance* effect = cell->MaterialInst();
        const unsigned code = GetMaterialCode(effect);
        qlx::MaterialSet* set = mSurface ? mSurface->GetMaterials(false) : nullptr;
        boost::shared_ptr<qlx::Material> material = set ? set->FindMaterial(code) : nullptr;
        const std::wstring tag = RegionMaterials::BaseTextureTag(effect);
        if (!material || tag.empty())
            continue;
        material->SetTextureName(Objects::Util::ConvertToChar(tag));
        if (cache)
            if (boost::shared_ptr<qlx::Image> image = cache->AcquireTexture(tag, false))
                material->SetTexture(image);
    }
}

} // namespace Graphics
} // namespace Zenthor
