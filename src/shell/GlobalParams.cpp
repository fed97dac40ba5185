/*
 * Loads the shared global parameters from Global.ini in the application data folder. LoadGlobalIni
 * reads the file whole, SequentialItemReader cuts it into comma- or line-separated items, and
 * readItems stores the first 24 of them in GlobalP, numeric ones through itemToInt16. A failure to
 * open, read or parse puts built-in defaults in GlobalP and rewrites the file with defaultFile;
 * DeBugMe then logs the resulting values.
 */
#include "shell/GlobalParams.h"

#include "platform/Cp1252.h"
#include "shell/DebugLog.h"
#include "shell/ReceivedFiles.h"
#include "shell/ShellState.h"

#include <QFile>
#include <QStringList>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// A label shorter than three characters gives the built-in caption: the empty item a blank line
// reads as, or "ID", is replaced, while "CII" stays.
QString labelOr(const QString& label, const QString& builtIn)
{
    return label.size() >= 3 ? label : builtIn;
}

} // namespace

QString GlobalParms::socialLabel() const
{
    return labelOr(SocialText, u"Social Security Number"_s);
}

QString GlobalParms::ciiLabel() const
{
    return labelOr(CIItext, u"CII Number"_s);
}

QString GlobalParms::fbiLabel() const
{
    return labelOr(FBItext, u"FBI Number"_s);
}

QString GlobalParms::docLabel() const
{
    return labelOr(DOCtext, u"DOC Number"_s);
}

SequentialItemReader::SequentialItemReader(QByteArray bytes)
    : bytes_(std::move(bytes))
{
}

// Each call yields one item. Nothing comes back once the bytes are used up and the last item did
// not end in a comma: "a," gives "a", then an empty item, then nothing, and empty input gives
// nothing at once.
std::optional<QByteArray> SequentialItemReader::next()
{
    const qsizetype n = bytes_.size();
    while (pos_ < n && isBlank(bytes_[pos_]))
        ++pos_;
    if (pos_ >= n) {
        if (!std::exchange(afterComma_, false))
            return std::nullopt;
        return QByteArray();
    }

    QByteArray item;
    if (bytes_[pos_] == '"') {
        // A quoted item runs to the next quote, with no escape for an inner quote; an unclosed
        // quote takes the rest of the bytes. Blanks inside the quotes are kept.
        const qsizetype close = bytes_.indexOf('"', pos_ + 1);
        const qsizetype end = close < 0 ? n : close;
        item = bytes_.mid(pos_ + 1, end - pos_ - 1);
        pos_ = close < 0 ? n : close + 1;
        // Whatever stands between the closing quote and the item's end is not
        // part of the value.
        while (pos_ < n && bytes_[pos_] != ',' && !isLineEnd(bytes_[pos_]))
            ++pos_;
    } else {
        const qsizetype start = pos_;
        while (pos_ < n && bytes_[pos_] != ',' && !isLineEnd(bytes_[pos_]))
            ++pos_;
        qsizetype end = pos_;
        while (end > start && isBlank(bytes_[end - 1]))
            --end;
        item = bytes_.mid(start, end - start);
    }

    afterComma_ = false;
    // One separator is consumed: a comma, CR with an optional LF, or a lone LF. So "a\r\nb" gives
    // two items, and a blank line gives one empty item.
    if (pos_ < n) {
        if (bytes_[pos_] == ',') {
            afterComma_ = true;
            ++pos_;
        } else if (bytes_[pos_] == '\r') {
            ++pos_;
            if (pos_ < n && bytes_[pos_] == '\n')
                ++pos_;
        } else {
            ++pos_;
        }
    }
    return item;
}

// Reads an optional sign, digits and an optional fraction from the trimmed item and ignores
// whatever follows: "12abc" gives 12, while "abc", "-" or an empty item give 0 rather than
// failing. A rounded value outside the 16-bit range, such as "40000", gives nothing.
std::optional<std::int16_t> itemToInt16(const QByteArray& item)
{
    const QByteArray text = item.trimmed();
    qsizetype i = 0;
    QByteArray number;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        number += text[i++];
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        number += text[i++];
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        number += text[i++];
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            number += text[i++];
            digits = true;
        }
    }
    if (!digits)
        return std::int16_t{0};
    bool ok = false;
    // Halves go to the even neighbour, as the settings' own writer rounds.
    const double value = std::nearbyint(number.toDouble(&ok));
    if (!ok || !(value >= -32768.0 && value <= 32767.0))
        return std::nullopt;
    return static_cast<std::int16_t>(value);
}

GlobalParameters::GlobalParameters(const ShellState& shell, const DebugLog& log, MessageBoxes& boxes)
    : shell_(shell)
    , log_(log)
    , boxes_(boxes)
{
}

QString GlobalParameters::filePath() const
{
    return shell_.AppDataPath + u"/Global.ini"_s;
}

bool GlobalParameters::SaveGlobalIni(const QByteArray& payload)
{
    return ReplaceFileWhole(filePath(), payload + "\r\n");
}

QByteArray GlobalParameters::defaultFile()
{
    // One line per item, in readItems's order for items 1 to 17; items 1 to 16 hold the values
    // setDefaults sets, the lone blanks reading back as empty.
    static const char* const lines[] = {" ",      "Coach",   "1", " ", " ", "Primary", "Scribe", " ", "Subject",
                                        "1",      "Any Law Enforcement Agency", "HNT", "2", "1", "0", "0",
                                        "0"};
    QByteArray file;
    for (const char* line : lines)
        file += QByteArray(line) + "\r\n";
    return file;
}

bool GlobalParameters::readItems(const QByteArray& bytes)
{
    SequentialItemReader reader(bytes);
    auto text = [](const QByteArray& item) { return cp1252::decode(item); };
    // All 24 items must be present or the load fails; later bytes are ignored, and items 17, 18
    // and 20 to 23 are read only to be skipped. Fields stored before a failing item keep their new
    // values until setDefaults runs.
    for (int index = 1; index <= 24; ++index) {
        const std::optional<QByteArray> item = reader.next();
        if (!item)
            return false;
        std::int16_t* number = nullptr;
        switch (index) {
        case 1: GlobalP.CIItext = text(*item); break;
        case 2: GlobalP.CoachText = text(*item); break;
        case 3: number = &GlobalP.DateFormat; break;
        case 4: GlobalP.DOCtext = text(*item); break;
        case 5: GlobalP.FBItext = text(*item); break;
        case 6: GlobalP.PrimText = text(*item); break;
        case 7: GlobalP.ScribeText = text(*item); break;
        case 8: GlobalP.SocialText = text(*item); break;
        case 9: GlobalP.TargText = text(*item); break;
        case 10: GlobalP.UsePOL = text(*item); break;
        case 11: GlobalP.AgencyText = text(*item); break;
        case 12: GlobalP.TeamText = text(*item); break;
        case 13: number = &GlobalP.Reserved13; break;
        case 14: number = &GlobalP.Reserved14; break;
        case 15: number = &GlobalP.Reserved15; break;
        case 16: number = &GlobalP.Reserved16; break;
        case 19: GlobalP.PhoneStyle = text(*item); break;
        // Only an item of exactly "1" marks the records read-only; "1.0" or a quoted " 1" does
        // not.
        case 24: GlobalP.RecordsReadOnly = *item == "1"; break;
        default: break;
        }
        // Text that is not a number reads as 0, but an out-of-range number fails the whole load.
        if (number) {
            const std::optional<std::int16_t> value = itemToInt16(*item);
            if (!value)
                return false;
            *number = *value;
        }
    }
    return true;
}

void GlobalParameters::setDefaults()
{
    GlobalP.CIItext.clear();
    GlobalP.CoachText = u"Coach"_s;
    GlobalP.DateFormat = 1;
    GlobalP.DOCtext.clear();
    GlobalP.FBItext.clear();
    GlobalP.PrimText = u"Primary"_s;
    GlobalP.ScribeText = u"Scribe"_s;
    GlobalP.SocialText.clear();
    GlobalP.TargText = u"Subject"_s;
    GlobalP.UsePOL = u"1"_s;
    GlobalP.AgencyText = u"Any Law Enforcement Agency"_s;
    GlobalP.TeamText = u"HNT"_s;
    GlobalP.Reserved13 = 2;
    GlobalP.Reserved14 = 1;
    GlobalP.Reserved15 = 0;
    GlobalP.Reserved16 = 0;
    GlobalP.RecordsReadOnly = false;
}

bool GlobalParameters::LoadGlobalIni()
{
    GlobalP.RecordsReadOnly = false;
    QFile file(filePath());
    bool read = file.open(QIODevice::ReadOnly);
    if (read) {
        const QByteArray bytes = file.readAll();
        // An error while reading counts as a failed load, just as a malformed file does.
        read = file.error() == QFileDevice::NoError && readItems(bytes);
        file.close();
    }
    if (read) {
        DeBugMe(0);
        return true;
    }
    // PhoneStyle keeps what it holds: item 19 when the file got that far.
    setDefaults();
    // When even the default file cannot be written the defaults are in
    // GlobalP already, and the next transfer brings a new file.
    ReplaceFileWhole(filePath(), defaultFile());
    DeBugMe(1);
    return false;
}

void GlobalParameters::DeBugMe(int flag)
{
    // Logged as one record with the lines joined by CR LF; only the ten fields listed here appear,
    // not the team, agency, phone style or read-only flag.
    const QStringList lines{
        u"------------------------Gloabal Parms List------------------"_s,
        flag == 1 ? u" (Sub Called after ERROR!)"_s : u" (Sub Called after successful load.)"_s,
        u"GlobalP.TargText = "_s + GlobalP.TargText,
        u"GlobalP.PrimText = "_s + GlobalP.PrimText,
        u"GlobalP.ScribeText = "_s + GlobalP.ScribeText,
        u"GlobalP.CoachText = "_s + GlobalP.CoachText,
        u"GlobalP.CIItext = "_s + GlobalP.CIItext,
        u"GlobalP.DateFormat = "_s + QString::number(GlobalP.DateFormat),
        u"GlobalP.DOCtext = "_s + GlobalP.DOCtext,
        u"GlobalP.FBItext = "_s + GlobalP.FBItext,
        u"GlobalP.SocialText = "_s + GlobalP.SocialText,
        u"GlobalP.UsePOL = "_s + GlobalP.UsePOL,
        QString(53, u'-'),
    };
    // With test mode off the log reports success and writes nothing; a failed write only beeps, so
    // loading carries on.
    logOrBeep(log_, boxes_, cp1252::encode(lines.join(u"\r\n"_s)));
}

} // namespace qev
