#pragma once

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace kestrune {

// Which file names carry an extension the user asked for, in the folder scan and on the command
// line alike: letter case ignored, "*" and "?" as wildcards, "*" taking every file. An extension
// of exactly three characters also takes longer extensions that begin with it ("tif" takes
// ".tiff" and ".Tiff", "tiff" takes only ".tiff"): the directory search the scan was designed on
// matches short 8.3 names too, which keep the first three characters of an extension.
class ExtensionRule
{
public:
    explicit ExtensionRule(const QString &extension);

    bool matches(const QString &fileName) const;
    const QString &extension() const { return m_extension; }

private:
    QString m_extension;
    bool m_everything = false;
    QRegularExpression m_whole; // "*." + extension against the whole name
    // For a three-character extension: matched against the first three characters of a longer one.
    std::optional<QRegularExpression> m_shortened;
};

} // namespace kestrune
