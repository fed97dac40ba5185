#include "tools/DvrPageXml.h"

#include "tools/DvrPage.h"

// The system's reader is built with DTD support, and so with its bound on
// the growth of entities, which its header declares only when told.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string_view>

namespace qev::dvr {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kXhtml = "http://www.w3.org/1999/xhtml"sv;

// Between a name's namespace and its local part, in the names the reader
// gives: no name holds it, though a namespace may.
constexpr XML_Char kSeparator = '\n';

// What the page's elements spelled as HTML may grow to; a page without
// entities of its own never comes near it.
constexpr size_t kMaxHtmlBytes = 2 * size_t(DvrPageLimits::kMaxSourceBytes);

// What entities may expand to before the reader holds them to its bound on
// their growth (a hundred times the document's own bytes).
constexpr unsigned long long kEntityExpansionBytes = 64 * 1024;

// ---------------------------------------------------------------------------
// The reader's memory. Its allocator takes no user data, so the region it
// works in is found here; only the parser's process, which has one thread,
// reads a document.

XmlMemory* memory = nullptr;

constexpr size_t kHeader = alignof(std::max_align_t);

void* allocate(size_t size)
{
    if (size > SIZE_MAX - kHeader)
        return nullptr;
    auto* at = static_cast<char*>(memory->allocate(memory->userdata, size + kHeader));
    if (!at)
        return nullptr;
    std::memcpy(at, &size, sizeof size);
    return at + kHeader;
}

void* reallocate(void* old, size_t size)
{
    void* fresh = allocate(size);
    if (fresh && old) {
        size_t had = 0;
        std::memcpy(&had, static_cast<char*>(old) - kHeader, sizeof had);
        std::memcpy(fresh, old, std::min(had, size));
    }
    return fresh;
}

void release(void*) {}

// ---------------------------------------------------------------------------
// Names.

struct Name {
    std::string_view space;
    std::string_view local;
};

Name split(const XML_Char* name)
{
    const std::string_view whole(name);
    const size_t at = whole.rfind(kSeparator);
    if (at == std::string_view::npos)
        return {{}, whole};
    return {whole.substr(0, at), whole.substr(at + 1)};
}

bool isLower(char c)
{
    return c >= 'a' && c <= 'z';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A name spelled as HTML spells its elements and attributes; one spelled
// otherwise is no HTML element or attribute, and is not written.
bool isHtmlName(std::string_view name, bool attribute)
{
    return !name.empty() && isLower(name.front()) && std::all_of(name.begin(), name.end(), [attribute](char c) {
               return isLower(c) || isDigit(c) || (attribute && c == '-');
           });
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements HTML writes without an end tag.
bool isVoid(std::string_view name)
{
    return isOneOf(name, {"area"sv, "base"sv, "br"sv, "col"sv, "embed"sv, "hr"sv, "img"sv, "input"sv, "link"sv,
                          "meta"sv, "param"sv, "source"sv, "track"sv, "wbr"sv});
}

// Elements whose content is never shown (scripts run nowhere here, and the
// rest hold markup for another browser or for later); HTML reads their
// content as text up to the end tag, so none of it is written.
bool isUnshown(std::string_view name)
{
    return isOneOf(name, {"script"sv, "style"sv, "iframe"sv, "noembed"sv, "noframes"sv, "noscript"sv, "template"sv});
}

// Elements whose content HTML reads as text, though with character
// references: only their text is written.
bool holdsText(std::string_view name)
{
    return name == "title"sv || name == "textarea"sv;
}

bool isXhtmlElement(const Name& name)
{
    return name.space == kXhtml && isHtmlName(name.local, false);
}

// These hold raw text in HTML, where the page's escapes would show.
std::string_view writtenName(std::string_view name)
{
    return name == "xmp"sv || name == "plaintext"sv ? "pre"sv : name;
}

// ---------------------------------------------------------------------------
// The elements of an XHTML page as HTML spells them: every element not void
// closed (a self-closed <title/> or <script/> is empty, not open to the end),
// text and CDATA escaped. What is open is told by depth alone, since nothing
// is written inside an unshown element, nor an element inside one that holds
// text only.

class Spelling {
public:
    Spelling(char* buffer, size_t capacity)
        : out_(buffer)
        , capacity_(capacity)
    {
    }

    bool full() const { return full_; }
    const char* data() const { return out_; }
    size_t size() const { return size_; }

    void start(const XML_Char* name, const XML_Char** attributes)
    {
        ++depth_;
        if (unshownAt_ > 0)
            return;
        const Name element = split(name);
        const bool html = isXhtmlElement(element);
        if (html && isUnshown(element.local)) {
            unshownAt_ = depth_;
            return;
        }
        // Elements of other vocabularies give their text, as do elements
        // inside one that holds text only.
        if (!html || textOnlyAt_ > 0)
            return;
        const std::string_view written = writtenName(element.local);
        put("<"sv);
        put(written);
        for (const XML_Char** at = attributes; *at; at += 2) {
            const Name attribute = split(at[0]);
            if (!attribute.space.empty() || !isHtmlName(attribute.local, true))
                continue;
            put(" "sv);
            put(attribute.local);
            put("=\""sv);
            putEscaped(at[1], std::strlen(at[1]));
            put("\""sv);
        }
        put(">"sv);
        if (holdsText(written))
            textOnlyAt_ = depth_;
    }

    void end(const XML_Char* name)
    {
        const int depth = depth_--;
        if (unshownAt_ > 0) {
            if (depth == unshownAt_)
                unshownAt_ = 0;
            return;
        }
        const Name element = split(name);
        if (!isXhtmlElement(element) || (textOnlyAt_ > 0 && depth > textOnlyAt_))
            return;
        if (depth == textOnlyAt_)
            textOnlyAt_ = 0;
        const std::string_view written = writtenName(element.local);
        if (!isVoid(written)) {
            put("</"sv);
            put(written);
            put(">"sv);
        }
    }

    void text(const XML_Char* text, int length)
    {
        if (unshownAt_ == 0)
            putEscaped(text, size_t(length));
    }

    // An entity the document's external definitions name (those of XHTML):
    // HTML knows the same names.
    void entity(const XML_Char* name)
    {
        const std::string_view entity(name);
        const bool named = !entity.empty() && std::all_of(entity.begin(), entity.end(), [](char c) {
            return isLower(c) || isDigit(c) || (c >= 'A' && c <= 'Z');
        });
        if (unshownAt_ == 0 && named) {
            put("&"sv);
            put(entity);
            put(";"sv);
        }
    }

    void put(std::string_view text)
    {
        if (full_ || text.size() > capacity_ - size_) {
            full_ = true;
            return;
        }
        std::memcpy(out_ + size_, text.data(), text.size());
        size_ += text.size();
    }

private:
    void putEscaped(const char* text, size_t length)
    {
        size_t from = 0;
        for (size_t at = 0; at < length && !full_; ++at) {
            const char c = text[at];
            const std::string_view escape = c == '<'   ? "&lt;"sv
                                            : c == '>' ? "&gt;"sv
                                            : c == '&' ? "&amp;"sv
                                            : c == '"' ? "&quot;"sv
                                                       : std::string_view();
            if (escape.empty())
                continue;
            putPart(text + from, at - from);
            put(escape);
            from = at + 1;
        }
        putPart(text + from, length - from);
    }

    // Text that may not fit whole: what fits is written, up to a character's
    // end.
    void putPart(const char* text, size_t length)
    {
        if (full_)
            return;
        if (length <= capacity_ - size_) {
            put(std::string_view(text, length));
            return;
        }
        size_t fits = capacity_ - size_;
        while (fits > 0 && (static_cast<unsigned char>(text[fits]) & 0xC0) == 0x80)
            --fits;
        put(std::string_view(text, fits));
        full_ = true;
    }

    char* out_;
    size_t capacity_;
    size_t size_ = 0;
    bool full_ = false;
    int depth_ = 0;
    // The depth of the unshown element, or of the one holding text only,
    // that is open; 0 for none.
    int unshownAt_ = 0;
    int textOnlyAt_ = 0;
};

// ---------------------------------------------------------------------------
// The reading.

struct Reading {
    XML_Parser parser = nullptr;
    bool rootSeen = false;
    bool xhtml = false;
    Spelling* spelling = nullptr;
    alignas(Spelling) unsigned char spellingSpace[sizeof(Spelling)];
};

Reading& readingOf(void* data)
{
    return *static_cast<Reading*>(data);
}

void stopWhenFull(Reading& reading)
{
    if (reading.spelling->full())
        XML_StopParser(reading.parser, XML_FALSE);
}

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes)
{
    Reading& reading = readingOf(data);
    reading.spelling->start(name, attributes);
    stopWhenFull(reading);
}

void XMLCALL endElement(void* data, const XML_Char* name)
{
    Reading& reading = readingOf(data);
    reading.spelling->end(name);
    stopWhenFull(reading);
}

void XMLCALL characters(void* data, const XML_Char* text, int length)
{
    Reading& reading = readingOf(data);
    reading.spelling->text(text, length);
    stopWhenFull(reading);
}

void XMLCALL skippedEntity(void* data, const XML_Char* name, int parameterEntity)
{
    Reading& reading = readingOf(data);
    if (!parameterEntity)
        reading.spelling->entity(name);
    stopWhenFull(reading);
}

// The root tells what the document is: an XHTML page is spelled as HTML from
// here on; of another document nothing more is wanted than whether it is one.
void XMLCALL root(void* data, const XML_Char* name, const XML_Char** attributes)
{
    Reading& reading = readingOf(data);
    reading.rootSeen = true;
    reading.xhtml = split(name).space == kXhtml;
    if (!reading.xhtml) {
        XML_SetElementHandler(reading.parser, nullptr, nullptr);
        return;
    }
    auto* buffer = static_cast<char*>(memory->allocate(memory->userdata, kMaxHtmlBytes));
    reading.spelling = new (reading.spellingSpace) Spelling(buffer, kMaxHtmlBytes);
    reading.spelling->put("<!DOCTYPE html>"sv);
    XML_SetElementHandler(reading.parser, startElement, endElement);
    XML_SetCharacterDataHandler(reading.parser, characters);
    XML_SetSkippedEntityHandler(reading.parser, skippedEntity);
    startElement(data, name, attributes);
}

} // namespace

XmlReading readXml(const char* utf8, size_t size, bool whole, unsigned long salt, XmlMemory with)
{
    memory = &with;
    XmlReading result;
    const XML_Memory_Handling_Suite suite{allocate, reallocate, release};
    // The text is UTF-8 whatever its declaration says: it was decoded as the
    // type or the declaration told, before it came here.
    const XML_Parser parser = XML_ParserCreate_MM("UTF-8", &suite, &kSeparator);
    if (!parser || size > size_t(INT32_MAX))
        return result;
    XML_SetHashSalt(parser, salt);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, kEntityExpansionBytes);
    Reading reading;
    reading.parser = parser;
    XML_SetUserData(parser, &reading);
    XML_SetElementHandler(parser, root, nullptr);
    const XML_Status status = XML_Parse(parser, utf8, int(size), whole ? XML_TRUE : XML_FALSE);
    const XML_Error error = XML_GetErrorCode(parser);
    const bool stopped = status == XML_STATUS_ERROR && error == XML_ERROR_ABORTED;
    const bool expandedPast = status == XML_STATUS_ERROR && error == XML_ERROR_AMPLIFICATION_LIMIT_BREACH;
    if (status == XML_STATUS_ERROR && !stopped && !expandedPast)
        return result;
    // Read well as far as it went: whole, or up to one of the bounds. A
    // document cut before its root is told by its source.
    result.kind = reading.xhtml ? XmlReading::Kind::Page : XmlReading::Kind::Document;
    result.cut = !whole || stopped || expandedPast;
    if (reading.xhtml) {
        result.html = reading.spelling->data();
        result.htmlSize = reading.spelling->size();
    }
    return result;
}

} // namespace qev::dvr
