#include "tools/DvrPageSource.h"

#include "tools/DvrPageCharset.h"

#include <QChar>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>

namespace qev::dvr {

namespace {

using L = DvrPageLimits;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The charset parameter of a content type, quoted or not, in any case.
QByteArray charsetParameter(QByteArrayView type)
{
    qsizetype at = type.indexOf(';');
    while (at >= 0 && at < type.size()) {
        ++at;
        const qsizetype nameEnd = [&] {
            qsizetype end = at;
            while (end < type.size() && type[end] != ';' && type[end] != '=')
                ++end;
            return end;
        }();
        const QByteArray name = type.sliced(at, nameEnd - at).trimmed().toByteArray().toLower();
        at = nameEnd;
        if (at == type.size() || type[at] == ';')
            continue;
        ++at; // "="
        // Blanks around "=" are read past, before a quote too.
        while (at < type.size() && isSpace(type[at]))
            ++at;
        QByteArray value;
        if (at < type.size() && type[at] == '"') {
            for (++at; at < type.size() && type[at] != '"'; ++at) {
                if (type[at] == '\\' && at + 1 < type.size())
                    ++at;
                value += type[at];
            }
            while (at < type.size() && type[at] != ';')
                ++at;
        } else {
            const qsizetype end = type.indexOf(';', at);
            value = type.sliced(at, (end < 0 ? type.size() : end) - at).trimmed().toByteArray();
            at = end;
        }
        if (name == "charset")
            return value;
    }
    return {};
}

// The label after "charset" in a <meta>'s content, as browsers find it.
QByteArray charsetInContent(QByteArrayView content)
{
    const QByteArray lower = content.toByteArray().toLower();
    for (qsizetype at = 0; (at = lower.indexOf("charset", at)) >= 0;) {
        at += 7;
        while (at < lower.size() && isSpace(lower[at]))
            ++at;
        if (at == lower.size() || lower[at] != '=')
            continue;
        ++at;
        while (at < lower.size() && isSpace(lower[at]))
            ++at;
        if (at == lower.size())
            return {};
        if (lower[at] == '"' || lower[at] == '\'') {
            const qsizetype end = lower.indexOf(lower[at], at + 1);
            return end < 0 ? QByteArray() : content.sliced(at + 1, end - at - 1).toByteArray();
        }
        qsizetype end = at;
        while (end < lower.size() && !isSpace(lower[end]) && lower[end] != ';')
            ++end;
        return content.sliced(at, end - at).toByteArray();
    }
    return {};
}

// Reads one attribute of a tag at `at`, as browsers do when they look for a
// page's character set before parsing it; false at the tag's end.
bool nextAttribute(QByteArrayView page, qsizetype& at, QByteArray& name, QByteArray& value)
{
    name.clear();
    value.clear();
    while (at < page.size() && (isSpace(page[at]) || page[at] == '/'))
        ++at;
    if (at >= page.size() || page[at] == '>')
        return false;
    for (; at < page.size(); ++at) {
        const char c = page[at];
        if ((c == '=' && !name.isEmpty()) || isSpace(c) || c == '/' || c == '>')
            break;
        name += char(QChar::toLower(uchar(c)));
    }
    while (at < page.size() && isSpace(page[at]))
        ++at;
    if (at >= page.size() || page[at] != '=')
        return true;
    ++at;
    while (at < page.size() && isSpace(page[at]))
        ++at;
    if (at < page.size() && (page[at] == '"' || page[at] == '\'')) {
        const char quote = page[at];
        for (++at; at < page.size() && page[at] != quote; ++at)
            value += page[at];
        ++at;
        return true;
    }
    for (; at < page.size() && !isSpace(page[at]) && page[at] != '>'; ++at)
        value += page[at];
    return true;
}

// A character set a page names in itself. A page that names UTF-16 there is
// not in it: its first bytes could not be read as they were; and a page
// naming the set of bytes as characters (x-user-defined) is taken as in the
// code page, as browsers do.
Charset namedInside(const Charset& named)
{
    if (named.isUtf16())
        return Charset::utf8();
    return named.name == "x-user-defined" ? Charset::codePage() : named;
}

// Elements whose content the parser takes as text up to their end tag, so
// that a <meta> in it is none.
bool holdsRawText(QByteArrayView name)
{
    static const char* const names[] = {"script", "style",   "textarea", "title",    "xmp",
                                        "iframe", "noembed", "noframes", "noscript", "plaintext"};
    return std::any_of(std::begin(names), std::end(names),
                       [&name](const char* n) { return name.compare(n, Qt::CaseInsensitive) == 0; });
}

// Where the end tag of `name` starts at or after `at`; the end when none.
qsizetype endTagOf(QByteArrayView page, QByteArrayView name, qsizetype at)
{
    if (name.compare("plaintext", Qt::CaseInsensitive) == 0)
        return page.size();
    for (; (at = page.indexOf("</", at)) >= 0; at += 2) {
        const qsizetype after = at + 2 + name.size();
        if (after <= page.size() && page.sliced(at + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0 &&
            (after == page.size() || isSpace(page[after]) || page[after] == '/' || page[after] == '>'))
            return at;
    }
    return page.size();
}

// The character set a <meta> in `start` names: the page's first bytes, read
// as browsers read them before parsing; or, `asParsed`, the page as far as it
// is read, where the parser meets a <meta> only outside elements whose
// content is text (browsers change to what a later <meta> names when nothing
// named the character set before, and read the page again).
std::optional<Charset> charsetOfMeta(QByteArrayView start, bool asParsed)
{
    const auto startsWith = [&start](qsizetype at, QByteArrayView what) {
        return start.size() - at >= what.size() &&
               start.sliced(at, what.size()).compare(what, Qt::CaseInsensitive) == 0;
    };
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    qsizetype at = 0;
    QByteArray name;
    QByteArray value;
    while (at < start.size()) {
        if (startsWith(at, "<!--")) {
            const qsizetype end = start.indexOf("-->", at + 2);
            if (end < 0)
                break;
            at = end + 3;
        } else if (startsWith(at, "<meta") && at + 5 < start.size() &&
                   (isSpace(start[at + 5]) || start[at + 5] == '/')) {
            at += 5;
            QByteArray charset;
            QByteArray content;
            bool contentType = false;
            while (nextAttribute(start, at, name, value)) {
                if (name == "charset" && charset.isEmpty())
                    charset = value.isEmpty() ? QByteArray(" ") : value;
                else if (name == "content")
                    content = value;
                else if (name == "http-equiv")
                    contentType = value.trimmed().toLower() == "content-type";
            }
            if (charset.isEmpty() && contentType)
                charset = charsetInContent(content);
            if (const std::optional<Charset> named = charsetNamed(charset))
                return namedInside(*named);
        } else if (start[at] == '<' && at + 1 < start.size() &&
                   (isLetter(start[at + 1]) || (start[at + 1] == '/' && at + 2 < start.size() && isLetter(start[at + 2])))) {
            const qsizetype nameAt = at + 1;
            while (at < start.size() && !isSpace(start[at]) && start[at] != '>')
                ++at;
            const QByteArrayView tag = start.sliced(nameAt, at - nameAt);
            while (nextAttribute(start, at, name, value)) {
            }
            ++at;
            if (asParsed && holdsRawText(tag))
                at = endTagOf(start, tag, at);
        } else if (startsWith(at, "<!") || startsWith(at, "</") || startsWith(at, "<?")) {
            const qsizetype end = start.indexOf('>', at);
            if (end < 0)
                break;
            at = end + 1;
        } else {
            ++at;
        }
    }
    return std::nullopt;
}


// The first type of a Content-Type header: a server and a script may each
// send one, and the network code joins them with ", ".
QByteArrayView firstType(QByteArrayView header)
{
    bool quoted = false;
    for (qsizetype at = 0; at < header.size(); ++at) {
        if (header[at] == '"')
            quoted = !quoted;
        else if (header[at] == '\\' && quoted)
            ++at;
        else if (header[at] == ',' && !quoted)
            return header.first(at);
    }
    return header;
}

// A character a type or subtype may hold.
bool isTokenCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// The type without its parameters, in lower case: up to a ";" or a blank, as
// browsers cut it. A type that is no "type/subtype" is none.
QByteArray essenceOf(QByteArrayView type)
{
    qsizetype at = 0;
    while (at < type.size() && isSpace(type[at]))
        ++at;
    qsizetype end = at;
    while (end < type.size() && type[end] != ';' && !isSpace(type[end]))
        ++end;
    const QByteArray essence = type.sliced(at, end - at).toByteArray().toLower();
    const qsizetype slash = essence.indexOf('/');
    const bool parses = slash > 0 && slash + 1 < essence.size() &&
                        std::all_of(essence.begin(), essence.end(),
                                    [](char c) { return c == '/' || isTokenCharacter(c); }) &&
                        essence.count('/') == 1;
    return parses ? essence : QByteArray();
}

bool isXmlType(const QByteArray& essence)
{
    return essence == "application/xhtml+xml" || essence == "text/xml" || essence == "application/xml" ||
           essence.endsWith("+xml");
}

// A type that says nothing of the body: browsers look at the body itself.
bool isUnknownType(const QByteArray& essence)
{
    return essence.isEmpty() || essence == "unknown/unknown" || essence == "application/unknown" || essence == "*/*";
}

// The body's first characters past a byte order mark and blanks, in lower
// case, as far as they are ASCII: enough to tell what markup it starts with.
QByteArray startOf(QByteArrayView body)
{
    qsizetype at = 0;
    int step = 1;
    int low = 0;
    if (body.startsWith("\xEF\xBB\xBF")) {
        at = 3;
    } else if (body.startsWith("\xFF\xFE")) {
        at = 2;
        step = 2;
    } else if (body.startsWith("\xFE\xFF")) {
        at = 2;
        step = 2;
        low = 1;
    }
    QByteArray start;
    for (; at + step <= body.size() && start.size() < 32; at += step) {
        const char c = body[at + low];
        if (step == 2 && body[at + 1 - low] != 0)
            break;
        if (start.isEmpty() && isSpace(c))
            continue;
        start += char(QChar::toLower(uchar(c)));
    }
    return start;
}

// Whether a body of no known type starts as an HTML page does, by the
// patterns browsers sniff for.
bool startsAsHtml(const QByteArray& start)
{
    static const char* const patterns[] = {"<!doctype html", "<html", "<head", "<script", "<iframe", "<h1",
                                           "<div",           "<font", "<table", "<a",      "<style",  "<title",
                                           "<b",             "<body", "<br",    "<p",      "<!--"};
    return std::any_of(std::begin(patterns), std::end(patterns), [&start](const char* pattern) {
        const qsizetype n = qsizetype(std::strlen(pattern));
        return start.size() > n && start.startsWith(pattern) && (start[n] == ' ' || start[n] == '>');
    });
}

// Whether a body of no known type is binary data, as browsers tell it from
// its first bytes: a byte no text holds, unless a byte order mark says it is
// text.
bool isBinary(QByteArrayView body)
{
    if (body.startsWith("\xFE\xFF") || body.startsWith("\xFF\xFE") || body.startsWith("\xEF\xBB\xBF"))
        return false;
    const QByteArrayView header = body.first(std::min<qsizetype>(body.size(), 1445));
    return std::any_of(header.begin(), header.end(), [](char c) {
        const uchar b = uchar(c);
        return b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F);
    });
}

// How a body is read: as an HTML page, as an XML document (by XML's
// character set rules, and by an XML reader), or as text; a body of no known
// type may be no text at all. The type says it; a body of no known type, or
// of an XML type, that starts with markup is read as a page, as browsers do.
enum class Reading { Html, Xml, Text, Binary };

Reading readingOf(QByteArrayView body, QStringView contentType)
{
    const QByteArray essence = essenceOf(firstType(contentType.toLatin1()));
    if (essence == "text/html")
        return Reading::Html;
    const QByteArray start = startOf(body);
    if (isXmlType(essence))
        return start.startsWith('<') ? Reading::Xml : Reading::Text;
    if (!isUnknownType(essence))
        return Reading::Text;
    if (startsAsHtml(start))
        return Reading::Html;
    if (start.startsWith("<?xml"))
        return Reading::Xml;
    return isBinary(body) ? Reading::Binary : Reading::Text;
}

// The encoding an XML declaration at the body's start names.
QByteArray encodingOfDeclaration(QByteArrayView body)
{
    if (!body.startsWith("<?xml"))
        return {};
    const QByteArrayView start = body.first(std::min(body.size(), L::kCharsetScanBytes));
    const QByteArrayView declaration = start.first(std::max<qsizetype>(0, start.indexOf("?>")));
    qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return {};
    at += 8;
    while (at < declaration.size() && isSpace(declaration[at]))
        ++at;
    if (at == declaration.size() || declaration[at] != '=')
        return {};
    ++at;
    while (at < declaration.size() && isSpace(declaration[at]))
        ++at;
    if (at == declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return {};
    const qsizetype end = declaration.indexOf(declaration[at], at + 1);
    return end < 0 ? QByteArray() : declaration.sliced(at + 1, end - at - 1).toByteArray();
}

} // namespace

Charset charsetOf(QByteArrayView body, QStringView contentType)
{
    // A byte order mark says it first, as in browsers.
    if (body.startsWith("\xEF\xBB\xBF"))
        return Charset::utf8();
    if (body.startsWith("\xFF\xFE"))
        return Charset::utf16le();
    if (body.startsWith("\xFE\xFF"))
        return Charset::utf16be();
    if (const std::optional<Charset> named = charsetNamed(charsetParameter(firstType(contentType.toLatin1()))))
        return *named;
    switch (readingOf(body, contentType)) {
    case Reading::Html:
        // The page's first bytes, then the page as the parser reads it; then
        // an XML declaration at its start, as browsers take it.
        if (const std::optional<Charset> named =
                charsetOfMeta(body.first(std::min(body.size(), L::kCharsetScanBytes)), false))
            return *named;
        if (const std::optional<Charset> named =
                charsetOfMeta(body.first(std::min(body.size(), L::kMaxSourceBytes)), true))
            return *named;
        if (const std::optional<Charset> named = charsetNamed(encodingOfDeclaration(body)))
            return namedInside(*named);
        return Charset::codePage();
    case Reading::Xml:
        // XML is UTF-8 unless it says otherwise.
        return namedInside(charsetNamed(encodingOfDeclaration(body)).value_or(Charset::utf8()));
    case Reading::Text:
    case Reading::Binary:
        break;
    }
    return Charset::codePage();
}

Source sourceOf(QByteArrayView body, QStringView contentType)
{
    Source source;
    const Reading reading = readingOf(body, contentType);
    if (reading == Reading::Binary) {
        source.binary = true;
        return source;
    }
    source.html = reading != Reading::Text;
    const Charset charset = charsetOf(body, contentType);
    // Decoding is work too: only what the bounds can use is decoded.
    const qsizetype usable = source.html          ? L::kMaxSourceBytes
                             : charset.isUtf16() ? L::kMaxPlainChars * 2 + 2
                                                 : L::kMaxPlainChars * 4;
    const QByteArrayView bytes = body.first(std::min(body.size(), usable));
    source.text = decoded(bytes, charset);
    source.cut = bytes.size() < body.size();
    source.xml = reading == Reading::Xml;
    return source;
}

} // namespace qev::dvr
