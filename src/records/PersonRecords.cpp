#include "records/PersonRecords.h"

#include "protocol/ServerProtocol.h"
#include "records/AddPersonTypeForm.h"
#include "records/FixedRecordFile.h"
#include "shell/Client.h"
#include "shell/GlobalParams.h"
#include "views/BulkContents.h"
#include "views/FeatureMessages.h"
#include "views/MainViews.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qev {

PersonRecords::PersonRecords(Client& client, ServerProtocol& protocol, MainViews& views, BulkContents& contents,
                             FeatureMessages& features, GlobalParameters& globals)
    : lock(client, protocol, views, features.state, handOver)
    , list(*this, client, protocol, views, contents.flags, globals.GlobalP)
    , road(*this, client, protocol, views, contents.flags, features.state, globals.GlobalP)
    , client_(client)
    , protocol_(protocol)
    , views_(views)
    , contents_(contents)
{
    MR.ClientVersion = [this] { return client_.shell.ClientVersion; };
    lock.usesProofOfLife = [&globals] { return globals.GlobalP.UsePOL == u"1"_s; };
    lock.abandonReservation = [this] { road.giveBackReservation(); };
    lock.stopForms = [this] {
        const QString editor = windows.withdrawEditor ? windows.withdrawEditor() : QString();
        const bool onTheRoad = road.withdrawEditing();
        if (!editor.isEmpty())
            return editor;
        return onTheRoad ? u"The record was not opened for editing."_s : QString();
    };
    // The way out closes an open add window as its close box would.
    client_.closing.windowClosers[u"AddPersonTypeForm"_s] = [this] {
        if (AddPersonTypeForm* window = road.addWindow())
            window->reject();
    };
}

PersonRecords::~PersonRecords()
{
    client_.closing.windowClosers.erase(u"AddPersonTypeForm"_s);
}

bool PersonRecords::ReloadRecordFile()
{
    // The dispatcher has just judged the transfer by its length.
    const bool damagedOnTheWay = contents_.flags.RecDataCorrupt;
    // The file is where the writers stored it, whether or not the Records
    // view has been opened since start-up.
    IncidentRecs.RecordPath = contents_.writers.recordFilePath();
    if (IncidentRecs.RecordPath.isEmpty())
        return false;
    TransferView& bar = protocol_.receiver.view();
    bar.setBarMaximum(7);
    bar.setBarShown(true);
    const bool loaded = IncidentRecs.RECORDLOAD() == recordfile::Success;
    bar.setBarShown(false);
    types.RecTargText = IncidentRecs.RecordDATA.reg(10);
    // A file that loaded only in part must not be edited and saved back: the
    // list shows it damaged. Only a transfer that came short is asked for
    // again; a whole file that cannot be read would come back the same.
    if (!loaded)
        contents_.flags.RecDataCorrupt = true;
    list.reloaded(damagedOnTheWay);
    views_.centre.Command20->setEnabled(true);
    return loaded;
}

bool PersonRecords::LoadCATyps()
{
    const QString folder = client_.shell.AppDataPath;
    return types.LoadCATyps(folder + u"/CATyps.dat"_s) == recordfile::Success;
}

bool PersonRecords::MasterRecordLoad(const QString& folder)
{
    MR.RecordPath = folder;
    const bool loaded = MR.RECORDLOAD() == recordfile::Success;
    // A master file that came short shows the records damaged and is asked
    // for again as a short record file is; no record form opens on it.
    if (contents_.flags.RecDataCorrupt) {
        list.reloaded(true);
        return false;
    }
    list.masterReloaded(loaded);
    return loaded;
}

} // namespace qev
