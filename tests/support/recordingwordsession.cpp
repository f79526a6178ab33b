#include "support/recordingwordsession.h"

#include <QFileInfo>

namespace kestrune {

void RecordingWordSession::start()
{
    record(QStringLiteral("start"), {});
}

void RecordingWordSession::addDocument()
{
    record(QStringLiteral("addDocument"), {});
}

void RecordingWordSession::addPicture(const QString &fileName)
{
    // Checked at call time, before record, so the answer is kept even when addPicture is set to
    // throw.
    m_pictureFileExisted.append(QFileInfo(fileName).isFile());
    record(QStringLiteral("addPicture"), {fileName});
}

void RecordingWordSession::setPictureDescription(const QString &text)
{
    // Not routed through record, so failOperation("setPictureDescription") never makes it throw.
    m_pictureDescriptions.append(text);
}

void RecordingWordSession::setPictureHeight(qint16 points)
{
    // The qint16 is stored in a QVariant and printed unquoted, as setPictureHeight(120).
    record(QStringLiteral("setPictureHeight"), {points});
}

void RecordingWordSession::setPictureWidth(qint16 points)
{
    record(QStringLiteral("setPictureWidth"), {points});
}

void RecordingWordSession::insertPageBreak()
{
    record(QStringLiteral("insertPageBreak"), {});
}

void RecordingWordSession::addText(const QStringList &paragraphs, const QString &language)
{
    // The language appears only when given: paragraphs "a" and "b" give addText("a|b"), or
    // addText("a|b", "en") with a language.
    if (language.isEmpty())
        record(QStringLiteral("addText"), {paragraphs.join(u'|')});
    else
        record(QStringLiteral("addText"), {paragraphs.join(u'|'), language});
}

void RecordingWordSession::saveAs(const QString &fileName)
{
    record(QStringLiteral("saveAs"), {fileName});
}

void RecordingWordSession::quit()
{
    record(QStringLiteral("quit"), {});
}

QStringList RecordingWordSession::callTexts() const
{
    QStringList texts;
    texts.reserve(m_calls.size());
    for (const Call &call : m_calls) {
        if (call.values.isEmpty()) {
            texts.append(call.name);
            continue;
        }
        QStringList values;
        for (const QVariant &value : call.values)
            values.append(value.typeId() == QMetaType::QString ? u'"' + value.toString() + u'"'
                                                               : value.toString());
        texts.append(call.name + u'(' + values.join(QStringLiteral(", ")) + u')');
    }
    return texts;
}

void RecordingWordSession::clear()
{
    // m_failures is left as it is, so a failing operation keeps failing after clear.
    m_calls.clear();
    m_pictureFileExisted.clear();
    m_pictureDescriptions.clear();
}

void RecordingWordSession::failOperation(const QString &name, const AppError &error)
{
    m_failures.insert(name, error);
}

void RecordingWordSession::record(const QString &name, const QVariantList &values)
{
    // The call is recorded before the throw, so a failed operation still shows in calls();
    // QHash::insert keeps only the last error given for a name.
    m_calls.append({name, values});
    const auto failure = m_failures.constFind(name);
    if (failure != m_failures.cend())
        throw *failure;
}

} // namespace kestrune
