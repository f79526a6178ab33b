#pragma once

#include <QString>
#include <QStringList>

namespace kestrune {

class Platform;

// The files a conversion without a window works on, and the folders that could not be read.
struct BatchInputs
{
    QStringList files;
    QStringList problems; // one line each
};

// Expands the command line's inputs in their order: a file stays as it is (one that does not
// exist is kept, so the run reports it), a folder gives the files of its whole tree that carry
// the extension (ExtensionRule, as the folder scan of the window), found as a folder dropped on
// the list finds them.
BatchInputs collectBatchInputs(const QStringList &inputs, const QString &extension, Platform &platform);

} // namespace kestrune
