/*
 * Builds the station's notation controls and opens the notation window from the "Add Notation"
 * button after a row of guards. The window is made on the first click that passes them and kept
 * for later clicks, and the hot key table takes the server's stored-list results.
 */
#include "notations/Notations.h"

#include "notations/AddNote.h"
#include "protocol/ServerProtocol.h"
#include "shell/Client.h"
#include "views/CentrePanel.h"
#include "views/MainViews.h"

#include <QPushButton>

namespace qev {

// hotKeys is declared before changes in the class, so it is already built when changes receives
// it.
Notations::Notations(Client& client, ServerProtocol& protocol, MainViews& views, std::function<QString()> readUsePOL,
                     QObject* parent)
    : QObject(parent)
    , changes(*views.centre.RTB1, hotKeys, client.boxes())
    , usePOL(std::move(readUsePOL))
    , client_(client)
    , protocol_(protocol)
    , views_(views)
{
    connect(views_.centre.Command2, &QPushButton::clicked, this, &Notations::Command2_Click);
}

Notations::~Notations() = default;

void Notations::Command2_Click()
{
    if (client_.shell.AccessLevel < 2)
        return;
    if (views_.hooks.dataLoadRunning && views_.hooks.dataLoadRunning())
        return;
    if (!protocol_.receiver.stalledTransferCheck())
        return;
    if (!client_.StatCheck()) {
        client_.NoConnectionNotice();
        return;
    }
    if (!addNote_)
        addNote_ = std::make_unique<AddNote>(client_, protocol_.sender, hotKeys, [this] {
            return usePOL ? usePOL() : QString();
        });
    addNote_->open();
}

bool Notations::addNoteOpen() const
{
    return addNote_ && addNote_->isVisible();
}

void Notations::closeAddNote()
{
    if (addNoteOpen())
        addNote_->unload();
}

void Notations::hotKeyListStored(bool written, const QString& path)
{
    hotKeys.listStored(written, path);
}

} // namespace qev

#include "moc_Notations.cpp"
