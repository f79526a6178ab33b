#pragma once

// The maker's addresses, kept in one place.
namespace kestrune::MakerInfo {
inline constexpr char SupportAddress[] = "support@marrowfen.example";
inline constexpr char HomePageAddress[] = "https://www.marrowfen.example/kestrune";
inline constexpr char ProductName[] = "Kestrune";
inline constexpr char Licence[] = "Copyright Marrowfen. Proprietary licence: all rights reserved.\r"
                                  "Built with Qt, libtiff, libjpeg-turbo and libzip, each under its own licence.";
}
