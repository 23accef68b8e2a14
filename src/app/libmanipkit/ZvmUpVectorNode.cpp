#include "app/libmanipkit/ZvmUpVectorNode.h"

#include "app/libmanipkit/ShapeColour.h"
#include "app/libmanipkit/ZvmArrowNode.h"
#include "graphics/objects/ZvmPrimitiveNode.h"
#include "graphics/objects/ZvmTextNode.h"
#include "platform/kvx/devices/Effects.h"
#include "platform/kvx/graphics/Billboard.h"

#include <cmath>

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace UiWidget {

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;

namespace {

struct Axis {
    bool turned;
    KVX::vec3<float> direction;
    const wchar_t* label;
    KVX::vec3<float> labelPosition;
    const QString* colour;
};

} // namespace

void ZvmUpVectorNode::init()
{
    ZvmGroupNode::init();
    namespace R = Application::Resource;
    const Axis axes[3] = {
        {false, {0, 0, 1}, L"Z", {0, 0, 0.4f}, &R::COL_3DWIDGET_DEFAULT1},
        {true, {1, 0, 0}, L"X", {0.4f, 0, 0}, &R::COL_3DWIDGET_DEFAULT2},
        {true, {0, 1, 0}, L"Y", {0, 0.4f, 0}, &R::COL_3DWIDGET_DEFAULT3},
    };
    for (const Axis& axis : axes) {
        AutoPtr<ZvmGroupNode> sub(new ZvmGroupNode);
        sub->init();

        AutoPtr<ZvmArrowNode> arrow(new ZvmArrowNode);
        arrow->init();
        arrow->enumerateChildNodes([](ZvmGraphicsNode* child, bool&) {
            if (auto* shaft = dynamic_cast<ZvmLineSegmentNode*>(child))
                shaft->setWeight(1.5f);
        });
        arrow->scaleUniformlyUsingZLength(0.3f);
        if (axis.turned)
            arrow->setZDirection(axis.direction);
        sub->addChildNode(arrow.get(), false);

        AutoPtr<ZvmTextNode> label(new ZvmTextNode);
        label->init();
        label->setText(axis.label);
        AutoPtr<KVX::Graphics::Billboard> billboard(new KVX::Graphics::Billboard);
        billboard->mode = 1;
        billboard->screenAligned = 1; // faces the viewer in this graphics layer
        billboard->keepNodeMatrix = 0;
        label->setBillboard(billboard.get());
        label->setScale(0.1f);
        sub->addChildNode(label.get(), axis.labelPosition);

        sub->setColor(StyleColour(*axis.colour));
        addChildNode(sub.get(), false);
    }
    placeLabels();
}

void ZvmUpVectorNode::setWorldMatrix(KVX::Objects::SharedMatrix* m)
{
    ZvmGroupNode::setWorldMatrix(m);
    placeLabels();
}

void ZvmUpVectorNode::placeLabels()
{
    using KVX::Objects::ADevMatrix;
    auto local = [](ZvmGraphicsNode* node) {
        KVX::Objects::SharedMatrix* m = node->getWorldMatrix();
        return m ? m->Matrix() : ADevMatrix();
    };
    const ADevMatrix tripod = local(this);
    enumerateChildNodes([&](ZvmGraphicsNode* child, bool&) {
        auto* sub = KVX::Objects::InterfaceCast<ZvmGroupNode>(child);
        if (!sub)
            return;
        const ADevMatrix toWorld = ADevMatrix::Multiply(local(sub), tripod);
        sub->enumerateChildNodes([&](ZvmGraphicsNode* part, bool&) {
            auto* label = KVX::Objects::InterfaceCast<ZvmTextNode>(part);
            auto* billboard = label ? KVX::Objects::InterfaceCast<KVX::Graphics::Billboard>(label->getBillboard()) : nullptr;
            if (!billboard)
                return;
            const ADevMatrix world = ADevMatrix::Multiply(local(label), toWorld);
            const KVX::vec3<float> origin = label->getUntransformedPosition();
            // The label's own scale, carried by the billboard since its matrix is not used.
            const KVX::vec3<float> unit = world.TransformVector(KVX::vec3<float>(1, 0, 0));
            const float scale = std::sqrt(unit.x * unit.x + unit.y * unit.y + unit.z * unit.z);
            billboard->firstPosition = origin;
            billboard->secondPosition = world.TransformPoint(origin);
            if (scale > 1e-5f && std::isfinite(scale))
                billboard->factorX = billboard->factorY = scale;
            label->setBillboard(billboard);
        });
    });
}

} // namespace UiWidget
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
