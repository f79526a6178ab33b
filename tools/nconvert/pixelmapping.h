#pragma once

namespace kestrune::nconvert {

// Where a pixel of the picture handed to the recogniser lies on the page's upright picture (the
// picture the document shows): each step that cuts or scales the page before recognition records
// itself here, so that every position the recogniser finds is mapped back through all of them.
class PixelMapping
{
public:
    // The recogniser's picture is now the rectangle at (left, top) of what it was.
    void cropped(double left, double top)
    {
        m_offsetX += left * m_unitX;
        m_offsetY += top * m_unitY;
    }
    // The recogniser's picture is now scaled by (scaleX, scaleY).
    void scaled(double scaleX, double scaleY)
    {
        m_unitX /= scaleX;
        m_unitY /= scaleY;
    }

    double x(double recognisedX) const { return m_offsetX + recognisedX * m_unitX; }
    double y(double recognisedY) const { return m_offsetY + recognisedY * m_unitY; }
    // A vertical length, such as a line's height.
    double height(double recognisedHeight) const { return recognisedHeight * m_unitY; }

private:
    double m_offsetX = 0;
    double m_offsetY = 0;
    double m_unitX = 1; // upright pixels per recognised pixel
    double m_unitY = 1;
};

} // namespace kestrune::nconvert
