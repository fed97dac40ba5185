/*
 * Turns the parser's tree into the reduced HTML the layout gets, with every tag and character paid
 * for from one LayoutBudget. PageWriter::run writes the head and the title, then walks the body
 * with an explicit stack of frames; each frame's role picks the handler (flow, row or cell) for
 * its next child, and a frame writes its end tag when it is popped. Tables keep a shape record in
 * tables_ that stays in step with their frames, so cells can be paid for as rows widen. When the
 * budget runs out the walk stops, and run closes whatever is still open.
 */
#include "tools/DvrPageWriter.h"

#include "tools/DvrLayoutBudget.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace qev::dvr {

namespace {

// A document node keeps its children in another union member than an element; callers pass only
// document, element or template nodes.
const GumboVector& childrenOf(const GumboNode* node)
{
    return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

// Template nodes count as elements here, while an element of the same tag in SVG or MathML does
// not.
bool isElement(const GumboNode* node, GumboTag tag)
{
    return (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) && node->v.element.tag == tag &&
           node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

QString attributeOf(const GumboNode* node, const char* name)
{
    const GumboAttribute* attribute = gumbo_get_attribute(&node->v.element.attributes, name);
    // An absent attribute and an empty one read the same to every caller.
    return attribute ? QString::fromUtf8(attribute->value) : QString();
}

// The element this program writes for an HTML element of the page; none for
// one that only gives its text.
QStringView writtenName(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_P:
        return u"p";
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_CAPTION:
        // Sectioning, form and definition list elements all become a plain div; only their block
        // break and alignment survive.
        return u"div";
    case GUMBO_TAG_H1:
        return u"h1";
    case GUMBO_TAG_H2:
        return u"h2";
    case GUMBO_TAG_H3:
        return u"h3";
    case GUMBO_TAG_H4:
        return u"h4";
    case GUMBO_TAG_H5:
        return u"h5";
    case GUMBO_TAG_H6:
        return u"h6";
    case GUMBO_TAG_UL:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_MENU:
        return u"ul";
    case GUMBO_TAG_OL:
        return u"ol";
    case GUMBO_TAG_LI:
        return u"li";
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_PLAINTEXT:
        return u"pre";
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG:
        return u"b";
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_VAR:
    case GUMBO_TAG_DFN:
        return u"i";
    case GUMBO_TAG_U:
    case GUMBO_TAG_INS:
        return u"u";
    default:
        return {};
    }
}

bool isBlock(QStringView name)
{
    // Every written name but b, i and u is a block, including li, headings and pre: it gets a new
    // block and may carry an alignment.
    return name != u"b" && name != u"i" && name != u"u";
}

// Elements whose content is never shown: scripts and style sheets are neither
// run nor applied, and the rest hold markup as text or for another browser.
bool isHidden(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_COLGROUP:
        return true;
    default:
        return false;
    }
}

// "left", "center" or "right", as the page says it; else nothing.
QString alignmentOf(const GumboNode* node)
{
    // Trimmed and lower-cased, so " Center" matches too.
    const QString align = attributeOf(node, "align").trimmed().toLower();
    if (align == u"left"_s || align == u"center"_s || align == u"right"_s)
        return align;
    if (align == u"middle"_s)
        return u"center"_s;
    return {};
}

// A cell's span as browsers read it: the digits at its start, 1 without.
qint64 spanOf(const GumboNode* cell, const char* name)
{
    const QString value = attributeOf(cell, name).trimmed();
    qint64 span = 0;
    qsizetype digits = 0;
    for (const QChar c : value) {
        if (c < u'0' || c > u'9')
            break;
        // The running value is clamped at each digit so that a long run of digits cannot overflow.
        span = std::min<qint64>(span * 10 + (c.unicode() - u'0'), 1'000'000);
        ++digits;
    }
    // Examples: "3px" gives 3, "0" and "abc" give 1, "99999999" gives 1000.
    return digits == 0 || span < 1 ? 1 : std::min<qint64>(span, 1000);
}

// The shape of a table as the layout will build it: every row as wide as the
// widest, and as many rows as any cell spans into.
struct Table {
    // Rows that held at least one cell so far.
    qint64 rows = 0;
    // The last row any rowspan reaches, counting rows from 1: a cell of rowspan 3 in row 2 makes
    // it 4.
    qint64 rowsSpanned = 0;
    qint64 columns = 0;
    // Cells already paid for, so each row pays only for the growth.
    qint64 paidCells = 0;
    // Kept until the first row, since the start tag is written only then.
    QString attributes;
    bool written = false; // its start tag is written with its first row
};

// Which handler a frame's children go to: Table takes rows, Row takes cells, LooseTable and
// LooseRow flatten a table, Flow and Cell take any node.
enum class Role { Flow, Table, Row, Cell, LooseTable, LooseRow };

struct Frame {
    const GumboNode* node = nullptr;
    Role role = Role::Flow;
    // What is walked: the node's children, or the rows or cells it holds.
    std::vector<const GumboNode*> children;
    // Index of the next child to walk.
    size_t next = 0;
    // The end tag written when the frame ends, if any.
    QStringView end;
    // Whether popping the frame starts a new block in the budget.
    bool block = false;
};

// Walks the parser's tree front to back, without recursion (a page may nest
// as deep as it likes), and writes what the layout gets.
class PageWriter {
public:
    DvrPage run(const GumboOutput& output)
    {
        // The head and title are written before the walk, so a title costs before any body text.
        out_ += u"<html><head>"_s;
        title(output.root);
        out_ += u"</head><body>"_s;
        walk(output.root);
        // The walk stops early only when the budget is cut; open frames are closed innermost first
        // so the output stays well nested.
        for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame)
            out_ += frame->end;
        frames_.clear();
        out_ += u"</body></html>"_s;
        return {out_, true, budget_.cut()};
    }

private:
    // Everything inside a table costs more the deeper the table lies.
    qint64 weight() const { return tables_.empty() ? 1 : qint64(1) << (tables_.size() - 1); }

    // The page's title, when its head has one.
    void title(const GumboNode* root)
    {
        // Only the first title directly under head is used; head itself is hidden from the walk,
        // so it is never written twice.
        for (const GumboNode* head : children(root)) {
            if (!isElement(head, GUMBO_TAG_HEAD))
                continue;
            for (const GumboNode* child : children(head)) {
                if (!isElement(child, GUMBO_TAG_TITLE))
                    continue;
                QString text;
                // Only text and whitespace children make up the title; any other child is left
                // out.
                for (const GumboNode* part : children(child))
                    if (part->type == GUMBO_NODE_TEXT || part->type == GUMBO_NODE_WHITESPACE)
                        text += QString::fromUtf8(part->v.text.text);
                out_ += u"<title>"_s;
                budget_.text(text, out_, 1, LayoutBudget::Mode::Markup);
                out_ += u"</title>"_s;
                budget_.newBlock();
                return;
            }
        }
    }

    // Copied into a vector so that a frame can index its children by position.
    static std::vector<const GumboNode*> children(const GumboNode* node)
    {
        const GumboVector& list = childrenOf(node);
        std::vector<const GumboNode*> nodes(list.length);
        for (unsigned k = 0; k < list.length; ++k)
            nodes[k] = static_cast<const GumboNode*>(list.data[k]);
        return nodes;
    }

    // Written elements still open.
    int depth() const { return openElements_; }

    // Writes a start tag that stays open until its frame ends; it pays for
    // its end tag too.
    bool writeStart(QStringView name, const QString& attributes, bool block)
    {
        const QString tag = u"<"_s + name.toString() + attributes + u'>';
        // The cost includes the end tag, whose length is name.size() + 3: for "<p>" it is kTagCost
        // + 3 + 4, times weight().
        if (!budget_.pay((L::kTagCost + tag.size() + name.size() + 3) * weight()))
            return false;
        if (block)
            budget_.newBlock();
        out_ += tag;
        return true;
    }

    bool writeEmpty(QStringView tag)
    {
        // An empty tag has no end tag to pay for, and always starts a new block.
        if (!budget_.pay((L::kTagCost + tag.size()) * weight()))
            return false;
        budget_.newBlock();
        out_ += tag;
        return true;
    }

    void push(Frame frame)
    {
        // Only frames that wrote a start tag count toward depth(), matching the decrement in pop.
        if (!frame.end.isEmpty())
            ++openElements_;
        frames_.push_back(std::move(frame));
    }

    void pop()
    {
        Frame& frame = frames_.back();
        if (!frame.end.isEmpty()) {
            out_ += frame.end;
            --openElements_;
            // Keeps preformatted_ equal to the number of pre frames still open.
            if (frame.end == u"</pre>")
                --preformatted_;
            if (frame.block)
                budget_.newBlock();
        }
        // Each Table frame owns the last entry of tables_; popping both together keeps weight()
        // and row() on the right table.
        if (frame.role == Role::Table)
            tables_.pop_back();
        if (frame.role == Role::LooseTable)
            --looseTables_;
        frames_.pop_back();
    }

    void walk(const GumboNode* root)
    {
        push({root, Role::Flow, children(root), 0, {}, false});
        // Once the budget is cut nothing more is written; run closes the remaining frames.
        while (!frames_.empty() && !budget_.cut()) {
            Frame& top = frames_.back();
            if (top.next == top.children.size()) {
                pop();
                continue;
            }
            // next is advanced before the handler may push, so this frame resumes at the following
            // child.
            const GumboNode* node = top.children[top.next++];
            switch (top.role) {
            case Role::Table:
                row(node);
                break;
            case Role::Row:
                cell(node);
                break;
            case Role::LooseTable:
                // Rows of a table too deep to lay out run on as text, a row
                // to a line.
                if (writeEmpty(u"<br>"))
                    push({node, Role::LooseRow, cellsOf(node), 0, {}, false});
                break;
            case Role::LooseRow:
                if (budget_.text(u" ", out_, weight(), LayoutBudget::Mode::Markup))
                    push({node, Role::Flow, children(node), 0, {}, false});
                break;
            case Role::Flow:
            case Role::Cell:
                flow(node);
                break;
            }
        }
    }

    void flow(const GumboNode* node)
    {
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            // Inside any open pre the text keeps its white space.
            budget_.text(QString::fromUtf8(node->v.text.text), out_, weight(),
                         preformatted_ > 0 ? LayoutBudget::Mode::Preformatted : LayoutBudget::Mode::Markup);
            return;
        case GUMBO_NODE_ELEMENT:
            break;
        default:
            return;
        }
        const GumboElement& element = node->v.element;
        // A hidden tag is dropped in any namespace, before the namespace check below.
        if (isHidden(element.tag))
            return;
        // Foreign content gives its text without a written tag.
        if (element.tag_namespace != GUMBO_NAMESPACE_HTML) {
            push({node, Role::Flow, children(node), 0, {}, false});
            return;
        }
        switch (element.tag) {
        case GUMBO_TAG_TABLE:
            table(node);
            return;
        case GUMBO_TAG_BR:
            writeEmpty(u"<br>");
            return;
        case GUMBO_TAG_HR:
            writeEmpty(u"<hr>");
            return;
        case GUMBO_TAG_IMG:
        case GUMBO_TAG_IMAGE:
            // No picture is fetched: a picture is its alternative text, and
            // so takes no room of its own, floating or not.
            budget_.text(attributeOf(node, "alt"), out_, weight(), LayoutBudget::Mode::Markup);
            return;
        default:
            break;
        }
        const QStringView name = writtenName(element.tag);
        // Unwritten elements and those past the depth limit pass their children on inline, in a
        // frame with no end tag.
        if (name.isEmpty() || depth() >= L::kMaxDepth) {
            push({node, Role::Flow, children(node), 0, {}, false});
            return;
        }
        const bool block = isBlock(name);
        QString attributes;
        // Lists, list items and pre carry no alignment; other blocks keep left, center or right.
        if (block && name != u"ul" && name != u"ol" && name != u"li" && name != u"pre") {
            if (const QString align = alignmentOf(node); !align.isEmpty())
                attributes = u" align=\""_s + align + u'"';
        }
        // When the tag cannot be paid for, the element and all its content are skipped.
        if (!writeStart(name, attributes, block))
            return;
        if (name == u"pre")
            ++preformatted_;
        push({node, Role::Flow, children(node), 0, endTagOf(name), block});
    }

    static QStringView endTagOf(QStringView name)
    {
        // Static, so the views stored in Frame::end stay valid after this returns.
        static const QString ends[] = {u"</p>"_s,  u"</div>"_s, u"</h1>"_s, u"</h2>"_s, u"</h3>"_s,
                                       u"</h4>"_s, u"</h5>"_s,  u"</h6>"_s, u"</ul>"_s, u"</ol>"_s,
                                       u"</li>"_s, u"</pre>"_s, u"</b>"_s,  u"</i>"_s,  u"</u>"_s,
                                       u"</table>"_s, u"</tr>"_s, u"</td>"_s, u"</th>"_s};
        for (const QString& end : ends)
            if (QStringView(end).sliced(2, end.size() - 3) == name)
                return end;
        return {};
    }

    void table(const GumboNode* node)
    {
        // Captions go before the table; rows, in order, are all the table
        // holds.
        std::vector<const GumboNode*> captions;
        std::vector<const GumboNode*> rows;
        for (const GumboNode* child : children(node)) {
            if (isElement(child, GUMBO_TAG_CAPTION)) {
                captions.push_back(child);
            } else if (isElement(child, GUMBO_TAG_TR)) {
                rows.push_back(child);
            } else if (isElement(child, GUMBO_TAG_TBODY) || isElement(child, GUMBO_TAG_THEAD) ||
                       isElement(child, GUMBO_TAG_TFOOT)) {
                for (const GumboNode* row : children(child))
                    if (isElement(row, GUMBO_TAG_TR))
                        rows.push_back(row);
            }
        }
        // A table lays out flat inside a flattened table, past the table depth limit, or when
        // table, tr and td would not fit under kMaxDepth.
        if (looseTables_ > 0 || tables_.size() >= size_t(L::kMaxTableDepth) || depth() + 3 > L::kMaxDepth) {
            ++looseTables_;
            push({node, Role::LooseTable, std::move(rows), 0, {}, false});
        } else {
            QString attributes;
            const GumboAttribute* border = gumbo_get_attribute(&node->v.element.attributes, "border");
            // Any border other than "0" becomes border="1"; a missing border gives none.
            if (border && QString::fromUtf8(border->value).trimmed() != u"0"_s)
                attributes = u" border=\"1\""_s;
            tables_.push_back({});
            tables_.back().attributes = attributes;
            // The end tag stays empty until the first row writes the table's start tag, so a table
            // without cells writes nothing.
            push({node, Role::Table, std::move(rows), 0, {}, true});
        }
        // Pushed after the table frame, the captions are walked first and so come out before the
        // table.
        if (!captions.empty())
            push({node, Role::Flow, std::move(captions), 0, {}, false});
    }

    bool payCells(Table& table)
    {
        // Example: a first row of two cells, one with rowspan 3, gives max(1, 3) × 2 = 6 cells; a
        // second row of three plain cells gives 3 × 3 = 9, so 3 more are paid.
        const qint64 cells = std::max(table.rows, table.rowsSpanned) * std::max<qint64>(table.columns, 1);
        if (!budget_.pay((cells - table.paidCells) * L::kCellCost * weight()))
            return false;
        table.paidCells = cells;
        return true;
    }

    static std::vector<const GumboNode*> cellsOf(const GumboNode* row)
    {
        std::vector<const GumboNode*> cells;
        for (const GumboNode* child : children(row))
            if (isElement(child, GUMBO_TAG_TD) || isElement(child, GUMBO_TAG_TH))
                cells.push_back(child);
        return cells;
    }

    // A row is paid for whole, with the columns and rows its cells span,
    // before anything of it is written.
    void row(const GumboNode* node)
    {
        std::vector<const GumboNode*> cells = cellsOf(node);
        // A row without td or th adds nothing, not even to the row count.
        if (cells.empty())
            return;
        // Both references are taken before any push, as pushing may reallocate frames_.
        Frame& tableFrame = frames_.back();
        Table& table = tables_.back();
        ++table.rows;
        qint64 columns = 0;
        for (const GumboNode* cell : cells) {
            columns += spanOf(cell, "colspan");
            // rows - 1 is this row's index from 0, so a rowspan of 1 reaches just this row.
            table.rowsSpanned = std::max(table.rowsSpanned, table.rows - 1 + spanOf(cell, "rowspan"));
        }
        table.columns = std::max(table.columns, columns);
        if (!payCells(table))
            return;
        if (!table.written) {
            if (!writeStart(u"table", table.attributes, true))
                return;
            table.written = true;
            // The end tag is set after the frame was pushed, so the open element is counted by
            // hand to keep pop's decrement even.
            tableFrame.end = u"</table>";
            ++openElements_;
        }
        if (!writeStart(u"tr", {}, true))
            return;
        push({node, Role::Row, std::move(cells), 0, u"</tr>", true});
    }

    void cell(const GumboNode* node)
    {
        const qint64 columnSpan = spanOf(node, "colspan");
        const qint64 rowSpan = spanOf(node, "rowspan");
        QString attributes;
        // A span of 1 is the default and is not written.
        if (columnSpan > 1)
            attributes += u" colspan=\"%1\""_s.arg(columnSpan);
        if (rowSpan > 1)
            attributes += u" rowspan=\"%1\""_s.arg(rowSpan);
        if (const QString align = alignmentOf(node); !align.isEmpty())
            attributes += u" align=\""_s + align + u'"';
        const bool header = isElement(node, GUMBO_TAG_TH);
        if (!writeStart(header ? u"th" : u"td", attributes, true))
            return;
        push({node, Role::Cell, children(node), 0, header ? u"</th>" : u"</td>", true});
    }

    LayoutBudget budget_;
    QString out_;
    std::vector<Frame> frames_;
    std::vector<Table> tables_;
    // Written elements still open, as depth() reports.
    int openElements_ = 0;
    // Flattened tables still open; while above zero, every nested table is flattened too.
    int looseTables_ = 0;
    // Preformatted elements open.
    int preformatted_ = 0;
};


} // namespace

DvrPage writtenPage(const GumboOutput& tree, bool shortened)
{
    DvrPage page = PageWriter().run(tree);
    // The page counts as cut when the writer ran out of budget or the tree came from a shortened
    // body.
    page.cut = page.cut || shortened;
    return page;
}

} // namespace qev::dvr
