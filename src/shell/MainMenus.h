#pragma once

#include <QString>

class QAction;
class QMenu;
class QMenuBar;

namespace qev {

// Every item of the main window's menu bar, by its program name. Items whose
// work belongs to a later feature are here already, so the start state and
// the access levels can enable and disable them; their owners connect to
// triggered().
struct MainMenus {
    QMenu* File = nullptr;
    QAction* mnuConnect = nullptr;
    QAction* mnuNetIP = nullptr;
    QAction* mnuUDP = nullptr;
    QAction* mnuUDPrep = nullptr;
    QMenu* mnuMSav = nullptr;
    QAction* mnuSave = nullptr;
    QAction* mnuSaveNPP = nullptr;
    QAction* mnuSaveADMIN = nullptr;
    QAction* mnuSaveNOCcopy = nullptr;
    QMenu* mnuPrintS = nullptr;
    QAction* mnuPrint = nullptr;
    QAction* mnuPrintNPP = nullptr;
    QAction* mnuPrintADMIN = nullptr;
    QAction* mnuPrintNOC = nullptr;
    QAction* mnuLOADSTICKY = nullptr;
    QAction* mnuSAVESTICKY = nullptr;
    QAction* mnuStickyOrganizer = nullptr;
    QAction* mnuAbout = nullptr;
    QAction* mnuExit = nullptr;

    QMenu* Edit = nullptr;
    QAction* mnuAttach = nullptr;
    QAction* mnuTeamAtt = nullptr;
    QAction* mnuStamp = nullptr;

    QMenu* View = nullptr;
    QAction* mnuFSV = nullptr;
    QAction* mnuTN = nullptr;
    QAction* mnuHKG = nullptr;
    QAction* mnuNe = nullptr;
    QAction* mnuIUF = nullptr;
    QAction* mnuVIUL = nullptr;
    QAction* mnuDVR = nullptr;
    QAction* mnuLDV = nullptr;
    QAction* mnuDVRLI = nullptr;

    // Builds the items on `bar`, each QAction named after its program name.
    void build(QMenuBar* bar);
};

} // namespace qev
