#pragma once

// What the text layout pays for the text of a DVR page, charged as the page
// is written, and the cut where the page goes past its budget.

#include "tools/DvrPage.h"

#include <QChar>
#include <QString>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace qev::dvr {

using L = DvrPageLimits;


// Charges the text the layout gets and keeps it within the budget: the
// characters, and every change of script or direction inside a paragraph
// (each is a run of its own, and breaking a paragraph into lines costs with
// the square of its runs). Drops what no page needs and what the layout
// pays for dearly: control characters, and combining marks past kMaxMarks on
// one base character.
class LayoutBudget {
public:
    bool cut() const { return cut_; }

    bool pay(qint64 cost)
    {
        if (cut_ || spent_ + cost > L::kBudget) {
            cut_ = true;
            return false;
        }
        spent_ += cost;
        return true;
    }

    // A new paragraph: its runs start afresh.
    void newBlock()
    {
        run_ = Run::None;
        script_ = QChar::Script_Unknown;
        strong_ = Strong::None;
        rightToLeft_ = false;
        marks_ = 0;
        word_ = 0;
        runs_ = 0;
        paragraph_.clear();
        lastBreak_ = 0;
    }

    // How the text is written: as plain text, where every line is a
    // paragraph; in markup, where a line break is a blank; or in markup's
    // preformatted text, where every line is a line of its own.
    enum class Mode { Plain, Markup, Preformatted };

    // Appends `in` to `out` as the layout gets it, each character's cost
    // times `weight`; markup escapes "<", ">" and "&". False once cut.
    bool text(QStringView in, QString& out, qint64 weight, Mode mode)
    {
        const bool markup = mode != Mode::Plain;
        const qsizetype n = in.size();
        // Where the layout may end a line, by its own rules, which look back
        // past the start of this text: the paragraph's text written before
        // joins it, whatever nodes, comments or dropped elements stood
        // between, so that the run is priced as the layout will see it.
        const qsizetype before = paragraph_.size();
        QString context = paragraph_;
        context += in;
        QTextBoundaryFinder lines(QTextBoundaryFinder::Line, context);
        for (qsizetype i = 0; i < n; ++i) {
            char32_t c = in[i].unicode();
            qsizetype units = 1;
            if (QChar::isHighSurrogate(c) && i + 1 < n && in[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(in[i].unicode(), in[i + 1].unicode());
                units = 2;
            }
            lines.setPosition(before + i);
            const bool opportunity = lines.isAtBoundary();
            if (!keep(c, opportunity, weight)) {
                if (cut_)
                    return false;
                i += units - 1;
                continue;
            }
            // A line of its own costs the layout as an element does.
            if (mode != Mode::Markup && (c == u'\n' || c == u'\r')) {
                newBlock();
                if (c == u'\n' && !pay(L::kTagCost * weight))
                    return false;
            }
            const QStringView written = markup && c == u'<'   ? u"&lt;"
                                        : markup && c == u'>' ? u"&gt;"
                                        : markup && c == u'&' ? u"&amp;"
                                                              : in.sliced(i, units);
            if (!pay(written.size() * weight))
                return false;
            out += written;
            if (opportunity)
                lastBreak_ = paragraph_.size();
            paragraph_ += in.sliced(i, units);
            i += units - 1;
        }
        // The rules look back past a place to break by a few characters at
        // most, and no further than kContext but for runs no page needs
        // (hundreds of blanks or marks in a row): a text split into many
        // nodes is not looked through again and again.
        const qsizetype from = std::max(lastBreak_ - kBeforeBreak, paragraph_.size() - kContext);
        if (from > 0 && (from >= kBeforeBreak || paragraph_.size() > 2 * kContext)) {
            paragraph_.remove(0, from);
            lastBreak_ -= from;
        }
        return true;
    }

private:
    enum class Run { None, Script, Number };

    // A blank the layout lets run past the line's end: it makes no word
    // longer. A blank that binds its neighbours (a no-break space) does.
    static bool isBreakingBlank(char32_t c)
    {
        return QChar::isSpace(c) && c != 0xA0 && c != 0x2007 && c != 0x202F;
    }

    enum class Strong { None, Left, Right };

    // A new run in the paragraph: the more runs a paragraph has, the more
    // each costs, since the layout works through the paragraph's runs again
    // for every line.
    bool payRun(qint64 weight)
    {
        ++runs_;
        return pay(L::kRunCost * (1 + runs_ / L::kRunsAtFirstCost) * weight);
    }

    // Whether `c` is written; pays for the run it starts. `lineBreak` when
    // the layout may end a line before it.
    bool keep(char32_t c, bool lineBreak, qint64 weight)
    {
        const QChar::Category category = QChar::category(c);
        if ((category == QChar::Other_Control && c != u'\t' && c != u'\n' && c != u'\r') ||
            category == QChar::Other_Surrogate)
            return false;
        const bool mark = QChar::isMark(c) || category == QChar::Other_Format;
        if (mark) {
            if (++marks_ > L::kMaxMarks)
                return false;
            // Marks stacked on one letter are shaped together, at every
            // repaint.
            if (marks_ > 1 && !pay((L::kStackedMarkCost - 1) * weight))
                return false;
        } else {
            marks_ = 0;
        }
        // A word wider than the line is broken anywhere, and the layout
        // looks through the rest of the word again for every line it breaks.
        // Words end where the layout may break a line, as it finds them.
        if (lineBreak)
            word_ = 0;
        if (!mark && !isBreakingBlank(c) && ++word_ > L::kLongWord && !pay((L::kLongWordCost - 1) * weight))
            return false;
        const QChar::Direction direction = QChar::direction(c);
        switch (direction) {
        case QChar::DirLRE:
        case QChar::DirRLE:
        case QChar::DirLRO:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            // Each opens or closes a run of its own.
            return payRun(weight);
        default:
            break;
        }
        // Every strong character sets the direction of the text after it,
        // whatever its script: the micro sign, letterlike symbols and the
        // marks of direction turn it as letters do, and each turn is a run.
        bool turn = false;
        if (direction == QChar::DirL || direction == QChar::DirR || direction == QChar::DirAL) {
            const Strong strong = direction == QChar::DirL ? Strong::Left : Strong::Right;
            turn = strong_ != Strong::None && strong_ != strong;
            strong_ = strong;
            if (strong == Strong::Right)
                rightToLeft_ = true;
        }
        const QChar::Script script = QChar::script(c);
        if (script != QChar::Script_Common && script != QChar::Script_Inherited && script != QChar::Script_Unknown) {
            if (run_ == Run::Script && script == script_)
                return !turn || payRun(weight);
            const bool change = run_ != Run::None;
            run_ = Run::Script;
            script_ = script;
            return !(change || turn) || payRun(weight);
        }
        // Digits between right-to-left letters are runs of their own.
        if (rightToLeft_ && (direction == QChar::DirEN || direction == QChar::DirAN) && run_ != Run::Number) {
            run_ = Run::Number;
            return payRun(weight);
        }
        return !turn || payRun(weight);
    }

    qint64 spent_ = 0;
    bool cut_ = false;
    Run run_ = Run::None;
    QChar::Script script_ = QChar::Script_Unknown;
    Strong strong_ = Strong::None;
    bool rightToLeft_ = false;
    int marks_ = 0;
    qint64 word_ = 0;
    qint64 runs_ = 0;
    // The end of the paragraph's text written so far, as the layout's line
    // breaking looks back at it.
    static constexpr qsizetype kContext = 128;
    static constexpr qsizetype kBeforeBreak = 8;
    QString paragraph_;
    // Where in it the layout may last break a line.
    qsizetype lastBreak_ = 0;
};

} // namespace qev::dvr
