/*
 * Builds the question asked before a run would save over existing documents: it names up to
 * ExistingDocumentsNameLimit of them and shows the name that Keep Both would give.
 */
#include "convert/existingdocuments.h"

#include "convert/outputnames.h"
#include "core/nativepath.h"
#include "util/paths.h"

#include <QDir>

namespace kestrune {

QString existingDocumentsQuestion(const QStringList &paths)
{
    QString text = paths.size() == 1 ? QStringLiteral("This document exists already:")
                                     : QStringLiteral("These documents exist already:");
    for (qsizetype i = 0; i < paths.size() && i < ExistingDocumentsNameLimit; ++i)
        text += QLatin1Char('\n') + QDir::toNativeSeparators(shownPath(paths.at(i)));
    // With seven paths and a limit of five, five names are listed and this adds "and 2 more".
    if (paths.size() > ExistingDocumentsNameLimit)
        text += QStringLiteral("\nand %1 more").arg(paths.size() - ExistingDocumentsNameLimit);
    // An empty list still gives a whole question, with a fixed example name.
    const QString example = paths.isEmpty() ? QStringLiteral("convert_result")
                                            : shownPath(stripExtension(fileNameOfPath(paths.first())));
    text += QStringLiteral("\n\nReplace: the new documents take their place.\n"
                           "Keep Both: the new documents get the next free name, such as \"%1 (2).doc\".\n"
                           "Cancel: nothing is converted.")
                .arg(example);
    return text;
}

} // namespace kestrune
