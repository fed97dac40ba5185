#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

namespace qev {

// A numbered run-time error raised by a codec: its number, the name of the
// raising class and a description, so a caller can report or log all three.
class CodecError : public std::exception {
public:
    CodecError(qint32 number, QString source, QString description)
        : m_number(number), m_source(std::move(source)), m_description(std::move(description)),
          m_what(m_description.toUtf8())
    {
    }

    qint32 number() const { return m_number; }
    const QString& source() const { return m_source; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    qint32 m_number;
    QString m_source;
    QString m_description;
    QByteArray m_what;
};

} // namespace qev
