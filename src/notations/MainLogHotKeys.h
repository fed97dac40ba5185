#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <functional>

class QAction;
class QMenu;

namespace qev {

class Client;
class LogSearch;
class MainViews;
class EditingAccess;
class ServerLink;
struct HotKeyTable;

// The hot keys in the Main Log: the submenu `mnuLHK` of its right-click popup
// and the hot key changes every station applies from the server's echo.
//
// The submenu's caption is its mode: "Locate HotKey" lists the hot keys that
// label a notation and highlights the chosen word; "Add HotKey to this
// Notation" and "Change HotKey" list all eleven and ask the server to label
// the notation under the caret. The asking station's own log changes only
// when the server's echo comes back, as on every other station (HotKeyChanges).
class MainLogHotKeys : public QObject {
    Q_OBJECT
public:
    static inline const QString kLocate = QStringLiteral("Locate HotKey");
    static inline const QString kAdd = QStringLiteral("Add HotKey to this Notation");
    static inline const QString kChange = QStringLiteral("Change HotKey");

    MainLogHotKeys(Client& client, MainViews& views, LogSearch& search, ServerLink& sender, EditingAccess& editing,
                   HotKeyTable& hotKeys, std::function<QString()> usePOL, QObject* parent = nullptr);
    ~MainLogHotKeys() override;

    QMenu* mnuLHK = nullptr;
    // mnuHK1 ... mnuHK11 at indexes 0 to 10.
    std::array<QAction*, 11> mnuHK{};

    // The notation under the caret at the last right click.
    QString NoteHeaderText;
    bool NoteHasLabel = false;

    // The popup's hot key part of a right click (the caller has noted the selection).
    void prepare();

    bool MarkUsedHotKeys();
    bool ReadNotationHeader();
    void BuildHotKeyMenu();
    void HideHotKeyMenu();
    // Item k (1 to 11) chosen.
    void itemChosen(int k);
    bool SendHotKeyChange(int k);

private:
    // Tells the user why the last change did not go out.
    void reportNotSent();
    // Tells the user that a change to the notation headed `header` was
    // refused for the editing access.
    static void tellRefused(Client& client, const QString& header);

    Client& client_;
    MainViews& views_;
    LogSearch& search_;
    ServerLink& sender_;
    EditingAccess& editing_;
    HotKeyTable& hotKeys_;
    std::function<QString()> usePOL_;
};

} // namespace qev
