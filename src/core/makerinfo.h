/*
 * Holds the program's fixed maker texts in one place; the error report takes its support address
 * from here.
 */
#pragma once

// The maker's addresses, kept in one place.
namespace kestrune::MakerInfo {
// Appended at the end of every error report text.
inline constexpr char SupportAddress[] = "support@marrowfen.example";
inline constexpr char HomePageAddress[] = "https://www.marrowfen.example/kestrune";
inline constexpr char ProductName[] = "Kestrune";
// Uses \r for line breaks, as the error report's text does.
inline constexpr char Licence[] = "Copyright Marrowfen. Proprietary licence: all rights reserved.\r\r"
                                  "Built with these libraries, each under its own licence:\r"
                                  "Qt 6 (LGPL 3), libtiff (libtiff licence), libjpeg-turbo (IJG and BSD licences), "
                                  "libpng (libpng licence), LittleCMS (MIT licence), minizip and zlib (zlib licence), "
                                  "Tesseract (Apache licence 2.0), Leptonica (BSD 2-clause licence).";
}
