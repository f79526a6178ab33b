#pragma once

// The window's mouse-pointer values; the hourglass doubles as the busy marker that removal,
// clearing and the pointer rule respect while a long operation runs.
namespace kestrune::Pointer {
constexpr int Default = 0;
constexpr int Hourglass = 11;
constexpr int Custom = 99;
}
