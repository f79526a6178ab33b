#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A small true-colour picture with alpha, drawn from rows of characters so that a pointer's
// pixels can be read straight from the source: '.' transparent, '#' black, 'o' white, '+' grey.
class PixelPicture
{
public:
    struct Pixel
    {
        uint8_t red = 0;
        uint8_t green = 0;
        uint8_t blue = 0;
        uint8_t alpha = 0;
    };

    PixelPicture(int width, int height) : m_width(width), m_height(height), m_pixels(size_t(width) * height) {}

    int width() const { return m_width; }
    int height() const { return m_height; }
    const Pixel &at(int x, int y) const { return m_pixels[size_t(y) * m_width + x]; }

    // Paints ROWS with their top-left corner at (LEFT, TOP); transparent characters leave what is below.
    void paint(const std::vector<std::string_view> &rows, int left, int top)
    {
        for (size_t row = 0; row < rows.size(); ++row) {
            for (size_t column = 0; column < rows[row].size(); ++column) {
                const int x = left + int(column);
                const int y = top + int(row);
                if (x < 0 || y < 0 || x >= m_width || y >= m_height)
                    throw std::out_of_range("drawing reaches outside the picture");
                const char c = rows[row][column];
                if (c != '.')
                    m_pixels[size_t(y) * m_width + x] = colourOf(c);
            }
        }
    }

private:
    static Pixel colourOf(char c)
    {
        switch (c) {
        case '#': return {0, 0, 0, 255};
        case 'o': return {255, 255, 255, 255};
        case '+': return {128, 128, 128, 255};
        default: throw std::invalid_argument(std::string("unknown drawing character '") + c + "'");
        }
    }

    int m_width;
    int m_height;
    std::vector<Pixel> m_pixels;
};
