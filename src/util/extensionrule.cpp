/*
 * Builds an extension rule's patterns once and matches file names against them. The whole name is
 * tried against "*." plus the extension, and for a three-character extension the first three
 * characters of a longer last suffix are also tried.
 */
#include "util/extensionrule.h"

#include "core/nativepath.h"

namespace kestrune {

namespace {

QRegularExpression wildcard(const QString &pattern)
{
    // Both patterns ignore letter case.
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                              QRegularExpression::CaseInsensitiveOption);
}

constexpr qsizetype ShortExtensionLength = 3;

} // namespace

ExtensionRule::ExtensionRule(const QString &extension)
    : m_extension(extension),
      m_everything(extension == QLatin1String("*")),
      m_whole(wildcard(QStringLiteral("*.") + extension))
{
    if (extension.size() == ShortExtensionLength)
        m_shortened = wildcard(extension);
}

bool ExtensionRule::matches(const QString &givenName) const
{
    if (m_everything)
        return true;
    // A pattern never matches text holding a lone surrogate: the shown form is matched instead.
    const QString fileName = shownPath(givenName);
    if (m_whole.match(fileName).hasMatch())
        return true;
    if (!m_shortened)
        return false;
    // With "tif", "scan.tiff" fails the whole pattern. Its last suffix "tiff" is longer than three
    // characters, and its first three, "tif", match.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString suffix = fileName.mid(dot + 1);
    return suffix.size() > ShortExtensionLength && m_shortened->match(suffix.left(ShortExtensionLength)).hasMatch();
}

} // namespace kestrune
