/*
 * Tests the text protocol between the program and its converters. Answers are single lines:
 * "ready", "ok" with png or jpg, a directory offset and optional text words, "warning" or "error"
 * with a reason. Each sample answer is written with answerLine and parsed back with parseAnswer,
 * and must equal the original. Any line that is not a valid answer parses as a Failed answer whose
 * reason is the whole line. Requests are fields ended by NUL bytes, which parseRequest checks one
 * by one.
 */
#include "nconvert/protocol.h"

#include <QList>
#include <QTest>

#include <string>

using namespace kestrune;
using protocol::Answer;

// Registers Answer as a meta-type so that QTest data columns can hold it and QFETCH can read it
// back.
Q_DECLARE_METATYPE(kestrune::protocol::Answer)

namespace {

// Builds a Converted answer. With the defaults it carries no text status and no reason, as in "ok
// jpg 8".
Answer converted(bool png, std::uint64_t offset, protocol::PageText text = protocol::PageText::NotAsked,
                 std::string reason = {})
{
    Answer answer;
    answer.kind = Answer::Kind::Converted;
    answer.png = png;
    answer.directoryOffset = offset;
    answer.text = text;
    answer.reason = std::move(reason);
    return answer;
}

Answer said(Answer::Kind kind, std::string reason)
{
    Answer answer;
    answer.kind = kind;
    answer.reason = std::move(reason);
    return answer;
}

// Compares all six fields, littleText included, so that a round trip losing any of them fails.
bool same(const Answer &a, const Answer &b)
{
    return a.kind == b.kind && a.png == b.png && a.directoryOffset == b.directoryOffset && a.text == b.text
        && a.littleText == b.littleText && a.reason == b.reason;
}

} // namespace

// The words the program and its converters exchange: every answer reads back as it was written,
// a reason whole whatever words it holds, and anything else is a failure that keeps the line.
class ProtocolTest : public QObject
{
    Q_OBJECT

private slots:
    void answersReadBackAsWritten_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("ready") << said(Answer::Kind::Ready, {}) << QByteArray("ready\n");
        QTest::newRow("jpg") << converted(false, 8) << QByteArray("ok jpg 8\n");
        // An offset of 123456789012 is larger than 32 bits, which shows that directoryOffset goes
        // through the line whole.
        QTest::newRow("png with its text") << converted(true, 123456789012, protocol::PageText::Recognised)
                                           << QByteArray("ok png 123456789012 text\n");
        Answer little = converted(false, 7, protocol::PageText::Recognised);
        little.littleText = true;
        QTest::newRow("text, but little of it") << little << QByteArray("ok jpg 7 text little\n");
        // After notext the rest of the line is the reason, even when it holds words such as "ok
        // jpg 5 notext". These must not be parsed as a second answer.
        QTest::newRow("no text: a reason that holds the protocol's words")
            << converted(false, 9, protocol::PageText::NotRecognised, "the text ok jpg 5 notext and more")
            << QByteArray("ok jpg 9 notext the text ok jpg 5 notext and more\n");
        QTest::newRow("warning") << said(Answer::Kind::Warning, "the Orientation tag holds 9")
                                 << QByteArray("warning the Orientation tag holds 9\n");
        QTest::newRow("error") << said(Answer::Kind::Failed, "a.tif: ok, then not") << QByteArray("error a.tif: ok, then not\n");
    }

    void answersReadBackAsWritten()
    {
        QFETCH(Answer, answer);
        QFETCH(QByteArray, line);
        QCOMPARE(QByteArray::fromStdString(protocol::answerLine(answer)), line);
        QVERIFY(same(protocol::parseAnswer(line.chopped(1).toStdString()), answer));
    }

    void aReasonStaysOnItsLine()
    {
        // Line breaks inside a reason would split the answer into two lines, so "\n" and "\r" each
        // become a space: "two\nlines\r" is written as "two lines " followed by the closing
        // newline.
        const std::string line = protocol::answerLine(said(Answer::Kind::Failed, "two\nlines\r"));
        QCOMPARE(line, std::string("error two lines \n"));
    }

    void otherLinesAreFailuresThatKeepTheLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        // Each line is wrong in one way: the offset is missing, gif is unknown, the offset is not
        // a number, a word follows text, "maybe" is no known word, "ready" has a trailing word, or
        // the line is no answer at all.
        for (const char *line : {"ok jpg", "ok gif 12", "ok jpg twelve", "ok jpg 12 text more", "ok jpg 12 maybe",
                                 "ready now", "segmentation fault"})
            QTest::newRow(line) << QByteArray(line);
    }

    void otherLinesAreFailuresThatKeepTheLine()
    {
        QFETCH(QByteArray, line);
        QVERIFY(same(protocol::parseAnswer(line.toStdString()), said(Answer::Kind::Failed, line.toStdString())));
    }

    void requestsReadBackAsWritten()
    {
        const protocol::Request request{"/in/a b.tif", "/w/image3", 3, 2, 4096, BilevelFormat::Png, "deu+eng"};
        // Splitting on NUL leaves an empty last part after the final NUL, which the count check
        // below relies on.
        const QList<QByteArray> parts = QByteArray::fromStdString(protocol::requestBytes(request)).split('\0');
        QCOMPARE(parts.size(), qsizetype(protocol::RequestFieldCount) + 1); // every field ends with its NUL
        protocol::RequestFields fields;
        // Only the first fields.size() parts are copied, so the empty part after the last NUL is
        // dropped.
        for (std::size_t i = 0; i < fields.size(); ++i)
            fields[i] = parts.at(qsizetype(i)).toStdString();
        const std::optional<protocol::Request> read = protocol::parseRequest(fields);
        QVERIFY(read);
        QCOMPARE(read->input, request.input);
        QCOMPARE(read->outputStem, request.outputStem);
        QCOMPARE(read->page, request.page);
        QCOMPARE(read->hintPage, request.hintPage);
        QCOMPARE(read->hintOffset, request.hintOffset);
        QCOMPARE(read->bilevel, request.bilevel);
        QCOMPARE(read->language, request.language);

        // Each case spoils one field of an otherwise valid set: index 2 as "0" or "x", index 4 as
        // "-1", index 5 as "gif", or index 0 emptied. Each of these must make parseRequest return
        // no request.
        for (const auto &[field, value] : {std::pair<int, const char *>{2, "0"}, {2, "x"}, {4, "-1"}, {5, "gif"}, {0, ""}}) {
            protocol::RequestFields wrong = fields;
            wrong[std::size_t(field)] = value;
            QVERIFY2(!protocol::parseRequest(wrong), value);
        }
    }
};

QTEST_GUILESS_MAIN(ProtocolTest)
#include "tst_protocol.moc"
