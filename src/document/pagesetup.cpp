#include "document/pagesetup.h"

#include <QLocale>

namespace kestrune {

PageSetup PageSetup::letter()
{
    return {12240, 15840, 1440};
}

PageSetup PageSetup::a4()
{
    return {11906, 16838, 1440};
}

PageSetup PageSetup::forSystemLocale()
{
    // The United Kingdom measures in inches but prints on A4.
    return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? letter() : a4();
}

} // namespace kestrune
