#include "shell/MainWindow.h"

#include "shell/StatusPanels.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenuBar>

using namespace Qt::StringLiterals;

namespace qev {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(u"Main"_s);
    menus.build(menuBar());
    StBar1 = new StatusPanels(this);
    setStatusBar(StBar1);
    // The views replace this with their own centre.
    auto* centre = new QWidget(this);
    centre->setObjectName(u"MainCentre"_s);
    setCentralWidget(centre);
    resize(1024, 700);
}

void MainWindow::HookMainWindow()
{
    setMinimumSize(800, 500);
}

void MainWindow::UnhookMainWindow()
{
    setMinimumSize(0, 0);
}

void MainWindow::startStateA()
{
    menus.mnuAttach->setEnabled(false);
    menus.mnuSaveNOCcopy->setVisible(false);
    menus.mnuPrintNOC->setVisible(false);
    for (QAction* a : {menus.mnuDVR, menus.mnuIUF, menus.mnuLDV, menus.mnuFSV, menus.mnuDVRLI, menus.mnuTN,
                       menus.mnuHKG, menus.mnuNe, menus.mnuVIUL})
        a->setEnabled(false);
}

void MainWindow::startStateC()
{
    for (QAction* a : {menus.mnuTeamAtt, menus.mnuStamp, menus.mnuSaveNOCcopy})
        a->setEnabled(false);
}

void MainWindow::startStateD()
{
    // Every print and save item waits for access, the ADMIN COMM and NOC
    // ones too: a copy of a log nobody may read yet is no copy to offer.
    for (QAction* a : {menus.mnuSave, menus.mnuSaveNPP, menus.mnuPrintNPP, menus.mnuPrint, menus.mnuSaveADMIN,
                       menus.mnuPrintADMIN, menus.mnuSaveNOCcopy, menus.mnuPrintNOC})
        a->setEnabled(false);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (closeHandler_ && !closeHandler_())
        event->ignore();
    else
        event->accept();
}

} // namespace qev
