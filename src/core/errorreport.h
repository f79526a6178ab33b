#pragma once

#include "core/apperror.h"

#include <QString>

#include <exception>
#include <utility>

namespace kestrune {

// The location texts of the nine procedures that report their failures.
namespace Location {
inline const QString AddFiles = QStringLiteral("in Orvandel2021/08/31.Form1.PushButton1_Click ");
inline const QString StartConverting = QStringLiteral("in Orvandel2021/08/31.Form1.PushButton2_Click ");
inline const QString ConvertPages = QStringLiteral("in Orvandel2021/08/31.Form1.ConvertTIFFtoJPG ");
inline const QString AddFolderTree = QStringLiteral("in Orvandel2021/08/31.Form1.PushButton3_Click ");
inline const QString StartUp = QStringLiteral("in Orvandel2021/08/31.Form1.Form_Load ");
inline const QString ChooseOutputFolder = QStringLiteral("in Orvandel2021/08/31.Form1.PushButton4_Click ");
inline const QString ClearList = QStringLiteral("in Orvandel2021/08/31.Form1.PushButton8_Click ");
inline const QString LoadSamples = QStringLiteral("in Orvandel2021/08/31.Form1.PushButton9_Click ");
inline const QString CollectSubfolders =
    QStringLiteral("in Thornquill2021/08/31.AddFolder.GetSubDirectories2016 ");
}

// The full text of the error report.
QString applicationErrorText(const QString &location, int line, const QString &description);
// The description an error report's text begins with, without the location and the request to
// email it: what a terminal user needs to act on.
QString errorReportDescription(const QString &reportText);

// Where error reports appear: the platform shows them in a message box, tests record them.
class ErrorReportDisplay
{
public:
    virtual ~ErrorReportDisplay() = default;
    // Shows the report text (title "Application Error", warning icon, OK) and returns when it is closed.
    virtual void showErrorReport(const QString &text) = 0;
};

// Shows the error report of a failing statement and returns when it is closed.
void reportApplicationError(ErrorReportDisplay &display, const QString &location, int line,
                            const QString &description);

// The description of whatever a statement threw.
QString describeFailure(std::exception_ptr failure);

// Runs the numbered statements of a reporting procedure: a failing statement is reported with
// its number and the procedure goes on with the next one, so it always reaches its clean-up.
class ReportingProcedure
{
public:
    ReportingProcedure(ErrorReportDisplay &display, QString location)
        : m_display(display), m_location(std::move(location)) {}

    // Runs one statement; returns false when it failed (and was reported).
    template<typename Statement>
    bool step(int line, Statement &&statement)
    {
        try {
            std::forward<Statement>(statement)();
            return true;
        } catch (...) {
            report(line, std::current_exception());
            return false;
        }
    }

    // Evaluates the condition of a decision or loop; a failing condition is reported and
    // counts as true, so execution enters the branch as it would after the report.
    template<typename Condition>
    bool condition(int line, Condition &&test)
    {
        try {
            return std::forward<Condition>(test)();
        } catch (...) {
            report(line, std::current_exception());
            return true;
        }
    }

private:
    void report(int line, std::exception_ptr failure);

    ErrorReportDisplay &m_display;
    QString m_location;
};

// For handlers that report nothing: a failure skips the action and the window stays usable.
template<typename Action>
void skipOnFailure(Action &&action)
{
    try {
        std::forward<Action>(action)();
    } catch (...) {
    }
}

} // namespace kestrune
