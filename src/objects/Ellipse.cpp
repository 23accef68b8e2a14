#include "objects/Ellipse.h"

namespace Zenthor {
namespace Objects {

PolyLine::PolyLine() = default;
PolyLine::PolyLine(const PolyLine& other) = default;
PolyLine& PolyLine::operator=(const PolyLine& other) = default;
PolyLine::~PolyLine() { mVertices.clear(); }
void PolyLine::addVertex(const Vector3<float>& p) { mVertices.push_back(p); }

template class Ellipse2<float>;
template class Ellipse2<double>;
template class Ellipse3<float>;
template class Ellipse3<double>;

} // namespace Objects
} // namespace Zenthor
