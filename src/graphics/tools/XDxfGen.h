// Small two-dimensional drawings as ASCII DXF files of the R12 generation: a header, one
// section of entities on numbered layers, and the end-of-file marker. Coordinates are
// written unchanged; every line reaches the file as soon as it is written.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace Zenthor {
namespace Graphics {

class XDxfGen : public std::ofstream {
public:
    static const double X_PI;

    XDxfGen();
    // Ends an open document as end() does.
    ~XDxfGen() override;

    // Opens the file and writes the document start; nothing while a document is open.
    void begin(const std::string& path);
    // Writes the document end and closes the file; true when the stream saw no error.
    bool end();

    bool point(float x, float y, int layer);
    bool circle(float radius, float x, float y, float thickness, int layer);
    bool line(float x1, float y1, float x2, float y2, float thickness, int layer);
    bool arc(float x, float y, float radius, float startAngle, float endAngle, float thickness, int layer);
    bool ellipse(float x, float y, float majorX, float majorY, float, float, float, float, int layer);
    bool lwpolyline(const std::vector<float>& x, const std::vector<float>& y, float, int layer);
    // A closed polyline; nothing and false for lists of different lengths or no points.
    template <typename T>
    bool polyline(const std::vector<T>& x, const std::vector<T>& y, T thickness, int layer)
    {
        if (x.size() != y.size() || x.empty())
            return false;
        entity("POLYLINE", layer);
        pair(39, thickness);
        pair(100, "AcDb2dPolyline");
        pair(66, 1);
        pair(10, 0);
        pair(20, 0);
        pair(30, 0);
        pair(70, 1);
        for (size_t i = 0; i < x.size(); ++i) {
            entity("VERTEX", layer);
            pair(100, "AcDb2dVertex");
            pair(10, x[i]);
            pair(20, y[i]);
            pair(30, 0);
        }
        pair(0, "SEQEND");
        return true;
    }

    bool isClosedState() const { return mClosed; }

private:
    template <typename V>
    void pair(int code, const V& value)
    {
        static_cast<std::ofstream&>(*this) << code << '\n' << value << '\n';
        flush();
    }
    void entity(const char* type, int layer)
    {
        pair(0, type);
        pair(8, layer);
    }

    bool mClosed = true;
};

} // namespace Graphics
} // namespace Zenthor
