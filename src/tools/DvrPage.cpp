#include "tools/DvrPage.h"

#include "platform/Cp1252.h"

#include <QList>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

using L = DvrPageLimits;

enum class Kind { Other, Table, RowGroup, Row, Cell };

struct Element {
    QString name;
    Kind kind = Kind::Other;
};

// The shape of a table as the layout will build it: every row as wide as the
// widest, and as many rows as any cell spans into.
struct Table {
    qsizetype element = 0; // its place on the stack
    qint64 rows = 0;
    qint64 rowsSpanned = 0;
    qint64 column = 0; // next column of the current row
    qint64 columns = 0;
    qint64 paidCells = 0;
};

struct Attribute {
    QStringView name;
    QStringView value;
    bool hasValue = false;
};

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAttributeName(QStringView name)
{
    if (name.isEmpty() || !(isAsciiLetter(name.front()) || name.front() == u'_'))
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u':' || c == u'.';
    });
}

const QSet<QString>& voidElements()
{
    static const QSet<QString> names{u"area"_s,  u"base"_s,    u"basefont"_s, u"bgsound"_s, u"br"_s,
                                     u"col"_s,   u"embed"_s,   u"frame"_s,    u"hr"_s,      u"img"_s,
                                     u"input"_s, u"isindex"_s, u"keygen"_s,   u"link"_s,    u"meta"_s,
                                     u"param"_s, u"source"_s,  u"track"_s,    u"wbr"_s};
    return names;
}

// Starts of blocks that end an open paragraph.
const QSet<QString>& paragraphEnders()
{
    static const QSet<QString> names{
        u"address"_s, u"article"_s, u"aside"_s, u"blockquote"_s, u"center"_s, u"dd"_s,      u"dir"_s,
        u"div"_s,     u"dl"_s,      u"dt"_s,    u"fieldset"_s,   u"figure"_s, u"footer"_s,  u"form"_s,
        u"h1"_s,      u"h2"_s,      u"h3"_s,    u"h4"_s,         u"h5"_s,     u"h6"_s,      u"header"_s,
        u"hr"_s,      u"li"_s,      u"menu"_s,  u"nav"_s,        u"ol"_s,     u"p"_s,       u"pre"_s,
        u"section"_s, u"table"_s,   u"ul"_s};
    return names;
}

bool isTablePart(const QString& name)
{
    return name == u"table"_s || name == u"tr"_s || name == u"td"_s || name == u"th"_s || name == u"thead"_s ||
           name == u"tbody"_s || name == u"tfoot"_s;
}

// Reads the page once, front to back, and writes what the layout gets.
class PageWriter {
public:
    explicit PageWriter(QStringView html)
        : in_(html)
    {
    }

    DvrPage run()
    {
        while (!cut_ && at_ < in_.size()) {
            const qsizetype open = in_.indexOf(u'<', at_);
            const qsizetype textEnd = open < 0 ? in_.size() : open;
            if (textEnd > at_)
                text(in_.sliced(at_, textEnd - at_));
            at_ = textEnd;
            if (!cut_ && open >= 0)
                markup();
        }
        popTo(0);
        return {out_, true, cut_};
    }

private:
    // Everything inside a table costs more the deeper the table lies.
    qint64 weight() const { return tables_.isEmpty() ? 1 : qint64(1) << (tables_.size() - 1); }

    bool pay(qint64 cost)
    {
        if (spent_ + cost > L::kBudget) {
            cut_ = true;
            return false;
        }
        spent_ += cost;
        return true;
    }

    void text(QStringView t)
    {
        const qint64 w = weight();
        for (const QChar c : t) {
            const bool escaped = c == u'<';
            if (!pay((escaped ? 4 : 1) * w))
                return;
            if (escaped)
                out_ += u"&lt;"_s;
            else
                out_ += c;
        }
    }

    void skipPast(QStringView end, qsizetype from)
    {
        const qsizetype found = in_.indexOf(end, from);
        at_ = found < 0 ? in_.size() : found + end.size();
    }

    void markup()
    {
        const QStringView rest = in_.sliced(at_);
        if (rest.startsWith(u"<!--")) {
            skipPast(u"-->", at_ + 4);
            return;
        }
        if (rest.size() >= 2 && (rest[1] == u'!' || rest[1] == u'?')) {
            skipPast(u">", at_ + 2);
            return;
        }
        const bool isEnd = rest.size() >= 2 && rest[1] == u'/';
        const qsizetype nameAt = at_ + (isEnd ? 2 : 1);
        if (nameAt >= in_.size() || !isAsciiLetter(in_[nameAt])) {
            text(u"<");
            ++at_;
            return;
        }
        const qsizetype n = in_.size();
        qsizetype i = nameAt;
        while (i < n && !isSpace(in_[i]) && in_[i] != u'/' && in_[i] != u'>')
            ++i;
        const QString name = in_.sliced(nameAt, i - nameAt).toString().toLower();
        QList<Attribute> attributes;
        bool ended = false;
        while (i < n) {
            if (in_[i] == u'>') {
                ended = true;
                ++i;
                break;
            }
            if (isSpace(in_[i]) || in_[i] == u'/') {
                ++i;
                continue;
            }
            const qsizetype nameStart = i;
            while (i < n && !isSpace(in_[i]) && in_[i] != u'/' && in_[i] != u'>' &&
                   (in_[i] != u'=' || i == nameStart))
                ++i;
            Attribute attribute;
            attribute.name = in_.sliced(nameStart, i - nameStart);
            while (i < n && isSpace(in_[i]))
                ++i;
            if (i < n && in_[i] == u'=') {
                ++i;
                while (i < n && isSpace(in_[i]))
                    ++i;
                attribute.hasValue = true;
                if (i < n && (in_[i] == u'"' || in_[i] == u'\'')) {
                    const qsizetype close = in_.indexOf(in_[i], i + 1);
                    if (close < 0) {
                        i = n;
                        break;
                    }
                    attribute.value = in_.sliced(i + 1, close - i - 1);
                    i = close + 1;
                } else {
                    const qsizetype valueStart = i;
                    while (i < n && !isSpace(in_[i]) && in_[i] != u'>')
                        ++i;
                    attribute.value = in_.sliced(valueStart, i - valueStart);
                }
            }
            attributes.append(attribute);
        }
        // Reading markup is work too, whether or not it is kept.
        const qint64 read = i - at_;
        at_ = i;
        if (!ended) {
            // A tag the page never ends shows nothing.
            at_ = n;
            return;
        }
        if (!pay(read))
            return;
        if (isEnd) {
            endTag(name);
            return;
        }
        if (name == u"script"_s || name == u"style"_s) {
            // Neither is run or applied: a style sheet's cost grows with its
            // rules times the elements.
            const qsizetype close = in_.indexOf(u"</"_s + name, at_, Qt::CaseInsensitive);
            at_ = close < 0 ? n : close;
            return;
        }
        startTag(name, attributes);
        if (name == u"title"_s || name == u"textarea"_s) {
            const qsizetype close = in_.indexOf(u"</"_s + name, at_, Qt::CaseInsensitive);
            const qsizetype end = close < 0 ? n : close;
            text(in_.sliced(at_, end - at_));
            at_ = end;
        }
    }

    // An element that stays open pays for its end tag with its start.
    bool writeStart(const QString& name, const QList<Attribute>& attributes, qsizetype endTag = 0)
    {
        QString tag = u'<' + name;
        for (const Attribute& attribute : attributes) {
            if (!isAttributeName(attribute.name))
                continue;
            tag += u' ' + attribute.name.toString().toLower();
            if (!attribute.hasValue)
                continue;
            tag += u"=\""_s;
            for (const QChar c : attribute.value) {
                if (c == u'"')
                    tag += u"&quot;"_s;
                else if (c == u'<')
                    tag += u"&lt;"_s;
                else if (c == u'>')
                    tag += u"&gt;"_s;
                else
                    tag += c;
            }
            tag += u'"';
        }
        tag += u'>';
        if (!pay((L::kTagCost + tag.size() + endTag) * weight()))
            return false;
        out_ += tag;
        return true;
    }

    void open(const QString& name, Kind kind, const QList<Attribute>& attributes)
    {
        if (!writeStart(name, attributes, name.size() + 3))
            return;
        stack_.append({name, kind});
        if (name == u"p"_s)
            ++openParagraphs_;
        if (kind == Kind::Table)
            tables_.append(Table{stack_.size() - 1});
    }

    void popTo(qsizetype size)
    {
        while (stack_.size() > size) {
            const Element top = stack_.takeLast();
            out_ += u"</"_s + top.name + u'>';
            if (top.name == u"p"_s)
                --openParagraphs_;
            if (top.kind == Kind::Table)
                tables_.removeLast();
        }
    }

    // Closes the innermost open element of that name, but never one outside
    // the cell or table the page is in.
    void closeInScope(QStringView name, std::initializer_list<QStringView> boundaries = {})
    {
        for (qsizetype k = stack_.size() - 1; k >= 0; --k) {
            const Element& element = stack_[k];
            if (element.name == name) {
                popTo(k);
                return;
            }
            if (element.kind == Kind::Cell || element.kind == Kind::Table ||
                std::find(boundaries.begin(), boundaries.end(), element.name) != boundaries.end())
                return;
        }
    }

    void startTag(const QString& name, const QList<Attribute>& attributes)
    {
        if (openParagraphs_ > 0 && paragraphEnders().contains(name))
            closeInScope(u"p");
        if (name == u"li"_s)
            closeInScope(u"li", {u"ul", u"ol"});
        if (name == u"dt"_s || name == u"dd"_s) {
            closeInScope(u"dt", {u"dl"});
            closeInScope(u"dd", {u"dl"});
        }
        if ((name == u"option"_s || name == u"optgroup"_s) && !stack_.isEmpty() &&
            stack_.last().name == u"option"_s)
            popTo(stack_.size() - 1);
        if (isTablePart(name)) {
            tablePart(name, attributes);
            return;
        }
        if (voidElements().contains(name)) {
            writeStart(name, attributes);
            return;
        }
        if (stack_.size() >= L::kMaxDepth)
            return;
        open(name, Kind::Other, attributes);
    }

    void endTag(const QString& name)
    {
        if (droppedTables_ > 0 && isTablePart(name)) {
            if (name == u"table"_s)
                --droppedTables_;
            return;
        }
        if (!isTablePart(name)) {
            closeInScope(name);
            return;
        }
        if (tables_.isEmpty())
            return;
        const qsizetype table = tables_.last().element;
        for (qsizetype k = stack_.size() - 1; k >= table; --k) {
            if (stack_[k].name == name) {
                popTo(k);
                return;
            }
        }
    }

    // Where the current table's rows sit: the table, or its open row group.
    qsizetype rowParent() const
    {
        const qsizetype table = tables_.last().element;
        return stack_.size() > table + 1 && stack_[table + 1].kind == Kind::RowGroup ? table + 1 : table;
    }

    qsizetype openRow() const
    {
        const qsizetype row = rowParent() + 1;
        return stack_.size() > row && stack_[row].kind == Kind::Row ? row : -1;
    }

    bool payCells(Table& table)
    {
        const qint64 cells = std::max(table.rows, table.rowsSpanned) * std::max<qint64>(table.columns, 1);
        if (!pay((cells - table.paidCells) * L::kCellCost * weight()))
            return false;
        table.paidCells = cells;
        return true;
    }

    bool startRow(const QList<Attribute>& attributes)
    {
        popTo(rowParent() + 1);
        Table& table = tables_.last();
        ++table.rows;
        table.column = 0;
        if (!payCells(table))
            return false;
        open(u"tr"_s, Kind::Row, attributes);
        return !cut_;
    }

    void startCell(const QString& name, QList<Attribute> attributes)
    {
        const qsizetype row = openRow();
        if (row < 0) {
            if (!startRow({}))
                return;
        } else {
            popTo(row + 1);
        }
        qint64 spans[2] = {1, 1};
        QString spanTexts[2];
        for (Attribute& attribute : attributes) {
            const int which = attribute.name.compare(u"colspan", Qt::CaseInsensitive) == 0   ? 0
                              : attribute.name.compare(u"rowspan", Qt::CaseInsensitive) == 0 ? 1
                                                                                              : -1;
            if (which < 0)
                continue;
            bool number = false;
            const qint64 span = attribute.value.trimmed().left(9).toLongLong(&number);
            spans[which] = number ? std::clamp<qint64>(span, 1, 1000) : 1;
            spanTexts[which] = QString::number(spans[which]);
            attribute.value = spanTexts[which];
        }
        Table& table = tables_.last();
        table.column += spans[0];
        table.columns = std::max(table.columns, table.column);
        table.rowsSpanned = std::max(table.rowsSpanned, table.rows - 1 + spans[1]);
        if (!payCells(table))
            return;
        open(name, Kind::Cell, attributes);
    }

    void tablePart(const QString& name, const QList<Attribute>& attributes)
    {
        if (droppedTables_ > 0 || (name == u"table"_s && (tables_.size() >= L::kMaxTableDepth ||
                                                          stack_.size() >= L::kMaxDepth))) {
            // A table too deep to lay out runs on as text, a row to a line.
            if (name == u"table"_s)
                ++droppedTables_;
            if (name == u"tr"_s || name == u"table"_s)
                writeStart(u"br"_s, {});
            else if (name == u"td"_s || name == u"th"_s)
                text(u" ");
            return;
        }
        if (name == u"table"_s) {
            // A table straight inside another goes into a cell of its own.
            if (!tables_.isEmpty()) {
                const qsizetype row = openRow();
                if (row < 0 || stack_.size() <= row + 1 || stack_[row + 1].kind != Kind::Cell)
                    startCell(u"td"_s, {});
            }
            if (!cut_)
                open(name, Kind::Table, attributes);
            return;
        }
        // A row or cell outside any table: only its content shows.
        if (tables_.isEmpty())
            return;
        if (name == u"tr"_s)
            startRow(attributes);
        else if (name == u"td"_s || name == u"th"_s)
            startCell(name, attributes);
        else {
            popTo(tables_.last().element + 1);
            open(name, Kind::RowGroup, attributes);
        }
    }

    QStringView in_;
    qsizetype at_ = 0;
    QString out_;
    qint64 spent_ = 0;
    bool cut_ = false;
    QList<Element> stack_;
    QList<Table> tables_;
    int droppedTables_ = 0;
    // Most blocks close an open paragraph; without one there is none to look for.
    int openParagraphs_ = 0;
};

} // namespace

DvrPage boundedHtmlPage(QStringView html)
{
    return PageWriter(html).run();
}

DvrPage boundedPlainPage(QStringView text)
{
    if (text.size() <= L::kMaxPlainChars)
        return {text.toString(), false, false};
    return {text.first(L::kMaxPlainChars).toString(), false, true};
}

DvrPage boundedPage(QByteArrayView body, QStringView contentType)
{
    const bool utf8 = contentType.contains(u"charset=utf-8", Qt::CaseInsensitive);
    const bool html = contentType.trimmed().startsWith(u"text/html", Qt::CaseInsensitive);
    // Decoding is work too: only what the bounds can use is decoded.
    const qsizetype usable = html ? L::kMaxSourceBytes : L::kMaxPlainChars * (utf8 ? 4 : 1);
    const QByteArrayView source = body.first(std::min(body.size(), usable));
    const QString text = utf8 ? QString::fromUtf8(source) : cp1252::decode(source);
    DvrPage page = html ? boundedHtmlPage(text) : boundedPlainPage(text);
    page.html = html;
    page.cut = page.cut || source.size() < body.size();
    return page;
}

} // namespace qev
