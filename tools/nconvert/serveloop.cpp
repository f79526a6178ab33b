/*
 * Serves conversion requests for a process that lives through a whole run. Each request arrives as
 * a fixed set of NUL-terminated fields and is parsed. Its page is converted to a picture and, when
 * it names a language, its text is also recognised and written beside the picture. Every answer is
 * one line on out, flushed at once. Warning lines from the conversion come before the request's
 * Failed or Converted line. One recogniser is kept across requests, and a lack of memory answers
 * and then ends the loop with kExitOutOfMemory.
 */
#include "serveloop.h"

#include "converter.h"
#include "converterror.h"
#include "outputfile.h"
#include "protocol.h"

#include <chrono>
#include <memory>
#include <exception>
#include <new>
#include <optional>
#include <string>

namespace kestrune::nconvert {

namespace {

using protocol::Answer;

// The exit code after a lack of memory, distinct from the 0 returned when the input ends.
constexpr int kExitOutOfMemory = 3;
// How long a page may take, its picture and its text together: well inside the time its owner
// gives it, so a page whose text takes too long is answered, and keeps its picture.
constexpr std::chrono::milliseconds kPageTimeLimit{90000};

// Flushing each line lets the owner read every answer as soon as it is made, not when the buffer
// fills.
void answer(std::FILE *out, const Answer &answer)
{
    const std::string line = protocol::answerLine(answer);
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
}

void answer(std::FILE *out, Answer::Kind kind, std::string reason)
{
    Answer line;
    line.kind = kind;
    line.reason = std::move(reason);
    answer(out, line);
}

ConvertOptions convertOptions(const protocol::Request &request, std::FILE *out)
{
    ConvertOptions options;
    // Requests count pages from 1 and options from 0, so page 1 becomes index 0.
    options.pageIndex = request.page - 1;
    options.bilevel = request.bilevel;
    // The hint is used only when both numbers are positive: hintPage 3 with offset 8 becomes
    // DirectoryHint{2, 8}.
    if (request.hintPage > 0 && request.hintOffset > 0)
        options.hint = DirectoryHint{request.hintPage - 1, request.hintOffset};
    // What the page converts without goes to the program with the page's answer, for its report.
    options.warn = [out](const std::string &warning) { answer(out, Answer::Kind::Warning, warning); };
    return options;
}

void writeTextFile(const std::filesystem::path &path, const std::string &text)
{
    // A short write throws before commit, so commit runs only after the whole text is written.
    OutputFile file(path);
    if (std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size())
        throw ConvertError("cannot write the recognised text");
    file.commit();
}

// The paragraphs, one a line, beside the picture, and the words' places in a file of their own.
void writeText(const std::string &outputStem, const RecognisedText &text)
{
    std::string paragraphs;
    for (const std::string &paragraph : text.paragraphs) {
        paragraphs += paragraph;
        paragraphs += '\n';
    }
    // Appending with += extends the stem's last name instead of adding a path part: "out/p1" gives
    // "out/p1.txt".
    writeTextFile(std::filesystem::path(outputStem) += ".txt", paragraphs);
    writeTextFile(std::filesystem::path(outputStem) += protocol::WordLayoutSuffix, wordLayoutText(text.words));
}

} // namespace

int serveRequests(std::istream &in, std::FILE *out, const PageTextReaders &textReaders)
{
    // Sent once, before the first request is read.
    answer(out, Answer::Kind::Ready, {});
    protocol::RequestFields fields;
    std::unique_ptr<PageTextReader> recogniser;
    for (;;) {
        // An input that ends before or inside a request ends the loop with 0, and a partial
        // request is dropped.
        for (std::string &field : fields) {
            if (!std::getline(in, field, '\0'))
                return 0;
        }
        // The limit counts from here, so converting the picture uses part of the time the text
        // has.
        const auto started = std::chrono::steady_clock::now();
        const std::optional<protocol::Request> request = protocol::parseRequest(fields);
        if (!request) {
            answer(out, Answer::Kind::Failed, "the request is not understood");
            continue;
        }
        // The options' warn callback writes Warning lines to out while the page converts, before
        // its final answer.
        const ConvertOptions options = convertOptions(*request, out);
        try {
            const ConvertedPage page = convertPage(request->input, request->outputStem, options);
            Answer converted;
            converted.kind = Answer::Kind::Converted;
            converted.png = page.png;
            converted.directoryOffset = page.directoryOffset;
            if (request->language.empty()) {
                answer(out, converted);
                continue;
            }
            // The picture is written: whatever happens to its text, the page keeps it.
            converted.text = protocol::PageText::NotRecognised;
            try {
                if (!textReaders)
                    throw ConvertError("this converter does not recognise text");
                // The recogniser is reused while the language stays the same; textReaders is
                // called only when it changes or none exists yet.
                if (!recogniser || recogniser->language() != request->language)
                    recogniser = textReaders(request->language);
                // The hint points at this very page, with the directory offset the conversion just
                // found.
                const DirectoryHint here{options.pageIndex, page.directoryOffset};
                // If the picture alone took longer than the limit, this is negative and is passed
                // on as it is.
                const auto timeLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
                    kPageTimeLimit - (std::chrono::steady_clock::now() - started));
                const RecognisedText read = recogniser->recognise(request->input, options.pageIndex, here, timeLeft);
                writeText(request->outputStem, read);
                converted.text = protocol::PageText::Recognised;
                converted.littleText = read.littleText;
                answer(out, converted);
            } catch (const std::bad_alloc &) {
                converted.reason = "there was not enough memory to recognise its text";
                answer(out, converted);
                // The picture's answer still goes out before the process ends.
                return kExitOutOfMemory;
            } catch (const std::exception &e) {
                // Once the whole page has run past the limit, the reason names the limit (90
                // seconds) instead of the exception's message.
                converted.reason = std::chrono::steady_clock::now() - started >= kPageTimeLimit
                    ? "recognising its text took longer than the " + std::to_string(kPageTimeLimit.count() / 1000)
                        + " seconds a page may take"
                    : std::string(e.what());
                answer(out, converted);
            }
        } catch (const ConvertError &e) {
            // Failures of the picture itself are prefixed with the input's path; the loop goes on
            // to the next request.
            answer(out, Answer::Kind::Failed, request->input + ": " + e.what());
        } catch (const std::bad_alloc &) {
            answer(out, Answer::Kind::Failed, request->input + ": not enough memory");
            return kExitOutOfMemory;
        } catch (const std::exception &e) {
            answer(out, Answer::Kind::Failed, request->input + ": " + e.what());
        }
    }
}

} // namespace kestrune::nconvert
