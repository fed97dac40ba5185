/*
 * Turns a BoxRequest into a QMessageBox, runs it modally through execModal, and maps the Qt button
 * it returns back to a BoxAnswer. The text's line breaks are normalized first, and the text is
 * shown as plain text.
 */
#include "platform/MessageBox.h"

#include "platform/WaitScope.h"

#include <QApplication>
#include <QMessageBox>

namespace qev {

using namespace Qt::StringLiterals;

QString boxDisplayText(const QString& text)
{
    QString shown = text;
    // CR LF must go first: replacing lone CRs first would turn "a\r\nb" into "a\n\nb".
    shown.replace(u"\r\n"_s, u"\n"_s);
    shown.replace(u'\r', u'\n');
    return shown;
}

namespace {

QMessageBox::Icon qtIcon(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Critical: return QMessageBox::Critical;
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::Exclamation: return QMessageBox::Warning;
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::None: break;
    }
    // None, and any value outside the enum, shows no icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons qtButtons(BoxButtons buttons)
{
    switch (buttons) {
    case BoxButtons::Ok: return QMessageBox::Ok;
    case BoxButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case BoxButtons::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case BoxButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case BoxButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case BoxButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    }
    // Reached only for a value outside the enum.
    return QMessageBox::Ok;
}

// The answer when the user closes the box without choosing a button.
BoxAnswer escapeAnswer(BoxButtons buttons)
{
    // YesNoCancel, OkCancel and RetryCancel all fall to Cancel.
    switch (buttons) {
    case BoxButtons::Ok: return BoxAnswer::Ok;
    case BoxButtons::YesNo: return BoxAnswer::No;
    case BoxButtons::AbortRetryIgnore: return BoxAnswer::Abort;
    default: return BoxAnswer::Cancel;
    }
}

} // namespace

BoxAnswer QtMessageBoxes::show(const BoxRequest& box)
{
    QMessageBox dialog(qtIcon(box.icon), box.title, boxDisplayText(box.text), qtButtons(box.buttons));
    // Text that looks like markup is shown literally.
    dialog.setTextFormat(Qt::PlainText);
    switch (execModal(dialog)) {
    case QMessageBox::Ok: return BoxAnswer::Ok;
    case QMessageBox::Cancel: return BoxAnswer::Cancel;
    case QMessageBox::Abort: return BoxAnswer::Abort;
    case QMessageBox::Retry: return BoxAnswer::Retry;
    case QMessageBox::Ignore: return BoxAnswer::Ignore;
    case QMessageBox::Yes: return BoxAnswer::Yes;
    case QMessageBox::No: return BoxAnswer::No;
    // Any result that is not one of the listed buttons takes the answer that fits the button set.
    default: return escapeAnswer(box.buttons);
    }
}

void QtMessageBoxes::beep()
{
    QApplication::beep();
}

} // namespace qev
