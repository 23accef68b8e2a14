#include "graphics/system/Utils/DeviceQueries.h"

#include "graphics/objects/ZvmEffectsUtil.h"
#include "graphics/system/TGSController.h"
#include "objects/Matrix.h"
#include "objects/Vector.h"
#include "platform/kvx/Primitives.h"
#include "platform/kvx/devices/VirtualDevice.h"
#include "platform/kvx/graphics/PrimitiveNode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

namespace Zenthor {
namespace Graphics {

using namespace KVX::Devices;
using KVX::Objects::AutoPtr;

namespace {

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The first identification text, or the second when the first is empty.
std::string identification(AVirtualDevice* device)
{
    const Capabilities& caps = device->Caps();
    return lower(caps.renderer.empty() ? caps.vendor : caps.renderer);
}

KVX::vec3<float> unitOr(const KVX::vec3<float>& v, const KVX::vec3<float>& fallback)
{
    if (std::fabs(v.x) <= 1e-6f && std::fabs(v.y) <= 1e-6f && std::fabs(v.z) <= 1e-6f)
        return fallback;
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return KVX::vec3<float>(v.x / l, v.y / l, v.z / l);
}

AutoPtr<KVX::Graphics::ARenderNode> disc(const KVX::vec3<float>& centre, float radius, const KVX::vec3<float>& normal,
                                         const KVX::vec4<float>& colour)
{
    AutoPtr<KVX::Objects::Circle<float>> circle(new KVX::Objects::Circle<float>(centre, radius, normal));
    circle->Fillable(true);
    AutoPtr<KVX::Graphics::CircleNode<float>> node(new KVX::Graphics::CircleNode<float>(circle));
    AutoPtr<SolidEffectInstance> effect(ZvmEffectsUtil::createSolidEffect(colour));
    node->EffectInst(effect);
    return AutoPtr<KVX::Graphics::ARenderNode>(node.get());
}

} // namespace

bool KVXUtils::IsVirtualMachine(AVirtualDevice* device)
{
    return device && identification(device).compare(0, 9, "parallels") == 0;
}

bool KVXUtils::IsIntegratedGraphics(AVirtualDevice* device)
{
    return device && identification(device).find("intel") != std::string::npos;
}

int KVXUtils::MaxMultiSampleCount(AVirtualDevice* device)
{
    if (!device)
        return 1;
    // Every device draws with at least one sample.
    int best = std::max(1, device->Caps().maxSamples);
    for (const auto& pair : device->Caps().sampleQualities)
        best = std::max(best, pair.first);
    return best;
}

int KVXUtils::MaxMultiSampleQuality(AVirtualDevice* device, int count)
{
    if (!device)
        return 0;
    for (const auto& pair : device->Caps().sampleQualities)
        if (pair.first == count)
            return std::max(0, pair.second - 1);
    return 0;
}

double KVXUtils::ShadingLanguageLevel(AVirtualDevice* device)
{
    if (!device)
        return 0.0;
    const std::string& text = device->Caps().shadingLanguage;
    const size_t start = text.find_first_of("0123456789");
    if (start == std::string::npos)
        return 0.0;
    return std::atof(text.c_str() + start);
}

AutoPtr<LightInstance> SceneBuilder::CreateDefaultDirectionalLight(int)
{
    AutoPtr<LightInstance> light(new LightInstance(BasicLightValues(), LT_Directional));
    light->ambient = Vec4(1, 1, 1, 1);
    light->color = Vec4(kHeadLightDiffuse, kHeadLightDiffuse, kHeadLightDiffuse, 1);
    return light;
}

namespace Utils {

AutoPtr<KVX::Graphics::ARenderNode> getGroundPlane(IScene* scene, const KVX::vec3<float>& up,
                                                   const KVX::vec3<float>& front, const KVX::vec4<float>& colour)
{
    auto* zvm = dynamic_cast<ZvmScene*>(scene);
    KVX::Graphics::StandardObjectManager* manager = zvm ? zvm->objectManager(SceneItemType(0)) : nullptr;
    KVX::Graphics::AWorld* world = manager ? manager->World() : nullptr;
    if (!world)
        return nullptr;
    const KVX::Objects::SBox3 box = world->Box();
    if (box.IsEmpty())
        return nullptr;
    using V3 = Objects::Vector3<float>;
    V3 o1(0, 0, 0), f1(front.x, front.y, front.z), u1(up.x, up.y, up.z);
    V3 o2(0, 0, 0), f2(0, -1, 0), u2(0, 0, 1);
    Objects::Matrix4<float> align;
    align.GetAlignmentMatrix(o1, f1, u1, o2, f2, u2);
    // The box in the aligned frame, boxed again.
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (int i = 0; i < 8; ++i) {
        const Objects::Vector4<float> p = align.Transform(Objects::Vector4<float>(
            float(i & 1 ? box.maxX : box.minX), float(i & 2 ? box.maxY : box.minY), float(i & 4 ? box.maxZ : box.minZ), 1.0f));
        const float c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
        }
    }
    Objects::Vector4<float> centre((lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, lo[2] - 0.1f * (hi[2] - lo[2]), 1.0f);
    Objects::Matrix4<float> back = align;
    back.Invert();
    centre = back.Transform(centre);
    const float radius = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    const KVX::vec3<float> normal = unitOr(up, KVX::vec3<float>(0, 0, 1));
    return disc(KVX::vec3<float>(centre.x, centre.y, centre.z), radius, normal, colour);
}

AutoPtr<KVX::Graphics::ARenderNode> getGroundShadowPlane(KVX::Graphics::ARenderNode* groundPlane,
                                                         const KVX::vec4<float>& colour)
{
    auto* node = KVX::Objects::InterfaceCast<KVX::Graphics::CircleNode<float>>(groundPlane);
    KVX::Objects::Circle<float>* circle = node ? node->Model() : nullptr;
    if (!circle)
        return nullptr;
    const KVX::vec3<float> n = circle->Normal();
    const KVX::vec3<float> c = circle->Center();
    const KVX::vec3<float> centre(c.x + 0.05f * n.x, c.y + 0.05f * n.y, c.z + 0.05f * n.z);
    return disc(centre, std::fabs(circle->Radius() * 0.5f), unitOr(n, KVX::vec3<float>(0, 0, 1)), colour);
}

int FaceAttrTextureSide(unsigned n)
{
    if (n == 0)
        return 0;
    const double side = std::ceil(std::sqrt(double(n)));
    return int(std::lround(std::exp(std::ceil(std::log(side) * 1.442695) * 0.6931472)));
}

AutoPtr<TextureInstance> CreateFaceAttrTextureMap(ZvmSimpleMesh* mesh)
{
    TGSController* controller = GetTGSCtrl(nullptr);
    return CreateFaceAttrTextureMap(controller ? controller->virtualDevice() : nullptr, mesh);
}

AutoPtr<TextureInstance> CreateFaceAttrTextureMap(AVirtualDevice* device, ZvmSimpleMesh* mesh)
{
    if (!device || !mesh)
        return nullptr;
    const int w = FaceAttrTextureSide(mesh->PrimitiveCount());
    const std::vector<uint8_t> zeros(size_t(w) * size_t(w) * 4, 0);
    return AutoPtr<TextureInstance>(new TextureInstance(w, w, zeros.empty() ? nullptr : zeros.data()));
}

void UpdateFaceAttrTextureMap(ZvmSimpleMesh* mesh, const ZvmFaceStateList* faceStates, TextureInstance* texture)
{
    if (!mesh || !faceStates || faceStates->empty() || !texture || texture->IsEmpty() || !texture->Pixels())
        return;
    const size_t bytes = size_t(texture->Width()) * size_t(texture->Height()) * 4;
    std::vector<uint8_t> texels(texture->Pixels(), texture->Pixels() + bytes);
    // Only state bytes that exist are copied; the rest keeps its content.
    const size_t count = std::min({size_t(mesh->PrimitiveCount()), faceStates->size(), bytes});
    for (size_t i = 0; i < count; ++i)
        texels[i] = (*faceStates)[i];
    texture->SetPixels(texture->Width(), texture->Height(), texels.data());
}

void DebugPrintFloat(const char* label, float value)
{
    std::ostringstream text;
    text << (label ? label : "") << value;
}

void DebugPrintBox(const KVX::Objects::SBox3& box)
{
    std::ostringstream text;
    text << box.minX << ' ' << box.minY << ' ' << box.minZ << ' ' << box.maxX << ' ' << box.maxY << ' ' << box.maxZ;
}

void DebugPrintMatrix(const KVX::mat4<float>& matrix)
{
    std::ostringstream text;
    for (float v : matrix.m)
        text << v << ' ';
}

} // namespace Utils
} // namespace Graphics
} // namespace Zenthor
