/*
 * Builds the main window's File, Edit and View menus on the given bar and keeps each created menu
 * and action in the matching field, so start-up and the access levels can enable, hide or connect
 * an item through its field. Each item's object name equals its field name, which lets a search by
 * object name reach the same item. Save and Print are submenus of File, and separators split each
 * menu into groups.
 */
#include "shell/MainMenus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

// Adds a captioned action to the menu, which parents it, and names it so a lookup by name such as
// "mnuSave" finds it.
QAction* item(QMenu* menu, const char* name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// The submenu and its entry in the parent menu get the same name, so a lookup by that name finds
// it whether it asks for a QMenu or a QAction.
QMenu* submenu(QMenu* parent, const char* name, const QString& caption)
{
    QMenu* menu = parent->addMenu(caption);
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

} // namespace

// Each call adds new menus to the bar and overwrites the fields, so it is meant to run once, on an
// empty bar.
void MainMenus::build(QMenuBar* bar)
{
    File = bar->addMenu(u"File"_s);
    File->setObjectName(u"mnuFile"_s);
    mnuConnect = item(File, "mnuConnect", u"Connect to VORN Tessivane Server"_s);
    mnuNetIP = item(File, "mnuNetIP", u"Network IP Selector"_s);
    mnuUDP = item(File, "mnuUDP", u"VORN Tessivane Locator Tool"_s);
    mnuUDPrep = item(File, "mnuUDPrep", u"UDP Repeater for SubNETs"_s);
    File->addSeparator();
    // The Save and Print submenus offer the same four logs, each with its own action.
    mnuMSav = submenu(File, "mnuMSav", u"Save"_s);
    mnuSave = item(mnuMSav, "mnuSave", u"Copy of Main Log"_s);
    mnuSaveNPP = item(mnuMSav, "mnuSaveNPP", u"Copy of NPP Report"_s);
    mnuSaveADMIN = item(mnuMSav, "mnuSaveADMIN", u"Copy of ADMIN COMM Log"_s);
    mnuSaveNOCcopy = item(mnuMSav, "mnuSaveNOCcopy", u"Copy of NOC Log"_s);
    mnuPrintS = submenu(File, "mnuPrintS", u"Print"_s);
    mnuPrint = item(mnuPrintS, "mnuPrint", u"Main Log"_s);
    mnuPrintNPP = item(mnuPrintS, "mnuPrintNPP", u"NPP Report"_s);
    mnuPrintADMIN = item(mnuPrintS, "mnuPrintADMIN", u"ADMIN COMM"_s);
    mnuPrintNOC = item(mnuPrintS, "mnuPrintNOC", u"NOC Log"_s);
    File->addSeparator();
    mnuLOADSTICKY = item(File, "mnuLOADSTICKY", u"Import Sticky Notes"_s);
    mnuSAVESTICKY = item(File, "mnuSAVESTICKY", u"Export Sticky Notes"_s);
    mnuStickyOrganizer = item(File, "mnuStickyOrganizer", u"Sticky Note Organizer"_s);
    File->addSeparator();
    mnuAbout = item(File, "mnuAbout", u"About VORN Qevarin"_s);
    mnuExit = item(File, "mnuExit", u"Exit"_s);

    Edit = bar->addMenu(u"Edit"_s);
    Edit->setObjectName(u"mnuEdit"_s);
    mnuAttach = item(Edit, "mnuAttach", u"Attachments"_s);
    Edit->addSeparator();
    mnuTeamAtt = item(Edit, "mnuTeamAtt", u"Team Attendance and Assignments"_s);
    Edit->addSeparator();
    mnuStamp = item(Edit, "mnuStamp", u"Stamp Log with Members and Assignments"_s);

    View = bar->addMenu(u"View"_s);
    View->setObjectName(u"mnuView"_s);
    mnuTN = item(View, "mnuTN", u"Text Conversations"_s);
    mnuIUF = item(View, "mnuIUF", u"Intel Upload File Folder"_s);
    mnuVIUL = item(View, "mnuVIUL", u"Intel Upload Log"_s);
    View->addSeparator();
    mnuDVRLI = item(View, "mnuDVRLI", u"Ulmet Phone Logon Info"_s);
    mnuDVR = item(View, "mnuDVR", u"Ulmet Phone Viewer"_s);
    mnuLDV = item(View, "mnuLDV", u"Legacy Ulmet Phone Viewer"_s);
    // The two report generators sit together after a separator, and the full
    // view is the menu's last item.
    View->addSeparator();
    mnuHKG = item(View, "mnuHKG", u"Hot Key Report Generator"_s);
    mnuNe = item(View, "mnuNe", u"Notation Explorer and Report Generator"_s);
    mnuFSV = item(View, "mnuFSV", u"Full Screen Main Log Viewer"_s);
}

} // namespace qev
