/*
 * Renders DemoLog as RTF: a fixed header naming one Arial font, then the title, then each entry's
 * header, optional bold label and lines, each closed by a hyphen rule. rtfText escapes raw text so
 * any byte can appear, and fragment wraps a single entry as a complete document for live updates.
 */
#include "demoserver/DemoLog.h"

namespace qev::demo {
namespace {

const QByteArray kHead = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n"
                         "\\viewkind4\\uc1\\pard\\f0\\fs20 ";
const QByteArray kRule = "-----------\\par ";

QByteArray entryRtf(const LogEntry& entry)
{
    // The header is always followed by a space and a paragraph mark, so the label or the first
    // line starts on a new line.
    QByteArray rtf = rtfText(entry.header) + " \\par ";
    if (!entry.label.isEmpty())
        rtf += "\\b " + rtfText(entry.label) + "\\b0\\par ";
    for (const QByteArray& line : entry.lines)
        rtf += rtfText(line) + "\\par ";
    return rtf + kRule;
}

} // namespace

DemoLog::DemoLog(QByteArray title, Appended appended)
    : title_(std::move(title))
    , appended_(appended)
{
}

void DemoLog::add(LogEntry entry)
{
    entries_.push_back(std::move(entry));
}

// Only the first entry with a matching header is labelled; later duplicates keep their labels.
bool DemoLog::setLabel(const QByteArray& header, const QByteArray& label)
{
    for (LogEntry& entry : entries_) {
        if (entry.header == header) {
            entry.label = label;
            return true;
        }
    }
    return false;
}

QByteArray DemoLog::rtf() const
{
    QByteArray rtf = kHead + rtfText(title_) + "\\par " + kRule;
    for (const LogEntry& entry : entries_)
        rtf += entryRtf(entry);
    // The box drops the closing paragraph mark as it loads the log; for a
    // live entry put before the last line break, an empty paragraph keeps it
    // on a line of its own.
    return rtf + (appended_ == Appended::BeforeTheLastLine ? "\\par }" : "}");
}

QByteArray DemoLog::fragment(const LogEntry& entry)
{
    // A fragment has no title and no leading rule, but uses the same head so it can be read as a
    // document on its own.
    return kHead + entryRtf(entry) + "}";
}

QByteArray stamp(const QDateTime& at)
{
    return at.toString(QStringLiteral("MM/dd/yyyy hh:mm:ss")).toLatin1();
}

QByteArray rtfText(const QByteArray& text)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray rtf;
    rtf.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // A CR LF pair makes one paragraph mark; a lone CR or LF also makes one.
        if (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (byte == '\n' || byte == '\r') {
            rtf += "\\par ";
        } else if (byte == '\\' || byte == '{' || byte == '}') {
            rtf += '\\';
            rtf += char(byte);
        } else if (byte < 0x20 || byte >= 0x80) {
            rtf += "\\'";
            rtf += hex[byte >> 4];
            rtf += hex[byte & 0xF];
        } else {
            rtf += char(byte);
        }
    }
    return rtf;
}

} // namespace qev::demo
