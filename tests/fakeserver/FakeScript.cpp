/*
 * Records what a fake server does on one connection as an ordered list of steps. Each builder
 * appends one Step and returns the script, so calls chain. Expect steps carry bytes, or a compiled
 * pattern with its source text; sends carry bytes, pauses a duration, and redirects a port and
 * time limit. Steps and received bytes can be rendered as one-line text for failure reports.
 */
#include "fakeserver/FakeScript.h"

namespace qev::test {

using namespace Qt::StringLiterals;

QString printable(const QByteArray& bytes)
{
    constexpr qsizetype shownLimit = 200;
    QString text;
    for (qsizetype i = 0; i < bytes.size() && i < shownLimit; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // The backslash is escaped as well, so a literal backslash in the data cannot be read as
        // an escape; for example, byte 0x0A shows as \x0a.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\')
            text += QChar(char16_t(byte));
        else
            text += u"\\x%1"_s.arg(uint(byte), 2, 16, QChar(u'0'));
    }
    // Only the first 200 bytes are shown, and the total tells how much was cut, e.g. "... (350
    // bytes)".
    if (bytes.size() > shownLimit)
        text += u"... (%1 bytes)"_s.arg(bytes.size());
    return u"\""_s + text + u"\""_s;
}

QString Script::Step::describe() const
{
    switch (kind) {
    case Kind::ExpectPrefix: return u"expect prefix %1"_s.arg(printable(bytes));
    case Kind::ExpectEquals: return u"expect %1"_s.arg(printable(bytes));
    case Kind::ExpectMatch: return u"expect match /%1/"_s.arg(patternText);
    case Kind::AwaitMatch: return u"await match /%1/"_s.arg(patternText);
    case Kind::ExpectJoined: return u"expect joined %1"_s.arg(printable(bytes));
    case Kind::ExpectUntil: return u"expect until %1"_s.arg(printable(bytes));
    case Kind::Send: return u"send %1"_s.arg(printable(bytes));
    case Kind::Pause: return u"pause %1 ms"_s.arg(ms);
    case Kind::Redirect: return u"redirect to port %1"_s.arg(port);
    case Kind::Close: return u"close"_s;
    case Kind::Serve: return u"serve"_s;
    }
    // Reached only for a kind value outside the enum, since every case above returns.
    return {};
}

Script& Script::expectPrefix(const QByteArray& prefix, int withinMs)
{
    steps_.push_back({Step::Kind::ExpectPrefix, prefix, {}, {}, withinMs, 0});
    return *this;
}

Script& Script::expect(const QByteArray& message, int withinMs)
{
    steps_.push_back({Step::Kind::ExpectEquals, message, {}, {}, withinMs, 0});
    return *this;
}

Script& Script::expectMatch(const QString& pattern, int withinMs)
{
    // Anchoring makes the whole message match rather than part of it, and DotMatchesEverything
    // lets . cross line breaks inside a message.
    QRegularExpression whole(QRegularExpression::anchoredPattern(pattern),
                             QRegularExpression::DotMatchesEverythingOption);
    // The raw pattern is kept beside the compiled one because the server rebuilds it with other
    // anchors to find where a message starts or ends within a read.
    steps_.push_back({Step::Kind::ExpectMatch, {}, whole, pattern, withinMs, 0});
    return *this;
}

Script& Script::awaitMatch(const QString& pattern, int withinMs)
{
    QRegularExpression anywhere(pattern, QRegularExpression::DotMatchesEverythingOption);
    steps_.push_back({Step::Kind::AwaitMatch, {}, anywhere, pattern, withinMs, 0});
    return *this;
}

Script& Script::expectJoined(const QByteArray& message, int withinMs)
{
    steps_.push_back({Step::Kind::ExpectJoined, message, {}, {}, withinMs, 0});
    return *this;
}

Script& Script::expectUntil(const QByteArray& suffix, int withinMs)
{
    steps_.push_back({Step::Kind::ExpectUntil, suffix, {}, {}, withinMs, 0});
    return *this;
}

Script& Script::send(const QByteArray& message)
{
    steps_.push_back({Step::Kind::Send, message, {}, {}, 0, 0});
    return *this;
}

Script& Script::sendEach(const QList<QByteArray>& messages)
{
    // Each message becomes its own Send step, so each gets its own write and its own send pause.
    for (const QByteArray& message : messages)
        send(message);
    return *this;
}

Script& Script::pause(int ms)
{
    steps_.push_back({Step::Kind::Pause, {}, {}, {}, ms, 0});
    return *this;
}

Script& Script::redirect(quint16 port, int withinMs)
{
    steps_.push_back({Step::Kind::Redirect, {}, {}, {}, withinMs, port});
    return *this;
}

Script& Script::close()
{
    steps_.push_back({Step::Kind::Close, {}, {}, {}, 0, 0});
    return *this;
}

Script& Script::serve()
{
    steps_.push_back({Step::Kind::Serve, {}, {}, {}, 0, 0});
    return *this;
}

} // namespace qev::test
