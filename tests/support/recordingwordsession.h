#pragma once

#include "core/apperror.h"
#include "document/wordsession.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantList>

namespace kestrune {

// A WordSession that writes nothing and records every call, for tests of the conversion run.
// Operations can be made to fail, to test how the run reports them.
class RecordingWordSession : public WordSession
{
public:
    struct Call
    {
        QString name;        // the operation, e.g. "addPicture"
        QVariantList values; // its arguments in declaration order
        bool operator==(const Call &other) const = default;
    };

    void start() override;
    void addDocument() override;
    void addPicture(const QString &fileName) override;
    // Kept apart from calls(): the alt text is not one of the document's seven operations.
    void setPictureDescription(const QString &text) override;
    void setPictureHeight(qint16 points) override;
    void setPictureWidth(qint16 points) override;
    void insertPageBreak() override;
    void addText(const QStringList &paragraphs, const QString &language) override;
    void saveAs(const QString &fileName) override;
    void quit() override;

    const QList<Call> &calls() const { return m_calls; }
    // The calls as text, one per call: start, addPicture("/tmp/x/image1.jpg"), insertPageBreak, ...
    QStringList callTexts() const;
    // For addPicture: whether the picture file existed when the call was made, one per call.
    const QList<bool> &pictureFileExisted() const { return m_pictureFileExisted; }
    // The alt texts given, in order.
    const QStringList &pictureDescriptions() const { return m_pictureDescriptions; }
    void clear();

    // Every later call of the named operation is recorded and then throws this error.
    void failOperation(const QString &name, const AppError &error);

private:
    void record(const QString &name, const QVariantList &values);

    QList<Call> m_calls;
    QList<bool> m_pictureFileExisted;
    QStringList m_pictureDescriptions;
    QHash<QString, AppError> m_failures;
};

} // namespace kestrune
