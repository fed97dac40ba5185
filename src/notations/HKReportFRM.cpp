#include "notations/HKReportFRM.h"

#include "notations/LogSnapshot.h"
#include "notations/ReportScans.h"
#include "platform/MessageBox.h"
#include "platform/OptionClick.h"
#include "views/RichTextBox.h"
#include "views/Twips.h"

#include <QDate>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>

#include <exception>

using namespace Qt::StringLiterals;

namespace qev {

HKReportFRM::HKReportFRM(ReportContext context, QStringList names, PlayNotation playNotation,
                         QWidget* parent)
    : ReportWindow(std::move(context), 100, parent), names_(std::move(names)), playNotation_(std::move(playNotation))
{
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
        onOptionClick(b, this, [this, i] { HKOP_Click(i); });
        HKOP[size_t(i)] = b;
        auto* box = new RichTextBox(this);
        box->hide();
        box->useLogLayout();
        wRTB[size_t(i)] = box;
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
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
        EntryCount[size_t(i)] = 0;
    }
}

void HKReportFRM::load(const RichTextBox& mainLog)
{
    selectorBox->setEnabled(true);
    SearchText->clear();
    RTB->clear();
    LogSnapshot working(mainLog);
    // The log's first line is the event's heading, not a notation.
    working.remove(1, 50);
    for (int i = 0; i < kKeys; ++i) {
        int position = 0;
        if (ReportScans::findBoldHotKey(working, position, names_.at(i)) >= 0)
            HKOP[size_t(i)]->setEnabled(true);
    }
    if (!BuildHotKeyReports(working)) {
        context_.boxes.show(u"Please report to Corvel Tech"_s,
                            u"An Error occurred while mining data from the Main Log!  "_s, BoxIcon::Exclamation);
        resetButtons();
        leftPanel->setEnabled(false);
        return;
    }
    for (int i = 0; i < kKeys; ++i) {
        if (HKOP[size_t(i)]->isEnabled()) {
            // Choosing it shows its report, as the user's choice does.
            HKOP[size_t(i)]->setChecked(true);
            return;
        }
    }
}

bool HKReportFRM::BuildHotKeyReports(const LogSnapshot& working)
{
    try {
        const QString date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
        for (int i = 0; i < kKeys; ++i) {
            if (!HKOP[size_t(i)]->isEnabled())
                continue;
            const QString& name = names_.at(i);
            RichTextBox& box = *wRTB[size_t(i)];
            writeTitle(box, u"Event: "_s + context_.caseNumber + u" - "_s + date,
                       u"\""_s + name.toUpper() + u"\" Hot Key Report"_s);
            const QList<ReportScans::Entry> entries = ReportScans::hotKeyEntries(working, name);
            appendEntries(box, entries);
            EntryCount[size_t(i)] = int(entries.size());
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void HKReportFRM::HKOP_Click(int index)
{
    if (index < 0 || index >= kKeys)
        return;
    SelectedHotKey = index + 1;
    const QByteArray report = wRTB[size_t(index)]->textRtf();
    RTB->setTextRtf(report);
    nRTB = RTB->text();
    status->setText(entriesLocated(EntryCount[size_t(index)]));
    reportShown();
}

QString HKReportFRM::entryStatus() const
{
    return SelectedHotKey == 0 ? QString() : entriesLocated(EntryCount[size_t(SelectedHotKey - 1)]);
}

void HKReportFRM::RTB_DblClick()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QString header = ReportScans::notationHeaderAt(nRTB, RTB->selStart());
    if (!header.isEmpty() && playNotation_)
        playNotation_(header, this);
    QGuiApplication::restoreOverrideCursor();
}

} // namespace qev
