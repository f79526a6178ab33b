#pragma once

#include <stdexcept>

namespace kestrune::nconvert {

// A conversion failure; its text becomes the one line the tool prints on stderr.
class ConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace kestrune::nconvert
