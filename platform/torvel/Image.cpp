#include "platform/torvel/Image.h"

#include <cstddef>
#include <cstring>

namespace qlx {

Image::Image(int width, int height, int channels)
{
    if (width <= 0 || height <= 0 || channels < 1 || channels > 4) {
        return;
    }
    m_width = width;
    m_height = height;
    m_channels = channels;
    m_bytes.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * channels, 0);
}

const unsigned char* Image::GetPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return nullptr;
    }
    return m_bytes.data() + (static_cast<std::size_t>(y) * m_width + x) * m_channels;
}

bool Image::SetPixel(int x, int y, const unsigned char* value)
{
    if (!value || x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return false;
    }
    std::memcpy(m_bytes.data() + (static_cast<std::size_t>(y) * m_width + x) * m_channels, value, m_channels);
    return true;
}

} // namespace qlx
