#pragma once

// What the benchmarks share: generated 300-dpi A4 pages, the in-process libtiff + libjpeg-turbo
// loop that sets the practical limit, and peak-memory figures that are not inflated by fork.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace kestrune::bench {

constexpr uint32_t PageWidth = 2480;
constexpr uint32_t PageHeight = 3508;

enum class PageKind { Bilevel, Gray };

// Writes a multi-page TIFF of typed-looking pages: bilevel CCITT G4 or 8-bit grayscale
// (Deflate). Each page's content follows from firstSeed + its index.
bool writePages(const QString &path, PageKind kind, int pages, uint32_t firstSeed);

// Writes a TIFF of `pages` one-pixel bilevel pages: a page that costs the run nothing but its
// fixed cost.
bool writePixelPages(const QString &path, int pages);

// A quality-90 grayscale JPEG of noise, width x height: a picture as large as a scan gives.
bool writeNoiseJpeg(const QString &path, uint32_t width, uint32_t height);

// The practical limit on one core: every page of every file decoded with libtiff, encoded as a
// quality-90 grayscale JPEG with libjpeg-turbo's standard Huffman tables and stored in a zip
// ("limit.zip" in outputFolder), as the run stores its pictures in the document. Returns the
// pages written.
int convertInProcess(const QStringList &files, const QString &outputFolder);

// Removes the page images ("image*.jpg") and the limit loop's zip from folder.
void removeImages(const QString &folder);

// Handles "--peak PROGRAM ARGS...": runs PROGRAM and prints its peak resident memory in kilobytes
// as the last line of output. argv points at PROGRAM.
int reportPeakOfChild(char *argv[]);

// Runs this program with "--peak PROGRAM ARGS..." and returns everything it printed.
QByteArray outputOfFreshChild(const QString &program, const QStringList &arguments);

} // namespace kestrune::bench
