#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrune::test {

// What LibreOffice makes of a document once it has converted it to PDF.
struct RenderedDocument
{
    QString error; // empty when the document opened and converted
    int pages = -1;
    int images = -1;
};

// Whether soffice, pdfinfo and pdfimages can be found.
QString missingLibreOfficeTools();

// Converts the documents to PDF with LibreOffice headless in one start, with a private profile
// and output folder under workFolder, and counts each PDF's pages (pdfinfo) and images
// (pdfimages -list). The documents' base names must differ. One result per document, in order.
QList<RenderedDocument> renderWithLibreOffice(const QStringList &documents, const QString &workFolder);

} // namespace kestrune::test
