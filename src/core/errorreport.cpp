/*
 * Builds the error report text and reads its description back out. It also describes any thrown
 * failure so a ReportingProcedure can show it.
 */
#include "core/errorreport.h"

#include "core/makerinfo.h"

#include <new>

namespace kestrune {

QString applicationErrorText(const QString &location, int line, const QString &description)
{
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ")
        + QString::number(line) + QStringLiteral("\r\r")
        + QStringLiteral("Please email screenshot of this message to ")
        + QLatin1String(MakerInfo::SupportAddress);
}

QString errorReportDescription(const QString &reportText)
{
    // The last break followed by "in " is where applicationErrorText put the location; text
    // without one is returned whole.
    const qsizetype location = reportText.lastIndexOf(QStringLiteral("\r\nin "));
    return location < 0 ? reportText : reportText.left(location);
}

void reportApplicationError(ErrorReportDisplay &display, const QString &location, int line,
                            const QString &description)
{
    display.showErrorReport(applicationErrorText(location, line, description));
}

QString describeFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AppError &error) {
        return error.description();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("Unexpected failure");
    }
}

void ReportingProcedure::report(int line, std::exception_ptr failure)
{
    reportApplicationError(m_display, m_location, line, describeFailure(failure));
}

} // namespace kestrune
