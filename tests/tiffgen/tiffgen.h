#pragma once

#include "tiffwriter.h"

#include <string>
#include <vector>

// Small TIFF files of every layout the image converter reads, written at test time, each with
// what the converter's JPEG must show.
namespace kestrune::tiffgen {

// A pixel of the upright JPEG and its expected colour (gray pages: all three the same).
struct Probe
{
    int x = 0;
    int y = 0;
    int red = 0;
    int green = 0;
    int blue = 0;
};

// What the converter must write for a layout. Density unit 1 is dots per inch, 0 an aspect ratio.
struct ExpectedJpeg
{
    int width = 0;
    int height = 0;
    int components = 0;
    int densityUnit = 0;
    int densityX = 1;
    int densityY = 1;
    // How far a probed sample may stray: the JPEG's own loss, and a second one for JPEG in TIFF.
    int tolerance = 0;
    std::vector<Probe> probes;
};

struct Layout
{
    std::string name; // also the file name, without ".tif"
    std::vector<StoredPage> pages;
    ExpectedJpeg expected;
};

// Every layout, built once.
const std::vector<Layout> &layouts();

// Writes `folder`/NAME.tif for every layout; on failure returns false and says why in `error`.
bool writeAllLayouts(const std::string &folder, std::string *error);

} // namespace kestrune::tiffgen
