#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qev {

class DebugLog;
class MessageBoxes;
struct ShellState;

// The event-wide settings the server hands every station: labels, names on
// reports, the proof-of-life switch, date and phone styles and the read-only
// switch for person records. Empty until the first load.
struct GlobalParms {
    std::int16_t DateFormat = 0;
    QString SocialText;
    QString CIItext;
    QString FBItext;
    QString DOCtext;
    QString UsePOL;
    QString TargText;
    QString PrimText;
    QString ScribeText;
    QString CoachText;
    QString AgencyText;
    QString TeamText;
    std::int16_t Reserved13 = 0;
    std::int16_t Reserved14 = 0;
    std::int16_t Reserved15 = 0;
    std::int16_t Reserved16 = 0;
    QString PhoneStyle;
    bool RecordsReadOnly = false;

    // The identity-number labels to show: a label shorter than 3 characters
    // counts as not given, and the built-in one applies.
    QString socialLabel() const;
    QString ciiLabel() const;
    QString fbiLabel() const;
    QString docLabel() const;
};

// Reads a file of comma-separated items one after the other, as the server's
// settings files are written: an item ends at a comma or a line end, blanks
// around an unquoted item are dropped, an item that begins with a double quote
// runs to the next one and may hold commas, and an empty line is one empty item.
class SequentialItemReader {
public:
    explicit SequentialItemReader(QByteArray bytes);

    // The next item's bytes, or nothing at the end of the file.
    std::optional<QByteArray> next();

private:
    QByteArray bytes_;
    qsizetype pos_ = 0;
    // A comma was just read, so one more item follows even at the end.
    bool afterComma_ = false;
};

// A numeric item's value: its leading number (sign, digits, fraction) rounded
// to an integer as the settings were written, 0 when it starts with no
// number; nothing when the value lies outside the 16-bit signed range.
std::optional<std::int16_t> itemToInt16(const QByteArray& item);

// Global.ini in the work folder: stored as the server sent it, parsed into
// GlobalP, replaced by the defaults when it cannot be parsed, and dumped to the
// debug log.
class GlobalParameters {
public:
    // The file lies in the shell's work folder AppDataPath, read at each use,
    // since start-up fixes the folder after the client's parts are made.
    GlobalParameters(const ShellState& shell, const DebugLog& log, MessageBoxes& boxes);

    GlobalParms GlobalP;

    QString filePath() const;

    // Replaces Global.ini whole with the payload and a CR LF. A failed write
    // leaves the old file as it was; the load that follows copes with it.
    bool SaveGlobalIni(const QByteArray& payload);
    // Parses Global.ini into GlobalP, or sets the defaults and writes the
    // default file when it cannot; then dumps GlobalP to the debug log. True
    // when the file was read.
    bool LoadGlobalIni();
    // Writes GlobalP to the debug log; `flag` 1 says a failed load came first.
    void DeBugMe(int flag);

    // The file written back after a failed load (17 lines).
    static QByteArray defaultFile();

private:
    bool readItems(const QByteArray& bytes);
    void setDefaults();

    const ShellState& shell_;
    const DebugLog& log_;
    MessageBoxes& boxes_;
};

} // namespace qev
