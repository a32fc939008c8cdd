#pragma once

#include <QString>

#include <stdexcept>

// An error raised with a number, a source and a description. Thrown by the
// few operations that fail loudly instead of returning a failure value, and
// caught where the operator's action started so it can be shown.
class RaisedError : public std::runtime_error
{
public:
    RaisedError(int number, QString source, QString description)
        : std::runtime_error(description.toStdString())
        , m_number(number)
        , m_source(std::move(source))
        , m_description(std::move(description))
    {
    }

    int number() const { return m_number; }
    const QString& source() const { return m_source; }
    const QString& description() const { return m_description; }

    // Well-known numbers.
    static constexpr int SubscriptOutOfRange = 9;
    static constexpr int ObjectNotSet = 91;

private:
    int m_number;
    QString m_source;
    QString m_description;
};
