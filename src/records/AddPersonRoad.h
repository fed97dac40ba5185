#pragma once

#include "platform/VbTimer.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace qev {

class AddPersonTypeForm;
class Client;
class MainViews;
class PersonRecords;
class ServerProtocol;
struct BulkContentsFlags;
struct FeatureState;
struct GlobalParms;

// The banner that fetches a fresh copy of the master records before a record
// form opens: small, topmost and light green, closing itself.
class GetREC : public QWidget {
    Q_OBJECT
public:
    explicit GetREC(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    VbTimer PauseTIM{250};
    VbTimer WaitForMasterRecordTIM{50};
    VbTimer KillMETim{2000};
    // How long the banner waits for the master records to start arriving; a
    // transfer under way ends by itself or through the stall watchdog.
    VbTimer GiveUpTIM{15000};
};

// The road from "Add New" and "Edit Selected" to the record editor: the edit
// lock asked for, the master records fetched behind the banner, then the add
// window (which reserves the next record of the chosen type) or the editor
// on the selected record.
class AddPersonRoad : public QObject {
    Q_OBJECT
public:
    AddPersonRoad(PersonRecords& records, Client& client, ServerProtocol& protocol, MainViews& views,
                  BulkContentsFlags& flags, FeatureState& features, const GlobalParms& globals,
                  QObject* parent = nullptr);
    ~AddPersonRoad() override;

    // Opens the add window or the editor once the master records are here.
    VbTimer OpenerTIM{50};
    // Opens the editor after the add window has closed.
    VbTimer OpenEditorTIM{100};

    void Command16_Click(); // "Add New"
    void Command17_Click(); // "Edit Selected"

    // The banner while it is shown, and the add window while it is open.
    GetREC* banner() const;
    AddPersonTypeForm* addWindow() const;

    // A record reserved for a new person that no editor took: the number goes
    // back when it is still the type's last and holds nothing, so a later
    // save never uploads a blank person.
    void giveBackReservation();

    // Editing access was withdrawn: the banner and the add window close and
    // nothing opens later on its own. True when one of them was open.
    bool withdrawEditing();

private:
    void showBanner();
    void bannerPause();
    void bannerWait();
    void bannerFailed();
    void opener();
    void openEditor();

    PersonRecords& records_;
    Client& client_;
    ServerProtocol& protocol_;
    MainViews& views_;
    BulkContentsFlags& flags_;
    FeatureState& features_;
    const GlobalParms& globals_;
    GetREC* banner_ = nullptr;
    // Master files arrived before the banner asked for one.
    int mastersBeforeRequest_ = 0;
    QPointer<AddPersonTypeForm> addWindow_;
};

} // namespace qev
