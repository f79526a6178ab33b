#pragma once

#include <QString>
#include <QStringList>

namespace kestrune {

// The folder Tesseract reads its language data from: TESSDATA_PREFIX when it is set, as Tesseract
// itself reads it, else the system's folder.
QString languageDataFolder();

// The languages whose data is in folder, by name ("deu", "eng"), sorted; Tesseract's data for
// orientation and equations alone is not a language of text.
QStringList installedLanguages(const QString &folder = languageDataFolder());

// "" when every language of a Tesseract language string ("eng", "deu+eng") is installed in folder;
// otherwise what is wrong, naming the Debian package of each missing language.
QString languageProblem(const QString &language, const QString &folder = languageDataFolder());

// The language tag (BCP 47) a document gives text recognised in a Tesseract language string: its
// first language, with the region whose spelling a word processor checks by default ("deu+eng"
// gives "de-DE", "eng" gives "en-US"); a language without a two-letter code keeps its three
// letters ("haw"). "" for "" or a script of several languages ("script/Latin").
QString languageTag(const QString &tesseractLanguage);

} // namespace kestrune
