/*
 * Holds the namespace URIs shared by the package's XML part writers, so every part names each
 * namespace by the same string. writeDocument binds the first five to the prefixes w, r, wp, a and
 * pic, and the rest are declared only when text boxes are written.
 */
#pragma once

#include <QString>

namespace kestrune::ooxml {

inline const QString PackageRelationshipsNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
// Serves both as the namespace of the r:embed attribute and as the stem of the relationship types
// that officeRelationship builds.
inline const QString OfficeRelationshipsNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
inline const QString WordNs = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
inline const QString DrawingNs = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
inline const QString DrawingMainNs = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
inline const QString PictureNs = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");
// Word 2010's shapes (text boxes), the markup compatibility that offers older readers a fallback,
// and the VML of that fallback.
inline const QString ShapeNs = QStringLiteral("http://schemas.microsoft.com/office/word/2010/wordprocessingShape");
inline const QString CompatibilityNs = QStringLiteral("http://schemas.openxmlformats.org/markup-compatibility/2006");
inline const QString VmlNs = QStringLiteral("urn:schemas-microsoft-com:vml");
inline const QString VmlWordNs = QStringLiteral("urn:schemas-microsoft-com:office:word");

} // namespace kestrune::ooxml
