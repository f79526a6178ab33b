#pragma once

#include <QString>
#include <QStringList>

namespace kestrune {

// The most existing documents the replace question names; the rest are counted.
constexpr int ExistingDocumentsNameLimit = 5;

// The question put before a run saves over documents that exist already (answered with
// "Replace", "Keep Both" or "Cancel").
QString existingDocumentsQuestion(const QStringList &paths);

} // namespace kestrune
