/*
 * Turns a failure into the "Application Error" box. describeFailure finds the text for the caught
 * exception, applicationErrorText adds the place, the line number and where to send a screenshot,
 * and ReportApplicationError shows it as a warning with only an OK button.
 */
#include "app/errorreport.h"

#include "app/makerinfo.h"

#include <new>

namespace kestrune {

QString applicationErrorText(const QString &location, int line, const QString &description)
{
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ")
        + QString::number(line) + QStringLiteral("\r\r")
        + QStringLiteral("Please email screenshot of this message to ")
        + QLatin1String(MakerInfo::SupportAddress);
}

void ReportApplicationError(Platform &platform, const QString &location, int line, const QString &description)
{
    MessageBoxRequest request;
    request.text = applicationErrorText(location, line, description);
    request.title = QStringLiteral("Application Error");
    request.buttons = MessageButtons::Ok;
    request.icon = MessageIcon::Warning;
    platform.messageBox(request);
}

QString describeFailure(std::exception_ptr failure)
{
    try {
        // Rethrowing is the way to match the stored exception by its type; the first catch that
        // fits gives the text.
        std::rethrow_exception(failure);
    } catch (const AppError &error) {
        return error.description();
    } catch (const std::bad_alloc &) {
        // std::bad_alloc derives from std::exception, so it has to be caught ahead of it to get
        // this text.
        return QStringLiteral("Out of memory");
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("Unexpected failure");
    }
}

void ReportingProcedure::report(int line, std::exception_ptr failure)
{
    ReportApplicationError(m_platform, m_location, line, describeFailure(failure));
}

} // namespace kestrune
