#pragma once

#include <cmath>

namespace kestrune::nconvert {

// Where a pixel of the picture handed to the recogniser lies on the page's upright picture (the
// picture the document shows): each step that cuts, scales or turns the page before recognition
// records itself here, in the order the steps are taken, so that every position the recogniser
// finds is mapped back through all of them. Kept as one affine map from the recogniser's pixels
// to the upright picture's.
class PixelMapping
{
public:
    // The recogniser's picture is now the rectangle at (left, top) of what it was.
    void cropped(double left, double top) { then(1, 0, 0, 1, left, top); }
    // The recogniser's picture is now scaled by (scaleX, scaleY).
    void scaled(double scaleX, double scaleY) { then(1 / scaleX, 0, 0, 1 / scaleY, 0, 0); }
    // The recogniser's picture is now turned by radians (clockwise, as Leptonica's pixRotate turns)
    // about the centre of its width x height pixels, keeping that size.
    void rotated(double radians, double width, double height)
    {
        // A pixel q of the turned picture came from c + R(-radians)(q - c).
        const double cx = width / 2, cy = height / 2;
        const double c = std::cos(radians), s = std::sin(radians);
        then(c, s, -s, c, cx - c * cx - s * cy, cy + s * cx - c * cy);
    }

    double x(double recognisedX, double recognisedY) const { return m_a * recognisedX + m_b * recognisedY + m_e; }
    double y(double recognisedX, double recognisedY) const { return m_c * recognisedX + m_d * recognisedY + m_f; }
    // A vertical length, such as a line's height.
    double height(double recognisedHeight) const { return recognisedHeight * std::hypot(m_b, m_d); }

private:
    // Applies the step's map (from the new picture's pixels to the previous picture's) before the
    // maps recorded so far: x' = a x + b y + e, y' = c x + d y + f.
    void then(double a, double b, double c, double d, double e, double f)
    {
        const double na = m_a * a + m_b * c, nb = m_a * b + m_b * d;
        const double nc = m_c * a + m_d * c, nd = m_c * b + m_d * d;
        const double ne = m_a * e + m_b * f + m_e, nf = m_c * e + m_d * f + m_f;
        m_a = na, m_b = nb, m_c = nc, m_d = nd, m_e = ne, m_f = nf;
    }

    double m_a = 1, m_b = 0, m_c = 0, m_d = 1, m_e = 0, m_f = 0;
};

} // namespace kestrune::nconvert
