#pragma once

#include "support/recordingwordsession.h"

#include <functional>

namespace kestrune {

// A document session that forwards every call to one recorder, so a test sees all the sessions of
// a run as one sequence; onPicture, when set, is told of each picture before it is placed.
struct ForwardingSession : WordSession
{
    explicit ForwardingSession(RecordingWordSession &target) : recorder(target) {}
    void start() override { recorder.start(); }
    void addDocument() override { recorder.addDocument(); }
    void addPicture(const QString &fileName) override
    {
        if (onPicture)
            onPicture(fileName);
        recorder.addPicture(fileName);
    }
    void setPictureDescription(const QString &text) override { recorder.setPictureDescription(text); }
    void setPictureHeight(qint16 points) override { recorder.setPictureHeight(points); }
    void setPictureWidth(qint16 points) override { recorder.setPictureWidth(points); }
    void insertPageBreak() override { recorder.insertPageBreak(); }
    void addText(const QStringList &paragraphs, const QString &language) override { recorder.addText(paragraphs, language); }
    void saveAs(const QString &fileName) override { recorder.saveAs(fileName); }
    void quit() override { recorder.quit(); }

    RecordingWordSession &recorder;
    std::function<void(const QString &)> onPicture;
};

} // namespace kestrune
