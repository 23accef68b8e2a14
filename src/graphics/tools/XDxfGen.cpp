#include "graphics/tools/XDxfGen.h"

#include <locale>

namespace Zenthor {
namespace Graphics {

const double XDxfGen::X_PI = 3.141592653589793;

XDxfGen::XDxfGen() { imbue(std::locale::classic()); }

XDxfGen::~XDxfGen()
{
    if (!mClosed)
        end();
}

void XDxfGen::begin(const std::string& path)
{
    if (!mClosed)
        return;
    if (is_open())
        setstate(std::ios::failbit);
    else
        open(path, std::ios::out | std::ios::trunc | std::ios::binary);
    mClosed = false;
    pair(0, "SECTION");
    pair(2, "HEADER");
    pair(9, "$ACADVER");
    pair(1, "AC1009");
    pair(9, "$INSBASE");
    pair(10, 0);
    pair(20, 0);
    pair(30, 0);
    pair(0, "ENDSEC");
    pair(0, "SECTION");
    pair(2, "ENTITIES");
}

bool XDxfGen::end()
{
    if (!mClosed) {
        static_cast<std::ofstream&>(*this) << 0 << '\n' << "ENDSEC" << '\n' << 0 << '\n' << "EOF";
        flush();
        close();
        mClosed = true;
    }
    return !fail() && !bad();
}

bool XDxfGen::point(float x, float y, int layer)
{
    entity("POINT", layer);
    pair(10, x);
    pair(20, y);
    pair(30, 0);
    return true;
}

bool XDxfGen::circle(float radius, float x, float y, float thickness, int layer)
{
    entity("CIRCLE", layer);
    pair(39, thickness);
    pair(10, x);
    pair(20, y);
    pair(30, 0);
    pair(40, radius);
    return true;
}

bool XDxfGen::line(float x1, float y1, float x2, float y2, float thickness, int layer)
{
    entity("LINE", layer);
    pair(39, thickness);
    pair(10, x1);
    pair(20, y1);
    pair(30, 0);
    pair(11, x2);
    pair(21, y2);
    pair(31, 0);
    return true;
}

bool XDxfGen::arc(float x, float y, float radius, float startAngle, float endAngle, float thickness, int layer)
{
    pair(0, "ARC");
    pair(100, "AcDbEntity");
    pair(8, layer);
    pair(100, "AcDbCircle");
    pair(39, thickness);
    pair(10, x);
    pair(20, y);
    pair(30, 0);
    pair(40, radius);
    pair(100, "AcDbArc");
    pair(50, startAngle);
    pair(51, endAngle);
    return true;
}

bool XDxfGen::ellipse(float x, float y, float majorX, float majorY, float, float, float, float, int layer)
{
    pair(0, "ELLIPSE");
    pair(100, "AcDbEntity");
    pair(8, layer);
    pair(100, "AcDbEllipse");
    pair(10, x);
    pair(20, y);
    pair(30, 0);
    pair(11, majorX);
    pair(21, majorY);
    pair(31, 0);
    pair(40, 0.5);
    pair(41, 0);
    pair(42, 6.283185307179586);
    return true;
}

bool XDxfGen::lwpolyline(const std::vector<float>&, const std::vector<float>&, float, int layer)
{
    entity("LWPOLYLINE", layer);
    pair(90, 0);
    return true;
}

} // namespace Graphics
} // namespace Zenthor
