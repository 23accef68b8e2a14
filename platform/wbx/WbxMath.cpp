#include "platform/wbx/WbxMath.h"

#include "platform/wbx/WbxObjects.h"

#include <cmath>
#include <cstdlib>

namespace wbxsdk_2015_1 {

namespace {
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Rotation for row vectors: about X first, then Y, then Z.
void RotationRows(const WbxVector4& degrees, double out[3][3]) {
    const double x = degrees[0] * kDegToRad, y = degrees[1] * kDegToRad, z = degrees[2] * kDegToRad;
    const double cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y);
    const double cz = std::cos(z), sz = std::sin(z);
    // Column form R = Rz Ry Rx; the row form is its transpose.
    const double r[3][3] = {
        {cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
        {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
        {-sy, cy * sx, cy * cx}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = r[j][i];
}
}  // namespace

WbxAMatrix::WbxAMatrix() {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m_[i][j] = i == j ? 1.0 : 0.0;
}

WbxAMatrix::WbxAMatrix(const WbxVector4& t, const WbxVector4& r, const WbxVector4& s) : WbxAMatrix() {
    double rot[3][3];
    RotationRows(r, rot);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m_[i][j] = s[i] * rot[i][j];
    for (int j = 0; j < 3; ++j) m_[3][j] = t[j];
}

WbxAMatrix WbxAMatrix::Rotation(const WbxVector4& degrees) {
    return WbxAMatrix(WbxVector4(0, 0, 0), degrees, WbxVector4(1, 1, 1));
}

WbxAMatrix WbxAMatrix::operator*(const WbxAMatrix& right) const {
    WbxAMatrix out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += m_[i][k] * right.m_[k][j];
            out.m_[i][j] = sum;
        }
    return out;
}

WbxVector4 WbxAMatrix::MultT(const WbxVector4& p) const {
    WbxVector4 out;
    for (int j = 0; j < 3; ++j) out[j] = p[0] * m_[0][j] + p[1] * m_[1][j] + p[2] * m_[2][j] + m_[3][j];
    out[3] = p[3];
    return out;
}

WbxVector4 WbxAMatrix::MultR(const WbxVector4& d) const {
    WbxVector4 out;
    for (int j = 0; j < 3; ++j) out[j] = d[0] * m_[0][j] + d[1] * m_[1][j] + d[2] * m_[2][j];
    out[3] = d[3];
    return out;
}

WbxAMatrix WbxAMatrix::Inverse() const {
    // Affine inverse: invert the 3x3 part, then the translation.
    const double(&a)[4][4] = m_;
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    WbxAMatrix out;
    if (det == 0.0 || !std::isfinite(det)) return out;
    const double inv = 1.0 / det;
    out.m_[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) * inv;
    out.m_[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * inv;
    out.m_[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * inv;
    out.m_[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) * inv;
    out.m_[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * inv;
    out.m_[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * inv;
    out.m_[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) * inv;
    out.m_[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * inv;
    out.m_[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * inv;
    for (int j = 0; j < 3; ++j)
        out.m_[3][j] = -(a[3][0] * out.m_[0][j] + a[3][1] * out.m_[1][j] + a[3][2] * out.m_[2][j]);
    return out;
}

bool WbxAMatrix::operator==(const WbxAMatrix& o) const {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m_[i][j] != o.m_[i][j]) return false;
    return true;
}

WbxVector4 WbxRotationToEulerXYZ(const WbxAMatrix& rows) {
    // Column form element (r, c) is the row form's (c, r).
    auto m = [&](int r, int c) { return rows.Get(c, r); };
    const double c = std::sqrt(m(1, 0) * m(1, 0) + m(0, 0) * m(0, 0));
    double x, y, z;
    if (c > 1e-10) {
        x = std::atan2(m(2, 1), m(2, 2));
        y = std::atan2(-m(2, 0), c);
        z = std::atan2(m(1, 0), m(0, 0));
    } else {
        x = std::atan2(-m(1, 2), m(1, 1));
        y = std::atan2(-m(2, 0), c);
        z = 0.0;
    }
    return WbxVector4(x / kDegToRad, y / kDegToRad, z / kDegToRad, 1.0);
}

WbxAxisSystem::WbxAxisSystem() : up_(1), front_(2), coord_(1) {}
WbxAxisSystem::WbxAxisSystem(int up, int front, int coord) : up_(up), front_(front), coord_(coord) {}

bool WbxAxisSystem::IsValid() const {
    // Compared without std::abs, which has no value for INT_MIN.
    const bool upOk = (up_ >= 1 && up_ <= 3) || (up_ >= -3 && up_ <= -1);
    const bool frontOk = (front_ >= 1 && front_ <= 2) || (front_ >= -2 && front_ <= -1);
    return upOk && frontOk && (coord_ == 0 || coord_ == 1);
}

void WbxAxisSystem::Basis(double b[3][3]) const {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) b[i][j] = 0.0;
    if (!IsValid()) {
        for (int i = 0; i < 3; ++i) b[i][i] = 1.0;
        return;
    }
    const int upAxis = std::abs(up_) - 1;
    int rest[2], n = 0;
    for (int a = 0; a < 3; ++a)
        if (a != upAxis) rest[n++] = a;
    const int frontAxis = rest[std::abs(front_) - 1];
    double up[3] = {0, 0, 0}, front[3] = {0, 0, 0};
    up[upAxis] = up_ > 0 ? 1.0 : -1.0;
    front[frontAxis] = front_ > 0 ? 1.0 : -1.0;
    double side[3] = {up[1] * front[2] - up[2] * front[1], up[2] * front[0] - up[0] * front[2],
                      up[0] * front[1] - up[1] * front[0]};
    if (coord_ == 1)
        for (double& s : side) s = -s;
    for (int i = 0; i < 3; ++i) {
        b[i][0] = up[i];
        b[i][1] = front[i];
        b[i][2] = side[i];
    }
}

WbxAMatrix WbxAxisSystem::ConversionFrom(const WbxAxisSystem& from) const {
    double to[3][3], src[3][3];
    Basis(to);
    from.Basis(src);
    // Column form C = To x Src^T (bases are orthonormal); the row form is its transpose.
    WbxAMatrix out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) sum += to[r][k] * src[c][k];
            out.Set(c, r, sum);
        }
    return out;
}

namespace {
WbxVector4 ConjugateRotation(const WbxVector4& degrees, const WbxAMatrix& c, const WbxAMatrix& ci) {
    if (degrees[0] == 0.0 && degrees[1] == 0.0 && degrees[2] == 0.0) return degrees;
    return WbxRotationToEulerXYZ(ci * WbxAMatrix::Rotation(degrees) * c);
}

WbxVector4 ConjugateScaling(const WbxVector4& s, const WbxAMatrix& c, const WbxAMatrix& ci) {
    WbxAMatrix d;
    for (int i = 0; i < 3; ++i) d.Set(i, i, s[i]);
    const WbxAMatrix r = ci * d * c;
    return WbxVector4(r.Get(0, 0), r.Get(1, 1), r.Get(2, 2), s[3]);
}

void ConvertDirections(std::vector<WbxVector4>& values, const WbxAMatrix& c) {
    for (WbxVector4& v : values) v = c.MultR(v);
}

void ConvertNode(WbxNode* node, const WbxAMatrix& c, const WbxAMatrix& ci, std::vector<WbxNode*>& stack) {
    node->LclTranslation = c.MultR(node->LclTranslation);
    node->LclRotation = ConjugateRotation(node->LclRotation, c, ci);
    node->LclScaling = ConjugateScaling(node->LclScaling, c, ci);
    node->SetPostRotation(WbxNode::eSourcePivot, ConjugateRotation(node->GetPostRotation(WbxNode::eSourcePivot), c, ci));
    node->SetGeometricTranslation(WbxNode::eSourcePivot, c.MultR(node->GetGeometricTranslation(WbxNode::eSourcePivot)));
    node->SetGeometricRotation(WbxNode::eSourcePivot, ConjugateRotation(node->GetGeometricRotation(WbxNode::eSourcePivot), c, ci));
    node->SetGeometricScaling(WbxNode::eSourcePivot, ConjugateScaling(node->GetGeometricScaling(WbxNode::eSourcePivot), c, ci));
    for (int a = 0; a < node->GetNodeAttributeCount(); ++a) {
        WbxNodeAttribute* attribute = node->GetNodeAttributeByIndex(a);
        if (!attribute || attribute->GetAttributeType() != WbxNodeAttribute::eMesh) continue;
        WbxMesh* mesh = static_cast<WbxMesh*>(attribute);
        for (WbxVector4& p : mesh->ControlPoints()) p = c.MultR(p);
        if (mesh->GetElementNormal()) ConvertDirections(mesh->GetElementNormal()->direct, c);
        if (mesh->GetElementTangent()) ConvertDirections(mesh->GetElementTangent()->direct, c);
        if (mesh->GetElementBinormal()) ConvertDirections(mesh->GetElementBinormal()->direct, c);
    }
    for (int i = 0; i < node->GetChildCount(); ++i) stack.push_back(node->GetChild(i));
}
}  // namespace

void WbxAxisSystem::ConvertScene(WbxScene* scene) const {
    if (!scene) return;
    const WbxAxisSystem current = scene->GetGlobalSettings().GetAxisSystem();
    if (current != *this && current.IsValid() && IsValid()) {
        // A node's transform T becomes C^-1 T C and every coordinate p becomes p C, so
        // that world positions are converted whatever the depth of the node.
        const WbxAMatrix c = ConversionFrom(current);
        const WbxAMatrix ci = c.Inverse();
        std::vector<WbxNode*> stack;
        if (scene->GetRootNode()) stack.push_back(scene->GetRootNode());
        std::vector<const WbxNodeAttribute*> seen;
        while (!stack.empty()) {
            WbxNode* node = stack.back();
            stack.pop_back();
            // Detach attributes already converted through another node.
            std::vector<WbxNodeAttribute*> attributes;
            for (int a = 0; a < node->GetNodeAttributeCount(); ++a) attributes.push_back(node->GetNodeAttributeByIndex(a));
            std::vector<WbxNodeAttribute*> fresh;
            for (WbxNodeAttribute* a : attributes) {
                bool done = false;
                for (const WbxNodeAttribute* s : seen) done = done || s == a;
                if (!done) {
                    fresh.push_back(a);
                    seen.push_back(a);
                }
            }
            node->SetNodeAttribute(nullptr);
            for (WbxNodeAttribute* a : fresh) node->AddNodeAttribute(a);
            ConvertNode(node, c, ci, stack);
            node->SetNodeAttribute(nullptr);
            for (WbxNodeAttribute* a : attributes) node->AddNodeAttribute(a);
        }
    }
    scene->GetGlobalSettings().SetAxisSystem(*this);
}

}  // namespace wbxsdk_2015_1
