/*
 * Lists every seam of a built Station by name, each with whether something fills it. Each QEV_SEAM
 * line turns an object path and a member into a dotted name and reads that member's bool
 * conversion. Two pointer members are then checked against nullptr, and each window in
 * Shutdown::windowOrder(), except two, is looked up among the way out's window closers. The
 * function only reads the station, and the vector keeps the order of the lines below.
 */
#include "app/StationSeamList.h"

#include "app/Station.h"

using namespace Qt::StringLiterals;

namespace qev {

std::vector<SeamState> stationSeams(Station& s)
{
    // Entries are appended in the order of the lines below: the hook members first, then the two
    // pointers, then the window closers.
    std::vector<SeamState> seams;
    // The names are stringified identifiers, so Latin-1 conversion covers them.
    const auto add = [&seams](const char* name, bool filled) { seams.push_back({QString::fromLatin1(name), filled}); };
// The preprocessor stringifies both arguments and the adjacent literals join, so
// QEV_SEAM(join.hooks, untickLiveStream) names "join.hooks.untickLiveStream" and tests
// bool(s.join.hooks.untickLiveStream). Whatever the member's own bool conversion gives decides
// filled.
#define QEV_SEAM(object, member) add(#object "." #member, bool(s.object.member))
    // The shell's start-up, frame and link watchdog.
    QEV_SEAM(client.hooks, viewsStartState);
    QEV_SEAM(client.hooks, DisableCTLS);
    QEV_SEAM(client.hooks, discardFirstRequestId);
    // attachStickyNotes assigns this hook and PopulateStickies below.
    QEV_SEAM(client.hooks, LoadStickyNotes);
    QEV_SEAM(client.hooks, PopulateStickies);
    QEV_SEAM(client.hooks, showConnectDialog);
    QEV_SEAM(client.hooks, locatorProbe);
    QEV_SEAM(client.hooks, stopLocator);
    QEV_SEAM(client.hooks, pauseLocator);
    QEV_SEAM(client.hooks, disableRecordingsList);
    QEV_SEAM(client.hooks, dropLiveStream);
    // ToolsFeatures points this hook, join.hooks.closeDvrViewer and the DVRMain window closer at
    // the same dvr.closeLegacyViewer().
    QEV_SEAM(client.hooks, closeLegacyDvrViewer);
    // The way out.
    QEV_SEAM(client.closing.hooks, releasePlayer);
    // VoiceChats fills this hook and sets it back to nullptr in its destructor, so it reads as
    // empty once that VoiceChats is gone.
    QEV_SEAM(client.closing.hooks, closeServerVoiceChat);
    QEV_SEAM(client.closing.hooks, stopRepeater);
    // wireTeam assigns this hook to the roster's finishUpload().
    QEV_SEAM(client.closing.hooks, finishUploads);
    QEV_SEAM(client.closing.hooks, holdForSaves);
    QEV_SEAM(client.closing.hooks, holdForAdds);
    QEV_SEAM(client.closing.hooks, holdForUploads);
    QEV_SEAM(client.closing.hooks, unsentText);
    // The connect dialog and the access levels.
    QEV_SEAM(join.hooks, setDebugButtonVisible);
    QEV_SEAM(join.hooks, resetEarlierConnection);
    QEV_SEAM(join.hooks, enableViewButtons);
    QEV_SEAM(join.hooks, ClearRecordData);
    QEV_SEAM(join.hooks, enableAutoUpdate);
    QEV_SEAM(join.hooks, startEditStatusCheck);
    QEV_SEAM(join.hooks, startDataLoad);
    QEV_SEAM(join.hooks, stopDataLoad);
    QEV_SEAM(join.hooks, setLiveStreamEnabled);
    QEV_SEAM(join.hooks, untickLiveStream);
    QEV_SEAM(join.hooks, closeNotationWindow);
    QEV_SEAM(join.hooks, closeDvrViewer);
    QEV_SEAM(join.hooks, EnableCTLS);
    QEV_SEAM(join.hooks, setRecordingsListEnabled);
    QEV_SEAM(join.hooks, setRecordEditEnabled);
    QEV_SEAM(join.hooks, setAddNotationEnabled);
    QEV_SEAM(join.hooks, enablePlayerFrame);
    QEV_SEAM(join.hooks, ShowCurrentView);
    QEV_SEAM(join.hooks, refreshMainLog);
    QEV_SEAM(join.hooks, showNocButton);
    QEV_SEAM(join.hooks, setAdminReloadCaption);
    QEV_SEAM(join.hooks, Command13_Click);
    // The dispatcher's handlers.
    QEV_SEAM(protocol.dispatcher.handlers, ApplyAccessLevel);
    QEV_SEAM(protocol.dispatcher.handlers, Redirect);
    QEV_SEAM(protocol.dispatcher.handlers, KILLDENIED);
    QEV_SEAM(protocol.dispatcher.handlers, OLDVER);
    QEV_SEAM(protocol.dispatcher.handlers, TERMINATE);
    QEV_SEAM(protocol.dispatcher.handlers, openNocView);
    QEV_SEAM(protocol.dispatcher.handlers, closeNocView);
    QEV_SEAM(protocol.dispatcher.handlers, bulkData);
    QEV_SEAM(protocol.dispatcher.handlers, bulkPiece);
    QEV_SEAM(protocol.dispatcher.handlers, transferPiece);
    QEV_SEAM(protocol.dispatcher.handlers, StrtLogTim);
    QEV_SEAM(protocol.dispatcher.handlers, enablePlayerStrip);
    QEV_SEAM(protocol.dispatcher.handlers, disableFile1);
    QEV_SEAM(protocol.dispatcher.handlers, SavingRecords);
    QEV_SEAM(protocol.dispatcher.handlers, CDTIME);
    QEV_SEAM(protocol.dispatcher.handlers, AttachmentSaved);
    // One member name can sit under several objects, as it does here and in features.hooks. The
    // object path in the name keeps the two entries apart.
    QEV_SEAM(protocol.dispatcher.handlers, QevQevDataArrival);
    QEV_SEAM(protocol.dispatcher.handlers, VCClosedUp);
    QEV_SEAM(protocol.dispatcher.handlers, NewIUF);
    QEV_SEAM(protocol.dispatcher.handlers, SyncNAME);
    QEV_SEAM(protocol.dispatcher.handlers, TEXTUPDATE);
    QEV_SEAM(protocol.dispatcher.handlers, TEXT_RE_UP_ALL);
    QEV_SEAM(protocol.dispatcher.handlers, EATRR);
    QEV_SEAM(protocol.dispatcher.handlers, SSTxing);
    QEV_SEAM(protocol.dispatcher.handlers, SSRxing);
    QEV_SEAM(protocol.dispatcher.handlers, EACCC);
    QEV_SEAM(protocol.dispatcher.handlers, RecordingSTAT);
    QEV_SEAM(protocol.dispatcher.handlers, VCDenied);
    QEV_SEAM(protocol.dispatcher.handlers, VCACCEPTED);
    QEV_SEAM(protocol.dispatcher.handlers, StartVoiceChat);
    QEV_SEAM(protocol.dispatcher.handlers, AttachmentUpdate);
    QEV_SEAM(protocol.dispatcher.handlers, REFLST);
    QEV_SEAM(protocol.dispatcher.handlers, NETACHK);
    QEV_SEAM(protocol.dispatcher.handlers, SNOCUP);
    QEV_SEAM(protocol.dispatcher.handlers, RHBU);
    QEV_SEAM(protocol.dispatcher.handlers, IsEditing);
    QEV_SEAM(protocol.dispatcher.handlers, NPOLUPDATE);
    QEV_SEAM(protocol.dispatcher.handlers, NPPDone);
    QEV_SEAM(protocol.dispatcher.handlers, LGUP);
    QEV_SEAM(protocol.dispatcher.handlers, mainLogFollows);
    QEV_SEAM(protocol.dispatcher.handlers, AREEDITING);
    QEV_SEAM(protocol.dispatcher.handlers, SETNEWPOL);
    QEV_SEAM(protocol.dispatcher.handlers, ClearLogScreen);
    QEV_SEAM(protocol.dispatcher.handlers, ClearNPPScreen);
    QEV_SEAM(protocol.dispatcher.handlers, NOCUP);
    QEV_SEAM(protocol.dispatcher.handlers, ADDUP);
    QEV_SEAM(protocol.dispatcher.handlers, NPPUP);
    QEV_SEAM(protocol.dispatcher.handlers, NEALL);
    QEV_SEAM(protocol.dispatcher.handlers, OKEALL);
    // The views.
    QEV_SEAM(views.hooks, dataLoadRunning);
    QEV_SEAM(views.hooks, recordsLocked);
    QEV_SEAM(views.hooks, recordingOn);
    QEV_SEAM(views.hooks, recordsEditCheckRunning);
    QEV_SEAM(views.hooks, refreshMainLog);
    QEV_SEAM(views.hooks, refreshNppReport);
    QEV_SEAM(views.hooks, reloadMessageLog);
    QEV_SEAM(views.hooks, setRecordPath);
    QEV_SEAM(views.hooks, refreshRecordsList);
    QEV_SEAM(views.hooks, startEditStatusProbe);
    // The server's messages for the features.
    QEV_SEAM(features.hooks, GetUpdatedRecordsTIM);
    QEV_SEAM(features.hooks, UnLockEditTIM);
    QEV_SEAM(features.hooks, RepYesEditTIM);
    // The VoiceChats constructor assigns this hook and the six after it to its server chat, and
    // its destructor resets them to nullptr.
    QEV_SEAM(features.hooks, CloseVC);
    QEV_SEAM(features.hooks, SetRemoteTx);
    QEV_SEAM(features.hooks, SetRemoteRx);
    QEV_SEAM(features.hooks, StartVC);
    QEV_SEAM(features.hooks, StartAcceptedVC);
    QEV_SEAM(features.hooks, WaitingFORM_Denied);
    QEV_SEAM(features.hooks, unloadWaitingFORM);
    // VoiceChats fills this with the station chat's QevQevDataArrival. It is a separate seam from
    // the dispatcher handler of the same name.
    QEV_SEAM(features.hooks, QevQevDataArrival);
    QEV_SEAM(features.hooks, playerStatus);
    // ToolsFeatures routes both alert hooks to its Alerts member.
    QEV_SEAM(features.hooks, showEmergencyAlert);
    QEV_SEAM(features.hooks, showGeneralAlert);
    QEV_SEAM(features.hooks, InsertText);
    QEV_SEAM(features.hooks, ReUpAll);
    QEV_SEAM(features.hooks, AttachUpdateTIM);
    QEV_SEAM(features.hooks, ATUDTIM);
    QEV_SEAM(features.hooks, NETACHK);
    // attachStickyNotes routes this hook to the notes' popups.
    QEV_SEAM(features.hooks, ShowStickyPopup);
    // The content steps of the server's transfers.
    QEV_SEAM(bulkContents.hooks, LoadAttachmentList);
    // wireTeam assigns these four content steps to the roster and the intel uploads.
    QEV_SEAM(bulkContents.hooks, ReloadMemberData);
    QEV_SEAM(bulkContents.hooks, reloadRoleAssignments);
    QEV_SEAM(bulkContents.hooks, newIntelUploadNotice);
    QEV_SEAM(bulkContents.hooks, intelUploadLogStored);
    QEV_SEAM(bulkContents.hooks, LoadCATyps);
    QEV_SEAM(bulkContents.hooks, ReloadRecordFile);
    QEV_SEAM(bulkContents.hooks, MasterRecordLoad);
    QEV_SEAM(bulkContents.hooks, hotKeysStored);
    // ToolsFeatures fills these three with its text conversations.
    QEV_SEAM(bulkContents.hooks, LoadTxTCol);
    QEV_SEAM(bulkContents.hooks, LoadUpTextFiles);
    QEV_SEAM(bulkContents.hooks, conversationPane);
    QEV_SEAM(bulkContents.hooks, LoadRecordingsList);
    QEV_SEAM(bulkContents.hooks, ConvertMP3);
    QEV_SEAM(bulkContents.hooks, WaveLoaded);
    QEV_SEAM(bulkContents.hooks, setPlayerPosition);
    // The start-up data load.
    QEV_SEAM(load.hooks, usesProofOfLife);
    QEV_SEAM(load.hooks, repeaterRunning);
    QEV_SEAM(load.hooks, startRepeater);
    QEV_SEAM(load.hooks, completed);
    // The station's own wiring.
    QEV_SEAM(hooks, clearEarlierRecords);
    QEV_SEAM(hooks, clearEarlierRecordings);
    QEV_SEAM(hooks, endStreamPlayer);
    // VoiceChats assigns this to the station chat's debug window and clears it in its destructor.
    QEV_SEAM(hooks, showDebugWindow);
    QEV_SEAM(hooks, holdsRecordsEditLock);
    QEV_SEAM(records.windows, withdrawEditor);
    QEV_SEAM(records.lock, stopForms);
    // The log requests, the sends and the transfers.
    QEV_SEAM(logs, RefreshPOLtim);
    QEV_SEAM(messages, startSendAnimation);
    QEV_SEAM(protocol.upload, uploadEnded);
    QEV_SEAM(protocol.receiver, BulkContentIn);
    QEV_SEAM(protocol.receiver, transferAbandoned);
    QEV_SEAM(protocol.receiver, transferLost);
    QEV_SEAM(protocol.receiver, framingLetGo);
    QEV_SEAM(protocol.receiver, framingEndInDoubt);
    QEV_SEAM(protocol.receiver, slippedMessages);
    QEV_SEAM(protocol.receiver, doubtedMessages);
    QEV_SEAM(protocol.receiver, linkHeld);
    QEV_SEAM(locatorTool, playSound);
    // The Main Log's links to the attachments and the recordings.
    QEV_SEAM(logLinks.seams, openAttachment);
    QEV_SEAM(logLinks.seams, recordingName);
    QEV_SEAM(logLinks.seams, setRequestIndex);
    QEV_SEAM(logLinks.seams, requestRecording);
    QEV_SEAM(logLinks.seams, recordingOnItsWay);
    QEV_SEAM(logLinks.seams, selMP3);
    QEV_SEAM(logLinks.seams, setSelMP3);
    QEV_SEAM(logLinks.seams, ConvertMP3);
    QEV_SEAM(logLinks.seams, setPlayOnLoad);
    QEV_SEAM(logLinks.seams, WaveLoaded);
    QEV_SEAM(logLinks.seams, recordingInPlayer);
    QEV_SEAM(logLinks.seams, setPosition);
    QEV_SEAM(logLinks.seams, PlaceCur);
    QEV_SEAM(logLinks.seams, PlaybackStart);
#undef QEV_SEAM
    // These two are pointers rather than hooks, so filled means non-null. VoiceChats sets
    // stationChat to the station chat's forShutdown() object and back to nullptr when it is
    // destroyed.
    add("client.closing.link", s.client.closing.link != nullptr);
    add("client.closing.stationChat", s.client.closing.stationChat != nullptr);
    // The windows the way out closes; the about box and the stand-by window
    // are the client's own.
    for (const QString& window : Shutdown::windowOrder()) {
        // The two skipped windows get no entry at all, so they never show as empty.
        if (window == u"frmAbout"_s || window == u"StandBy"_s)
            continue;
        // find() is used rather than operator[] so that this read never inserts an empty closer
        // into the map. A window counts as filled only when an entry exists and its callable is
        // set; attachStickyNotes, for example, adds NewWindow and four editor windows.
        const auto closer = s.client.closing.windowClosers.find(window);
        // A window named AddNote yields "client.closing.windowClosers[AddNote]".
        seams.push_back({u"client.closing.windowClosers["_s + window + u']',
                         closer != s.client.closing.windowClosers.end() && bool(closer->second)});
    }
    // Empty seams are reported rather than dropped, so the caller sees the empty ones alongside
    // the filled ones.
    return seams;
}

} // namespace qev
