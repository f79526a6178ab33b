#include "util/narrowtext.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace kestrune {

#ifdef Q_OS_WIN

// The ANSI code page itself, not Qt's idea of the local encoding, which a manifest can turn into UTF-8.
QByteArray toNarrowText(const QString &text)
{
    if (text.isEmpty())
        return {};
    const auto wide = reinterpret_cast<LPCWCH>(text.utf16());
    const int size = WideCharToMultiByte(CP_ACP, 0, wide, int(text.size()), nullptr, 0, nullptr, nullptr);
    QByteArray bytes(size, '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, int(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

QString fromNarrowText(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    const int size = MultiByteToWideChar(CP_ACP, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    QString text(size, Qt::Uninitialized);
    MultiByteToWideChar(CP_ACP, 0, bytes.constData(), int(bytes.size()), reinterpret_cast<LPWSTR>(text.data()),
                        size);
    return text;
}

#else

QByteArray toNarrowText(const QString &text)
{
    return text.toUtf8();
}

QString fromNarrowText(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

#endif

} // namespace kestrune
