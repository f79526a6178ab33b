#pragma once

#include <QString>

#include <exception>

namespace kestrune {

// A run-time failure with a number and a description, as the error report shows it.
// Core code throws it; only the window turns it into a message.
class AppError : public std::exception
{
public:
    AppError(qint32 number, QString description)
        : m_number(number), m_description(std::move(description)) {}

    qint32 number() const { return m_number; }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return "kestrune::AppError"; }

private:
    qint32 m_number;
    QString m_description;
};

// Common run-time error numbers used across the program.
namespace ErrorNumber {
constexpr qint32 Overflow = 6;
constexpr qint32 OutOfMemory = 7;
constexpr qint32 FileNotFound = 53;
constexpr qint32 PermissionDenied = 70;
constexpr qint32 PathFileAccess = 75;
constexpr qint32 PathNotFound = 76;
constexpr qint32 InvalidCall = 5;
constexpr qint32 TypeMismatch = 13;
constexpr qint32 ObjectNotSet = 91;
constexpr qint32 CannotCreateObject = 429;
constexpr qint32 DialogBufferTooSmall = 20476;
}

} // namespace kestrune
