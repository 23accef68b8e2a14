#include "graphics/system/Utils/TextNodes.h"

#include "platform/kvx/SharedMatrix.h"
#include "platform/kvx/graphics/TextNode.h"

namespace Zenthor {
namespace Graphics {
namespace Utils {

KVX::Text::GenericTextNode* createTextNode(const wchar_t* text, const wchar_t* fontName, float size,
                                           KVX::vec3<float> position, KVX::vec4<float> colour)
{
    KVX::Text::TextStyle style;
    if (fontName)
        style.fontName = fontName;
    style.color = colour;
    style.size = size;
    style.underline = 0;
    style.resolution = 100;

    KVX::mat4<float> placement;
    placement[12] = position.x;
    placement[13] = position.y;
    placement[14] = position.z;
    KVX::Objects::AutoPtr<KVX::Objects::SharedMatrix> matrix(new KVX::Objects::SharedMatrix(placement));

    auto* node = new KVX::Text::GenericTextNode;
    node->TextData(text);
    node->WorldMatrix(matrix.get(), true);
    node->DefaultTextStyle(style);
    node->SetFlag(KVX::Graphics::NF_Modified, false);
    KVX::Graphics::ARenderNode::GeometryChanged();
    node->SetFlag(KVX::Graphics::NF_Locked, true);
    KVX::Graphics::ARenderNode::GeometryChanged();
    return node;
}

} // namespace Utils
} // namespace Graphics
} // namespace Zenthor
