#include "records/PersonRecords.h"

#include "protocol/ServerProtocol.h"
#include "records/FixedRecordFile.h"
#include "shell/Client.h"
#include "views/MainViews.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qev {

PersonRecords::PersonRecords(Client& client, ServerProtocol& protocol, MainViews& views)
    : client_(client)
    , protocol_(protocol)
    , views_(views)
{
    MR.ClientVersion = [this] { return client_.shell.ClientVersion; };
}

bool PersonRecords::ReloadRecordFile()
{
    TransferView& bar = protocol_.receiver.view();
    bar.setBarMaximum(7);
    bar.setBarShown(true);
    const bool loaded = IncidentRecs.RECORDLOAD() == recordfile::Success;
    bar.setBarShown(false);
    types.RecTargText = IncidentRecs.RecordDATA.reg(10);
    if (UpdateListCTL)
        UpdateListCTL();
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
    return MR.RECORDLOAD() == recordfile::Success;
}

} // namespace qev
