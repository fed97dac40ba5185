#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QList>
#include <QStringList>
#include <QTextCursor>

#include <memory>

class QDeadlineTimer;
class QTextDocument;

// Rich text as the logs, reports and record sheets carry it. The reader builds
// a QTextDocument; the writer (RtfWriter.h) turns one back into bytes. RTF stays
// bytes (QByteArray) until it is read; its text is Windows-1252.
namespace qev::rtf {

// The colour and font tables of a document. They are kept in the order they were
// read, with new entries appended, because code elsewhere edits the written RTF
// as text and counts on colour numbers that stay put.
struct Tables {
    // Entry 0 is the "automatic" colour and is always invalid.
    QList<QColor> colors{QColor()};
    // Font family names; index i is written as \fi.
    QStringList fonts;

    int colorIndex(const QColor& color) const; // -1 when absent; never 0
    int addColor(const QColor& color);         // index of the colour, appended when new
    int fontIndex(const QString& family) const;
    int addFont(const QString& family);
};

// A font name as it can stand in a font table: only code-page characters, none
// that would end the entry or the table early, no blanks at its ends.
QString cleanFontName(QStringView name);

Tables tablesOf(const QTextDocument& doc);
void setTables(QTextDocument& doc, const Tables& tables);

// Replaces the content of doc (and its tables) with the document in the bytes.
// Bytes that do not begin with "{\rtf" are plain text: CR LF, CR or LF each
// ends a line. Never fails: hostile or broken input gives what could be read.
void read(QByteArrayView bytes, QTextDocument& doc);

// Inserts the document in the bytes at the cursor, in place of its selection,
// and leaves the cursor after it. Colours and fonts are matched by value; those
// the target's tables lack are appended to them.
void insert(QByteArrayView bytes, QTextCursor& cursor);

// What insert() does, in steps of bounded work for a large document, so that
// the thread turns its event loop between them: the bytes are read first
// (read() until it answers true), then go in at the cursor given to begin(),
// piece by piece, each piece its own edit (put() until it answers true). The
// document ends as insert() leaves it; meanwhile it holds what went in so far,
// and whoever else edits it must stay away from the cursor's place.
class SteppedInsert {
public:
    // The document is the bytes from `from` on (a message's, after its
    // keyword), read where they are.
    explicit SteppedInsert(QByteArray bytes, qsizetype from = 0);
    ~SteppedInsert();
    SteppedInsert(const SteppedInsert&) = delete;
    SteppedInsert& operator=(const SteppedInsert&) = delete;

    bool read(const QDeadlineTimer& deadline);
    // Takes the cursor's place, in place of its selection.
    void begin(const QTextCursor& cursor);
    bool put(const QDeadlineTimer& deadline);
    // After what went in so far.
    const QTextCursor& cursor() const { return cursor_; }

private:
    struct Reading;
    QByteArray bytes_;
    QByteArrayView document_;
    std::unique_ptr<Reading> reading_;
    QTextCursor cursor_;
};

} // namespace qev::rtf
