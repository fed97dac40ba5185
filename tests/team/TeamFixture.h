/*
 * A fixture that joins a composed station to the fake server, with role labels set for the roster
 * window. serveRoster scripts one complete fetch of the two files in order, so tests call it once
 * for each time the station reads the roster. inWindow opens the window through the menu and runs
 * a callback on it. The small helpers read and drive the window's list and boxes, and build file
 * bytes in the server's form.
 */
#pragma once

#include "AttachmentFixture.h"

#include "team/IntelUploads.h"
#include "team/MembersAssignments.h"
#include "team/TeamRoster.h"
#include "views/MainViews.h"
#include "views/RichTextBox.h"

#include <QComboBox>
#include <QLabel>

namespace qev::test {

// The composed station joined to the fake server, as for the attachments,
// with the event's own role labels.
class TeamFixture : public AttachmentFixture {
protected:
    void SetUp() override
    {
        AttachmentFixture::SetUp();
        // Set after the base setup, so the window's captions (such as "Select NEGOTIATION COACH")
        // come from these labels.
        GlobalParms& g = station->globals.GlobalP;
        g.PrimText = QStringLiteral("Primary");
        g.ScribeText = QStringLiteral("Scribe");
        g.CoachText = QStringLiteral("Negotiation Coach");
    }

    TeamRoster& roster() { return station->roster; }
    IntelUploads& intel() { return station->intelUploads; }
    RightColumn& right() { return station->views.right; }

    // The server's answers to the two roster requests.
    void serveRoster(const QByteArray& members, const QByteArray& assignments)
    {
        // Each request carries three hex characters after its name. The member list ends with the
        // "MLS" transfer and the assignments with "MAS".
        server.script()
            .expectMatch(QStringLiteral("REQTEAMLST[0-9A-F]{3}"))
            .send(bulkTransfer(members, "MLS"))
            .expectMatch(QStringLiteral("REQTEAMASS[0-9A-F]{3}"))
            .send(bulkTransfer(assignments, "MAS"));
    }

    // Opens the window from the menu and runs `act` on it once it shows;
    // `act` ends it (save or cancel).
    void inWindow(std::function<void(MembersAssignments&)> act)
    {
        // The callback is registered before the menu fires, so it is in place when the window
        // shows.
        whenShown<MembersAssignments>([this] { return roster().window(); }, std::move(act));
        client->Main().menus.mnuTeamAtt->trigger();
    }

    static QStringList rows(const MembersAssignments& w)
    {
        QStringList names;
        for (int i = 0; i < w.LV1->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = w.LV1->topLevelItem(i);
            // For example, a ticked Alice shows as "Alice [x]" and an unticked Carol as "Carol".
            names << item->text(0) + (item->checkState(0) == Qt::Checked ? QStringLiteral(" [x]") : QString());
        }
        return names;
    }

    static void tick(MembersAssignments& w, const QString& name, bool on)
    {
        const QList<QTreeWidgetItem*> found = w.LV1->findItems(name, Qt::MatchExactly);
        // The ASSERT only leaves this helper, so a missing or duplicated name fails the test
        // without ticking anything.
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        found.front()->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }

    static void type(MembersAssignments& w, int box, const QString& text)
    {
        // Box numbers count from 1, and box 1 is the primary.
        w.Combo[size_t(box)]->setEditText(text);
    }

    static QString boxText(const MembersAssignments& w, int box) { return w.Combo[size_t(box)]->currentText(); }
};

// A member as MemberData.dat holds it.
inline QByteArray member(const QByteArray& name, const QByteArray& assignment, bool onScene, bool op = false,
                         bool guest = false)
{
    const auto flag = [](bool on) { return QByteArray(on ? "1\r\n" : "0\r\n"); };
    // Five CRLF-ended lines: name, label, then the on-scene, operator and guest flags as 1 or 0.
    return name + "\r\n" + assignment + "\r\n" + flag(onScene) + flag(op) + flag(guest);
}

// Tasgn.dat from its 13 lines.
inline QByteArray tasgn(const QList<QByteArray>& lines)
{
    QByteArray bytes;
    for (const QByteArray& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

inline QByteArray sdat(const QByteArray& file, const QByteArray& type)
{
    // The upload frame is the size header, the file, then "E" and the type, so type "UML" ends
    // with "EUML".
    return SimpleUpload::SdatHeader(file.size()) + file + "E" + type;
}

} // namespace qev::test
