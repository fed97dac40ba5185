#include "tools/DvrPageXml.h"

#include "tools/DvrPage.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace qev::dvr {

namespace {

constexpr QStringView kXhtml = u"http://www.w3.org/1999/xhtml";

// What the page's elements spelled as HTML may grow to; a page without
// entities of its own never comes near it.
constexpr qsizetype kMaxHtmlChars = 2 * DvrPageLimits::kMaxSourceBytes;

bool isLower(QChar c)
{
    return c >= u'a' && c <= u'z';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A name spelled as HTML spells its elements and attributes; one spelled
// otherwise is no HTML element or attribute, and is not written.
bool isHtmlName(QStringView name, bool attribute)
{
    return !name.isEmpty() && isLower(name.front()) && std::all_of(name.begin(), name.end(), [attribute](QChar c) {
               return isLower(c) || isDigit(c) || (attribute && c == u'-');
           });
}

bool isOneOf(QStringView name, std::initializer_list<QStringView> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements HTML writes without an end tag.
bool isVoid(QStringView name)
{
    return isOneOf(name, {u"area", u"base", u"br", u"col", u"embed", u"hr", u"img", u"input", u"link", u"meta",
                          u"param", u"source", u"track", u"wbr"});
}

// Elements whose content is never shown (scripts run nowhere here, and the
// rest hold markup for another browser or for later); HTML reads their
// content as text up to the end tag, so none of it is written.
bool isUnshown(QStringView name)
{
    return isOneOf(name, {u"script", u"style", u"iframe", u"noembed", u"noframes", u"noscript", u"template"});
}

// Elements whose content HTML reads as text, though with character
// references: only their text is written.
bool holdsText(QStringView name)
{
    return name == u"title" || name == u"textarea";
}

void appendEscaped(QString& out, QStringView text)
{
    out += text.toString().toHtmlEscaped();
}

// An open element of the page: the name of its end tag, if it has one, and
// what it holds.
struct Open {
    QString end;
    bool unshown = false;
    bool textOnly = false;
};

// Writes the elements of an XHTML page as HTML spells them: every element
// not void closed (a self-closed <title/> or <script/> is empty, not open to
// the end), text and CDATA escaped.
class HtmlSpelling {
public:
    explicit HtmlSpelling(QString& out)
        : out_(out)
    {
    }

    void start(const QXmlStreamReader& reader)
    {
        const QStringView name = reader.name();
        const bool html = reader.namespaceUri() == kXhtml && isHtmlName(name, false);
        if (unshown_ > 0 || (html && isUnshown(name))) {
            ++unshown_;
            open_.push_back({{}, true, false});
            return;
        }
        // Elements of other vocabularies give their text, as do elements
        // inside one that holds text only.
        if (!html || textOnly_ > 0) {
            open_.push_back({});
            return;
        }
        // These hold raw text in HTML, where the page's escapes would show.
        const QStringView written = name == u"xmp" || name == u"plaintext" ? u"pre" : name;
        out_ += u'<';
        out_ += written;
        const QXmlStreamAttributes attributes = reader.attributes();
        for (const QXmlStreamAttribute& attribute : std::as_const(attributes)) {
            if (!attribute.namespaceUri().isEmpty() || !isHtmlName(attribute.name(), true))
                continue;
            out_ += u' ';
            out_ += attribute.name();
            out_ += u"=\""_s;
            appendEscaped(out_, attribute.value());
            out_ += u'"';
        }
        out_ += u'>';
        Open open;
        if (!isVoid(written))
            open.end = written.toString();
        open.textOnly = holdsText(written);
        textOnly_ += open.textOnly ? 1 : 0;
        open_.push_back(std::move(open));
    }

    void end()
    {
        if (open_.empty())
            return;
        const Open& open = open_.back();
        if (!open.end.isEmpty()) {
            out_ += u"</"_s;
            out_ += open.end;
            out_ += u'>';
        }
        unshown_ -= open.unshown ? 1 : 0;
        textOnly_ -= open.textOnly ? 1 : 0;
        open_.pop_back();
    }

    void text(QStringView text)
    {
        if (unshown_ == 0)
            appendEscaped(out_, text);
    }

    // An entity the document's external definitions name (those of XHTML):
    // HTML knows the same names.
    void entity(QStringView name)
    {
        const bool named = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
            return (c.unicode() < 128 && c.isLetterOrNumber());
        });
        if (unshown_ == 0 && named) {
            out_ += u'&';
            out_ += name;
            out_ += u';';
        }
    }

private:
    QString& out_;
    std::vector<Open> open_;
    int unshown_ = 0;
    int textOnly_ = 0;
};

} // namespace

XmlPage xmlPageOf(const QString& text)
{
    XmlPage page;
    // Entities a document defines itself may expand without end; such a
    // document is read as HTML, within the parser's bounds.
    if (text.contains(u"<!ENTITY"))
        return page;
    QXmlStreamReader reader(text);
    HtmlSpelling spelling(page.html);
    bool rootSeen = false;
    bool xhtml = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (!rootSeen) {
                rootSeen = true;
                xhtml = reader.namespaceUri() == kXhtml;
                if (xhtml)
                    page.html += u"<!DOCTYPE html>"_s;
            }
            if (xhtml)
                spelling.start(reader);
            break;
        case QXmlStreamReader::EndElement:
            if (xhtml)
                spelling.end();
            break;
        case QXmlStreamReader::Characters:
            if (xhtml)
                spelling.text(reader.text());
            break;
        case QXmlStreamReader::EntityReference:
            if (xhtml)
                spelling.entity(reader.name());
            break;
        default:
            break;
        }
        if (page.html.size() > kMaxHtmlChars) {
            page.html.truncate(kMaxHtmlChars);
            page.cut = true;
            page.kind = XmlPage::Kind::Page;
            return page;
        }
    }
    if (reader.hasError() || !rootSeen) {
        page.html.clear();
        return page;
    }
    page.kind = xhtml ? XmlPage::Kind::Page : XmlPage::Kind::Document;
    if (!xhtml)
        page.html.clear();
    return page;
}

} // namespace qev::dvr
