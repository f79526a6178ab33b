#include "app/form1.h"
#include "app/settingsstore.h"
#include "platform/qtplatform.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrune"));
    QApplication::setOrganizationName(QStringLiteral("Marrowfen"));

    kestrune::QtPlatform platform;
    kestrune::SettingsStore settings;
    kestrune::Form1 window(platform, settings);
    platform.setOwner(&window);
    window.Form_Load();
    window.show();
    return app.exec();
}
