/*
 * Builds a record sheet from a record table, master table, person types and global settings, then
 * checks the result. ReadRecordSheet turns one record into content, WriteRecordSheet lays that
 * content into a QTextDocument, and rtf::write serialises the document. Sheet holds all the inputs
 * with defaults and rebuilds on demand. The tests compare the plain text line by line, the exact
 * RTF, and the font size, weight and alignment of chosen blocks. Further cases check which items
 * appear for which values, that an unusable master index only drops prior events, and that record
 * text is escaped rather than read as markup.
 */
#include "records/RecordFixtures.h"

#include "records/MasterRecordFile.h"
#include "records/PersonTypes.h"
#include "records/RecordSheet.h"
#include "records/RecordTable.h"
#include "shell/GlobalParams.h"
#include "views/RtfReader.h"
#include "views/RtfWriter.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// A horizontal rule of 92 underscores, kept both as document text and as the RTF bytes it must
// serialise to.
const QString kRule = QString(92, u'_');
const QByteArray kRtfRule = QByteArray(92, '_');
// A fixed today keeps ages and the prior-event list stable. For example, a DOB of 12/25/1960 gives
// 65yrs because 12/25 has not yet come by 12/13/2026, while 1960/12/12 gives 66yrs.
const QDate kToday(2026, 12, 13);

// The records one sheet is read from, and the sheet built from them as a
// box of the program shows it (Tahoma 10 pt).
struct Sheet {
    RecordTable data;
    MasterTable master;
    PersonTypes types;
    GlobalParms globals;
    // The current event's case. A prior event with this case (A7) is left out of the Prior
    // Involved Cases list.
    QString caseNumber = u"A7"_s;
    // Record type index. The expected titles show that type 0 uses RecTargText (Subject Record
    // Sheet) and type 2 uses RecTypeNames[2] (Hostage Record Sheet).
    int type = 0;
    QTextDocument doc;

    Sheet()
    {
        types.RecTargText = "Subject";
        types.RecTypeNames[2] = "Hostage";
        // With DateFormat 1 dates read as 12/25/1960. One case below switches to 2 for a
        // year-first date.
        globals.DateFormat = 1;
        doc.setDefaultFont(QFont(u"Tahoma"_s, 10));
    }

    // Writes one cell of record 1 of the current type. Going by the expected sheets, (1,1) is the
    // first name, (3,7) the middle, (3,9) the last name, (3,10) the suffix and (1,2) the master
    // row index.
    void set(int fieldSet, int field, const QByteArray& text) { data.set(type, 1, fieldSet, field, text); }

    // Reads record 1 afresh on every call, so table or globals changes made after an earlier build
    // are seen by the next one.
    RecordSheetContent content() const
    {
        return ReadRecordSheet(data, type, 1, master, types, globals, caseNumber, kToday);
    }
    // With the default status and no photo, the status shows as the line (Photo Not Available).
    // With an empty status and a photo, the image takes that place.
    QTextDocument& build(const QString& status = u"Photo Not Available"_s, const QImage& photo = {})
    {
        WriteRecordSheet(doc, content(), status, photo);
        return doc;
    }
    // The text with each line break as CR LF, a picture as U+FFFC.
    QString text()
    {
        // toRawText keeps U+2029 between blocks and U+FFFC for an image. Turning the separators
        // into CR LF lets expectations read like the program's text.
        QString t = doc.toRawText();
        t.replace(QChar::ParagraphSeparator, u"\r\n"_s);
        return t;
    }
    // A trailing separator makes an empty last entry, which is why the expected lists end with
    // QString().
    QStringList lines() { return text().split(u"\r\n"_s); }
    QByteArray rtf() const { return rtf::write(doc); }
};

// Returns the first block whose whole text equals text, or an invalid block when none does.
// Callers assert validity before reading formats.
QTextBlock blockWithText(const QTextDocument& doc, const QString& text)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.text() == text)
            return b;
    return {};
}

// A person with every cell of the sheet filled, and three prior events of
// which one is the current event.
void fillEveryCell(Sheet& s)
{
    s.type = 2;
    // Labels of three or more characters replace the built-in ones. So SID and Inmate No show as
    // set, while the two-character ab falls back to CII Number.
    s.globals.SocialText = u"SID"_s;
    s.globals.CIItext = u"ab"_s;
    s.globals.DOCtext = u"Inmate No"_s;
    s.set(1, 0, "ID-77");
    s.set(1, 1, "Kim");
    // Picks master row 3, whose column 31 carries the event history set below.
    s.set(1, 2, "3");
    s.set(1, 3, "Held in the back office");
    s.set(1, 4, "Male");
    s.set(1, 5, "Asian");
    s.set(1, 6, "12/25/1960");
    s.set(1, 7, "5'10\"");
    s.set(1, 8, "180");
    s.set(1, 9, "Black");
    s.set(1, 10, "Brown");
    s.set(2, 0, "(555) 123-4567");
    s.set(2, 1, "(555) 987-6543");
    s.set(2, 2, "12 Main St");
    s.set(2, 3, "Springfield");
    s.set(2, 4, "Ontario -ON");
    s.set(2, 5, "12345");
    s.set(2, 6, "D1234567");
    s.set(2, 7, "123-45-6789");
    s.set(2, 8, "C99");
    s.set(2, 9, "F42");
    s.set(2, 10, "DOC-5");
    s.set(3, 1, "Rose on left arm");
    s.set(3, 2, "None known");
    s.set(3, 3, "Insulin");
    s.set(3, 4, "Shotgun");
    s.set(3, 5, "None");
    s.set(3, 6, "Arrested 2019");
    s.set(3, 7, "J");
    s.set(3, 9, "Lee");
    s.set(3, 10, "Jr");
    // History entries are case#date, separated by commas. A7 matches caseNumber and is dropped, so
    // only B2 and C3 are listed, in stored order.
    s.master.set(3, 31, "B2#02/01/2025,A7#12/01/2026,C3#01/05/2023");
}

TEST(RecordSheet, EveryItemWithItsHistoryMatchesTheFixture)
{
    Sheet s;
    fillEveryCell(s);
    s.build();

    // Five spaces separate items sharing a line. The DOB item is followed by only four before Ht.
    const QString five = u"     "_s;
    const QStringList expected{
        u"Hostage Record Sheet for"_s,
        u"Kim J Lee Jr"_s,
        QString(),
        u"(Photo Not Available)"_s,
        u"ID#: ID-77"_s,
        kRule,
        u"DESCRIPTORS:"_s,
        QString(),
        u"Sex: Male"_s + five + u"Race: Asian"_s + five + u"DOB: 12/25/1960 (65yrs)    Ht: 5'10\""_s + five
            + u"Wt: 180"_s + five + u"Hair: Black"_s + five + u"Eyes: Brown"_s,
        u"Scars, Marks and Tattoos:"_s,
        u"Rose on left arm"_s,
        kRule,
        u"PERSONAL INFORMATION:"_s,
        QString(),
        u"Phone Number: (555) 123-4567"_s + five + u"Cell Phone Number: (555) 987-6543"_s,
        u"Address: 12 Main St"_s,
        u"City: Springfield"_s + five + u"State: Ontario -ON"_s + five + u"ZIP: 12345"_s,
        QString(),
        u"Driver's License Number: D1234567"_s,
        u"SID: 123-45-6789"_s,
        u"CII Number: C99"_s,
        u"FBI Number: F42"_s,
        u"Inmate No: DOC-5"_s,
        QString(),
        u"Mental Health History:"_s,
        u"None known"_s,
        u"Known Medications/Narcotic Use/Alcohol Use:"_s,
        u"Insulin"_s,
        QString(),
        kRule,
        u"PRIOR CONTACT HISTORY:"_s,
        QString(),
        u"Weapons Registered:"_s,
        u"Shotgun"_s,
        u"Gang Affiliation"_s,
        u"None"_s,
        u"Prior Contacts:"_s,
        u"Arrested 2019"_s,
        u"Prior Involved Cases:"_s,
        u"Case: B2 on 02/01/2025"_s,
        u"Case: C3 on 01/05/2023"_s,
        QString(),
        kRule,
        u"INVOLVEMENT INFO:"_s,
        u"Held in the back office"_s,
        QString(),
    };
    EXPECT_EQ(s.lines(), expected);

    // RTF sizes are half points (\fs24 is 12 pt), and bold and alignment carry over between
    // paragraphs until changed. That is why many lines start with no \b or \qc of their own.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}}\r\n"
        "\\viewkind4\\uc1\\pard\\qc\\f0\\fs24 Hostage Record Sheet for\\par\r\n"
        "\\b\\fs36 Kim J Lee Jr\\par\r\n"
        "\\par\r\n"
        "\\fs16 (Photo Not Available)\\par\r\n"
        "\\fs20 ID#: ID-77\\par\r\n"
        "\\fs17 " + kRtfRule + "\\par\r\n"
        "\\fs28 DESCRIPTORS:\\par\r\n"
        "\\ql \\par\r\n"
        "\\fs20 Sex: \\b0 Male     \\b Race: \\b0 Asian     \\b DOB: \\b0 12/25/1960 (65yrs)    "
        "\\b Ht: \\b0 5'10\"     \\b Wt: \\b0 180     \\b Hair: \\b0 Black     \\b Eyes: \\b0 Brown\\par\r\n"
        "\\b Scars, Marks and Tattoos:\\par\r\n"
        "\\b0 Rose on left arm\\par\r\n"
        "\\qc\\fs17 " + kRtfRule + "\\par\r\n"
        "\\b\\fs28 PERSONAL INFORMATION:\\par\r\n"
        "\\ql \\par\r\n"
        "\\fs20 Phone Number: \\b0 (555) 123-4567     \\b Cell Phone Number: \\b0 (555) 987-6543\\par\r\n"
        "\\b Address: \\b0 12 Main St\\par\r\n"
        "\\b City: \\b0 Springfield     \\b State: \\b0 Ontario -ON     \\b ZIP: \\b0 12345\\par\r\n"
        "\\par\r\n"
        "\\b Driver's License Number: \\b0 D1234567\\par\r\n"
        "\\b SID: \\b0 123-45-6789\\par\r\n"
        "\\b CII Number: \\b0 C99\\par\r\n"
        "\\b FBI Number: \\b0 F42\\par\r\n"
        "\\b Inmate No: \\b0 DOC-5\\par\r\n"
        "\\par\r\n"
        "\\b Mental Health History:\\par\r\n"
        "\\b0 None known\\par\r\n"
        "\\b Known Medications/Narcotic Use/Alcohol Use:\\par\r\n"
        "\\b0 Insulin\\par\r\n"
        "\\par\r\n"
        "\\qc\\fs17 " + kRtfRule + "\\par\r\n"
        "\\b\\fs28 PRIOR CONTACT HISTORY:\\par\r\n"
        "\\ql \\par\r\n"
        "\\fs20 Weapons Registered:\\par\r\n"
        "\\b0 Shotgun\\par\r\n"
        "\\b Gang Affiliation\\par\r\n"
        "\\b0 None\\par\r\n"
        "\\b Prior Contacts:\\par\r\n"
        "\\b0 Arrested 2019\\par\r\n"
        "\\b Prior Involved Cases:\\par\r\n"
        "\\b0 Case: B2 on 02/01/2025\\par\r\n"
        "Case: C3 on 01/05/2023\\par\r\n"
        "\\par\r\n"
        "\\qc\\fs17 " + kRtfRule + "\\par\r\n"
        "\\b\\fs28 INVOLVEMENT INFO:\\par\r\n"
        "\\ql\\fs20 Held in the back office\\par\r\n"
        "}\r\n";
    EXPECT_EQ(s.rtf(), rtf);

    // Sizes, bold and alignment as the sheet's table sets them.
    struct Look {
        QString text;
        qreal points;
        bool bold;
        Qt::Alignment align;
    };
    // The point sizes agree with the RTF half-point sizes above. For example, \fs17 is 8.5 pt for
    // the rule and \fs28 is 14 pt for a heading.
    const Look looks[] = {
        {u"Hostage Record Sheet for"_s, 12, false, Qt::AlignHCenter},
        {u"Kim J Lee Jr"_s, 18, true, Qt::AlignHCenter},
        {u"(Photo Not Available)"_s, 8, true, Qt::AlignHCenter},
        {u"ID#: ID-77"_s, 10, true, Qt::AlignHCenter},
        {kRule, 8.5, true, Qt::AlignHCenter},
        {u"DESCRIPTORS:"_s, 14, true, Qt::AlignHCenter},
        {u"Rose on left arm"_s, 10, false, Qt::AlignLeft},
        {u"INVOLVEMENT INFO:"_s, 14, true, Qt::AlignHCenter},
        {u"Held in the back office"_s, 10, true, Qt::AlignLeft},
    };
    for (const Look& look : looks) {
        const QTextBlock b = blockWithText(s.doc, look.text);
        ASSERT_TRUE(b.isValid()) << look.text.toStdString();
        // Uses the first fragment because a line can mix bold labels with plain values, and the
        // label's format is the one checked.
        const QTextCharFormat f = b.begin().fragment().charFormat();
        EXPECT_EQ(f.fontPointSize(), look.points) << look.text.toStdString();
        // Compares as at least Bold, so any heavier weight also counts as bold.
        EXPECT_EQ(f.fontWeight() >= QFont::Bold, look.bold) << look.text.toStdString();
        // Masks to the horizontal bits so vertical alignment flags do not affect the comparison.
        EXPECT_EQ(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, look.align) << look.text.toStdString();
    }
}

QImage testPhoto()
{
    // A white image of kSheetPhotoSize with a red rectangle over x 40 to 249 and y 60 to 199. It
    // survives the lossless PNG round trip below, so it can be compared pixel for pixel.
    QImage photo(kSheetPhotoSize, QImage::Format_RGB32);
    photo.fill(Qt::white);
    for (int y = 60; y < 200; ++y)
        for (int x = 40; x < 250; ++x)
            photo.setPixel(x, y, qRgb(200, 30, 30));
    return photo;
}

// The RTF with each picture's hex data as "<png>", and the pictures.
QByteArray withoutPictureData(const QByteArray& rtf, QList<QByteArray>* pictures)
{
    // Captures the hex digits after \pichgoal and its number, up to the closing brace. Each
    // capture is decoded into pictures, then replaced by <png> so the rest of the RTF can be
    // compared exactly.
    static const QRegularExpression hex(u"(\\\\pichgoal[0-9]+ )([0-9a-f]+)\\}"_s);
    QString text = QString::fromLatin1(rtf);
    for (auto it = hex.globalMatch(text); it.hasNext();)
        pictures->append(QByteArray::fromHex(it.next().captured(2).toLatin1()));
    text.replace(hex, u"\\1<png>}"_s);
    return text.toLatin1();
}

TEST(RecordSheet, PhotoWithoutHistoryMatchesTheFixture)
{
    Sheet s;
    s.set(1, 1, "Ann");
    s.set(3, 9, "Lee");
    s.set(3, 0, "A7_01.jpg");
    s.set(1, 2, "2"); // a master row without prior events
    s.master.set(2, 1, "Ann");
    const QImage photo = testPhoto();
    // An empty status with a photo gives a single U+FFFC line where the status line would be, and
    // the expected RTF has a \pict group there instead.
    s.build(QString(), photo);

    const QString noData = u"(No Data Available for this section)"_s;
    const QStringList expected{u"Subject Record Sheet for"_s,
                               u"Ann Lee"_s,
                               QString(QChar::ObjectReplacementCharacter),
                               kRule,
                               u"DESCRIPTORS:"_s,
                               QString(),
                               noData,
                               kRule,
                               u"PERSONAL INFORMATION:"_s,
                               QString(),
                               noData,
                               kRule,
                               u"PRIOR CONTACT HISTORY:"_s,
                               QString(),
                               noData,
                               QString()};
    EXPECT_EQ(s.lines(), expected);

    QList<QByteArray> pictures;
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}}\r\n"
        "\\viewkind4\\uc1\\pard\\qc\\f0\\fs24 Subject Record Sheet for\\par\r\n"
        "\\b\\fs36 Ann Lee\\par\r\n"
        "{\\pict\\pngblip\\picw289\\pich273\\picwgoal4335\\pichgoal4095 <png>}\\par\r\n"
        "\\fs17 " + kRtfRule + "\\par\r\n"
        "\\fs28 DESCRIPTORS:\\par\r\n"
        "\\ql \\par\r\n"
        "\\qc\\fs20 (No Data Available for this section)\\par\r\n"
        "\\fs17 " + kRtfRule + "\\par\r\n"
        "\\fs28 PERSONAL INFORMATION:\\par\r\n"
        "\\ql \\par\r\n"
        "\\qc\\fs20 (No Data Available for this section)\\par\r\n"
        "\\fs17 " + kRtfRule + "\\par\r\n"
        "\\fs28 PRIOR CONTACT HISTORY:\\par\r\n"
        "\\ql \\par\r\n"
        "\\qc\\fs20 (No Data Available for this section)\\par\r\n"
        "\\ql }\r\n";
    EXPECT_EQ(withoutPictureData(s.rtf(), &pictures), rtf);
    ASSERT_EQ(pictures.size(), 1);
    // Converted to RGB32 because the decoded PNG may come back in another format, which would make
    // an equal picture compare unequal.
    EXPECT_EQ(QImage::fromData(pictures[0], "PNG").convertToFormat(QImage::Format_RGB32), photo);

    // The empty sections' notes are bold 10 pt, centred.
    const QTextBlock note = blockWithText(s.doc, noData);
    ASSERT_TRUE(note.isValid());
    EXPECT_EQ(note.charFormat().fontPointSize(), 10);
    EXPECT_EQ(note.begin().fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(note.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

// Items appear only with a value; each record below changes one thing.
TEST(RecordSheet, ItemsAndLabelsFollowTheRecord)
{
    // Each case starts from a record holding only a first name and applies change. line must occur
    // in the CR LF text and absent must not. noData is checked only when it is 0 or more.
    struct Case {
        const char* what;
        std::function<void(Sheet&)> change;
        QString line; // a line the sheet must hold
        QString absent = {};
        int noData = -1; // "(No Data ...)" notes, when counted
    };
    const Case cases[] = {
        {"weight without hair", [](Sheet& s) { s.set(1, 8, "80"); }, u"Wt: 80     "_s, u"Hair"_s},
        {"hair without weight", [](Sheet& s) { s.set(1, 9, "Brown"); }, u"Hair: Brown     "_s, u"Wt:"_s},
        {"a date of birth without an age",
         [](Sheet& s) { s.set(1, 6, "?01/02/1970"); }, u"DOB: ?01/02/1970    "_s, u"yrs"_s},
        {"a date year first",
         [](Sheet& s) {
             s.globals.DateFormat = 2;
             s.set(1, 6, "1960/12/12");
         },
         u"DOB: 1960/12/12 (66yrs)    "_s},
        {"short label settings give the built-in labels",
         [](Sheet& s) {
             s.globals.SocialText = u"ab"_s;
             s.globals.FBItext = u"X"_s;
             s.set(2, 7, "1");
             s.set(2, 9, "2");
         },
         u"Social Security Number: 1\r\nFBI Number: 2\r\n"_s},
        {"a three-character label is the setting's",
         [](Sheet& s) {
             s.globals.CIItext = u"SID"_s;
             s.set(2, 8, "9");
         },
         u"\r\nSID: 9\r\n\r\n"_s},
        {"the place line ends with an empty line",
         [](Sheet& s) { s.set(2, 5, "12345"); }, u"ZIP: 12345\r\n\r\n"_s, u"City:"_s},
        {"gang affiliation has no colon",
         [](Sheet& s) { s.set(3, 5, "Kings"); }, u"\r\nGang Affiliation\r\nKings\r\n\r\n"_s},
        {"only the current event: the heading alone, and the section has data",
         [](Sheet& s) {
             // Master row 4 holds only the current case A7, so Prior Involved Cases has no
             // entries. The section still counts as having data, which leaves two notes, one each
             // for descriptors and personal information.
             s.set(1, 2, "4");
             s.master.set(4, 31, "A7#12/01/2026");
         },
         u"PRIOR CONTACT HISTORY:\r\n\r\nPrior Involved Cases:\r\n\r\n"_s, u"Case: "_s, 2},
        {"read-only records list no prior events",
         [](Sheet& s) {
             // With RecordsReadOnly, even a prior case B2 is not listed, and the prior section
             // shows the no-data note.
             s.globals.RecordsReadOnly = true;
             s.set(1, 2, "4");
             s.master.set(4, 31, "B2#02/01/2025");
         },
         u"PRIOR CONTACT HISTORY:\r\n\r\n(No Data Available for this section)"_s, u"Prior Involved"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sheet s;
        s.set(1, 1, "Bo");
        c.change(s);
        s.build();
        EXPECT_TRUE(s.text().contains(c.line)) << s.text().toStdString();
        if (!c.absent.isEmpty())
            EXPECT_FALSE(s.text().contains(c.absent)) << s.text().toStdString();
        if (c.noData >= 0)
            EXPECT_EQ(s.text().count(u"(No Data Available for this section)"_s), c.noData);
    }
}

// A record without a usable master index simply has no prior events: the
// whole sheet is built.
TEST(RecordSheet, AnyMasterIndexOutsideTheTableMeansNoPriorEvents)
{
    // Each value is empty, zero, negative, not a number, or past row 1000, which the check after
    // the loop shows to be usable. In every case content has no priorCases and all three sections
    // show the note.
    for (const QByteArray index : {"", "0", "-1", "1001", "70000", "abc", "3x"}) {
        SCOPED_TRACE(index.toStdString());
        Sheet s;
        s.set(1, 1, "Bo");
        s.set(1, 2, index);
        s.set(1, 3, "Lookout");
        // Row 1000 carries a history so the index 1000 after the loop has something to find, while
        // the bad indexes must still find nothing.
        s.master.set(1000, 31, "B2#02/01/2025");
        const RecordSheetContent content = s.content();
        EXPECT_FALSE(content.priorCases.has_value());
        s.build();
        EXPECT_EQ(s.text().count(u"(No Data Available for this section)"_s), 3);
        // The involvement text still ends the sheet, so the build ran to the end despite the bad
        // index.
        EXPECT_TRUE(s.text().endsWith(u"INVOLVEMENT INFO:\r\nLookout\r\n"_s));
    }
    Sheet s;
    s.set(1, 2, "1000");
    s.master.set(1000, 31, "B2#02/01/2025");
    ASSERT_TRUE(s.content().priorCases.has_value());
    EXPECT_EQ(s.content().priorCases->size(), 1);
}

// What a record holds is text on the sheet: braces, backslashes and tags
// show as typed and cannot change the document.
TEST(RecordSheet, RecordTextIsNeverMarkup)
{
    Sheet s;
    // The stored values are tags, an RTF header, braces with control words, cp1252 é bytes around
    // a CR LF, and an RTF hex escape, all held as plain record text.
    s.set(1, 1, "<b>x</b>");
    s.set(3, 9, "{\\rtf1 evil}");
    s.set(1, 3, "}\\par{\\pict\\pngblip 00}\\b0 \xE9t\xE9\r\nsecond line");
    s.set(1, 4, "\\'41");
    s.build();
    const QString text = s.text();
    // First and last names are joined by a space on the name line and appear exactly as typed.
    EXPECT_TRUE(text.contains(u"\r\n<b>x</b> {\\rtf1 evil}\r\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Sex: \\'41"_s));
    EXPECT_TRUE(text.endsWith(u"}\\par{\\pict\\pngblip 00}\\b0 \u00E9t\u00E9\r\nsecond line\r\n"_s));

    // Written out and read back, the same text and no picture.
    const QByteArray rtf = s.rtf();
    EXPECT_TRUE(rtf.contains("<b>x</b> \\{\\\\rtf1 evil\\}"));
    QTextDocument back;
    // Reading the RTF back must give the same text and no U+FFFC, so the \pict inside the record
    // was never taken as a picture.
    rtf::read(rtf, back);
    QString again = back.toRawText();
    again.replace(QChar::ParagraphSeparator, u"\r\n"_s);
    EXPECT_EQ(again, text);
    EXPECT_FALSE(again.contains(QChar::ObjectReplacementCharacter));
}

} // namespace
