/*
 * Builds and shows the hot key report window, with one radio button per hot key; a button is
 * enabled only when a scan of a Main Log snapshot found that key's label. load clears the window
 * and takes the snapshot, buildReports scans it for every key in time-sliced steps run by the rich
 * text box, and reportsBuilt enables the buttons and checks the first key found, whose click
 * handler writes that key's report. A double click on the report passes the notation header under
 * the caret to the playNotation callback. reports_ holds only nulls until every scan has finished,
 * so a click during the build does nothing.
 */
#include "notations/HKReportFRM.h"

#include "notations/LogSnapshot.h"
#include "notations/ReportScans.h"
#include "platform/MessageBox.h"
#include "platform/OptionClick.h"
#include "platform/WaitScope.h"
#include "views/RichTextBox.h"
#include "views/Twips.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QTimer>

#include <exception>

using namespace Qt::StringLiterals;

namespace qev {

HKReportFRM::HKReportFRM(ReportContext context, QStringList names, PlayNotation playNotation,
                         QWidget* parent)
    : ReportWindow(std::move(context), 100, parent), names_(std::move(names)), playNotation_(std::move(playNotation))
{
    // Pads the list with empty names, or drops any extras, so names_.at(i) is valid for every
    // button index from 0 to 10.
    names_.resize(kKeys);
    setObjectName(u"HKReportFRM"_s);
    setWindowTitle(u"HotKey Report Generator"_s);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(false);
    resize(px(15510 - 120), px(9150 - 405));
    heading->setText(u"Select a Hot Key"_s);
    for (int i = 0; i < kKeys; ++i) {
        auto* b = new QRadioButton(selectorBox);
        b->setObjectName(u"HKOP"_s + QString::number(i));
        b->setGeometry(px(120), px(600 + 240 * i), px(2535), px(255));
        QPalette p = b->palette();
        p.setColor(QPalette::Window, QColor(0xC0, 0xF0, 0xC0));
        b->setPalette(p);
        b->setAutoFillBackground(true);
        // The button's index is 0-based; HKOP_Click turns it into the 1-based SelectedHotKey.
        onOptionClick(b, this, [this, i] { HKOP_Click(i); });
        HKOP[size_t(i)] = b;
    }
    resetButtons();
    connect(RTB, &RichTextBox::doubleClicked, this, &HKReportFRM::RTB_DblClick);
}

HKReportFRM::~HKReportFRM() = default;

void HKReportFRM::resetButtons()
{
    for (int i = 0; i < kKeys; ++i) {
        QRadioButton* b = HKOP[size_t(i)];
        // A hot key name shows as it is, "&" included.
        b->setText(QString(names_.at(i)).replace(u'&', u"&&"_s));
        b->setEnabled(false);
        // A checked auto-exclusive radio button refuses to be unchecked, so exclusivity is
        // switched off for the uncheck and back on afterwards.
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
        EntryCount[size_t(i)] = 0;
    }
}

void HKReportFRM::load(RichTextBox& mainLog)
{
    selectorBox->setEnabled(true);
    SearchText->clear();
    RTB->setText(QString());
    nRTB.clear();
    building_ = true;
    // Taken once per load, so every report title written from this load carries the same date.
    date_ = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    // The log's first line is the event's heading, not a notation: the 50
    // characters after its first are not part of the copy.
    takeSnapshot(mainLog, 1, 50, [this](std::shared_ptr<const LogSnapshot> working) {
        buildReports(std::move(working));
    });
}

void HKReportFRM::buildReports(std::shared_ptr<const LogText> working)
{
    std::array<std::shared_ptr<ReportScans::EntryScan>, kKeys> scans;
    for (int i = 0; i < kKeys; ++i)
        scans[size_t(i)] =
            std::make_shared<ReportScans::EntryScan>(ReportScans::EntryScan::hotKey(working, names_.at(i)));
    // key is captured by value and mutable, so it survives between steps: a step that stops
    // because a scan returned false resumes at that same key, and finished scans are not run
    // again.
    RTB->queueWork([this, scans, key = 0](RichTextBox&, const QDeadlineTimer& deadline) mutable {
        if (isClosing(this))
            return true;
        try {
            for (; key < kKeys; ++key)
                if (!scans[size_t(key)]->scan(deadline))
                    return false;
        } catch (const std::exception&) {
            // Told from the event loop, not from inside the box's step.
            QTimer::singleShot(0, this, [this] { reportsBuilt(false); });
            return true;
        }
        // Set only once every scan is done; until then reports_ holds nulls and HKOP_Click ignores
        // the click.
        reports_ = scans;
        reportsBuilt(true);
        return true;
    });
}

void HKReportFRM::reportsBuilt(bool built)
{
    building_ = false;
    if (!built) {
        context_.boxes.show(u"Please report to Corvel Tech"_s,
                            u"An Error occurred while mining data from the Main Log!  "_s, BoxIcon::Exclamation);
        resetButtons();
        // Every button is left unchecked and disabled, so no report can be chosen from this build.
        leftPanel->setEnabled(false);
        return;
    }
    for (int i = 0; i < kKeys; ++i) {
        const ReportScans::EntryScan& scan = *reports_[size_t(i)];
        const bool found = scan.labelFound();
        HKOP[size_t(i)]->setEnabled(found);
        // A key whose label was not found counts 0 entries, whatever its scan holds.
        EntryCount[size_t(i)] = found ? int(scan.entries().size()) : 0;
    }
    // When no key was found, nothing is checked and the report area stays empty.
    for (int i = 0; i < kKeys; ++i) {
        if (HKOP[size_t(i)]->isEnabled()) {
            // Choosing it shows its report, as the user's choice does.
            HKOP[size_t(i)]->setChecked(true);
            return;
        }
    }
}

void HKReportFRM::HKOP_Click(int index)
{
    if (index < 0 || index >= kKeys || !reports_[size_t(index)])
        return;
    // Stored 1-based so that 0 can mean nothing chosen; index 2 gives 3, and entryStatus reads
    // EntryCount[2] back.
    SelectedHotKey = index + 1;
    // A report still going in gives way to the one chosen.
    RTB->setText(QString());
    nRTB.clear();
    writeTitle(*RTB, u"Event: "_s + context_.caseNumber + u" - "_s + date_,
               u"\""_s + names_.at(index).toUpper() + u"\" Hot Key Report"_s);
    queueEntries(*RTB, reports_[size_t(index)], [this](int count) {
        // A negative count leaves nRTB as it was cleared above.
        if (count >= 0)
            nRTB = RTB->text();
    });
    status->setText(entriesLocated(EntryCount[size_t(index)]));
    reportShown();
}

QString HKReportFRM::entryStatus() const
{
    return SelectedHotKey == 0 ? QString() : entriesLocated(EntryCount[size_t(SelectedHotKey - 1)]);
}

void HKReportFRM::RTB_DblClick()
{
    // The override cursor is restored at the end, after any playNotation call has returned.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // A report still going in is put in first, and read whole.
    RTB->settle();
    // The header is read from nRTB, the plain copy of the report, at the caret's position in the
    // box.
    const QString header = ReportScans::notationHeaderAt(nRTB, RTB->selStart());
    if (!header.isEmpty() && playNotation_)
        playNotation_(header, this);
    QGuiApplication::restoreOverrideCursor();
}

} // namespace qev
