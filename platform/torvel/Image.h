#pragma once

#include <vector>

namespace qlx {

// 8-bit raster image, rows top to bottom, channels interleaved (red, green, blue first).
class Image {
public:
    Image() = default;
    // channels is 1 to 4; other sizes give an empty image.
    Image(int width, int height, int channels);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetChannels() const { return m_channels; }
    bool IsEmpty() const { return m_bytes.empty(); }
    unsigned char* GetData() { return m_bytes.data(); }
    const unsigned char* GetData() const { return m_bytes.data(); }

    // The bytes of pixel (x, y), or null outside the image.
    const unsigned char* GetPixel(int x, int y) const;
    // Writes the first GetChannels() bytes of value; false outside the image.
    bool SetPixel(int x, int y, const unsigned char* value);

private:
    int m_width = 0;
    int m_height = 0;
    int m_channels = 0;
    std::vector<unsigned char> m_bytes;
};

} // namespace qlx
