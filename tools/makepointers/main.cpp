// makepointers: writes Kestrune's own pointer pictures into a folder.
//
//   makepointers FOLDER
//
// HAND-M.CUR is the hand shown over push buttons, a cursor whose hotspot is the fingertip;
// drag.ico is the picture the file list shows while an item is carried. An icon has no hotspot
// of its own, so a pointer made from it takes the centre: the carried page is drawn around it.

#include "iconfile.h"
#include "pixelpicture.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int PointerSize = 32;
// The fingertip in the hand below: the top of the raised index finger.
constexpr int HandHotspotX = 5;
constexpr int HandHotspotY = 0;

PixelPicture handPointer()
{
    PixelPicture picture(PointerSize, PointerSize);
    picture.paint({
                      ".....##..........",
                      "....#oo#.........",
                      "....#oo#.........",
                      "....#oo#.........",
                      "....#oo#.........",
                      "....#oo###.......",
                      "....#oo#oo###....",
                      "....#oo#oo#oo###.",
                      "....#oo#oo#oo#oo#",
                      ".##.#oo#oo#oo#oo#",
                      "#oo##oo#oo#oo#oo#",
                      "#ooo#ooooooooooo#",
                      ".#oo#ooooooooooo#",
                      ".#oooooooooooooo#",
                      "..#ooooooooooooo#",
                      "..#ooooooooooooo#",
                      "...#oooooooooooo#",
                      "...#ooooooooooo#.",
                      "....#oooooooooo#.",
                      "....#oooooooooo#.",
                      "....############.",
                  },
                  0, 0);
    return picture;
}

// A page with a folded corner and lines of text, centred on the picture.
PixelPicture dragPicture()
{
    PixelPicture picture(PointerSize, PointerSize);
    picture.paint({
                      "##########....",
                      "#oooooooo##...",
                      "#oooooooo#o#..",
                      "#o++++ooo#oo#.",
                      "#oooooooo#####",
                      "#o+++++++++oo#",
                      "#oooooooooooo#",
                      "#o++++++++++o#",
                      "#oooooooooooo#",
                      "#o+++++++++oo#",
                      "#oooooooooooo#",
                      "#o++++++++++o#",
                      "#oooooooooooo#",
                      "#o++++++ooooo#",
                      "#oooooooooooo#",
                      "#oooooooooooo#",
                      "#oooooooooooo#",
                      "##############",
                  },
                  9, 7);
    return picture;
}

void writeFile(const std::filesystem::path &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makepointers FOLDER\n");
        return 2;
    }
    try {
        const std::filesystem::path folder(argv[1]);
        std::filesystem::create_directories(folder);
        writeFile(folder / "HAND-M.CUR",
                  encodeIconFile(handPointer(), IconFileType::Cursor, HandHotspotX, HandHotspotY));
        writeFile(folder / "drag.ico", encodeIconFile(dragPicture(), IconFileType::Icon));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "makepointers: error: %s\n", e.what());
        return 1;
    }
    return 0;
}
