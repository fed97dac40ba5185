#pragma once

#include "shell/Adapters.h"

#include <QString>

#include <optional>

namespace qev {

// The values of the client's shell that windows of every subsystem read: the
// work folders, who and where this station is, and the connection flags.
struct ShellState {
    // Folders, fixed once at start-up, without a trailing separator
    // (MasterRecFolder keeps one).
    QString MakerPath;
    QString AppDataPath;
    QString StickyPath;
    QString IntelUploadPath;
    QString TextDataPath;
    QString DeskTopPath;
    QString MasterRecFolder;

    QString ClientVersion;
    QString ComputerName;
    QString UserName;
    QString HostIP;
    QString ServerIP;
    QString CaseNumber;

    // 0 not connected, 1 no access, 2 view only, 3 editing, 4 full access.
    int AccessLevel = 0;
    bool AccessInitDone = false;
    bool IsConnected = false;
    bool HasConnected = false;
    bool ConnectAttempted = false;
    bool ServerFound = false;
    bool NetSelectFromMenu = false;
    bool NetSelectCancelled = false;
    int GlobParmsTimInteger = 0;
    // The view in the main window's centre: 1 Main Log ... 5 Records.
    int CurrentTab = 1;
    bool NOCMode = false;
    // True while the stand-by window of the data load is loaded.
    bool StandByShown = false;

    // Settings of neighbouring features that start-up gives their first value.
    int StickyEditIndex = 0;
    int NoteFontSize = 12;
    int NoteEditFontSize = 12;
    bool EnterKeySends = true;
    bool SpellCheckOn = false;

    // This PC's adapters and the one the sockets use. The choice is kept as a
    // record of its own, so a rebuilt list never moves it to another adapter.
    AdapterTable Adapters;
    std::optional<NetAdapter> SelectedAdapter;
};

} // namespace qev
