#include "team/AttachDESC.h"

#include "platform/TypedText.h"
#include "platform/WaitScope.h"
#include "views/Twips.h"
#include "views/WindowFont.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qev {

AttachDESC::AttachDESC(MessageBoxes& boxes, const QString& originalName, const QString& newName,
                       std::function<void(const QString&)> done, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
    , boxes_(boxes)
    , done_(std::move(done))
{
    setObjectName(u"AttachDESC"_s);
    setWindowTitle(u"  Attachment Description"_s);
    setFixedSize(px(7320), px(2730));

    const auto caption = [this](const QString& text, int top) {
        auto* label = new QLabel(text, this);
        label->setGeometry(px(120), px(top), px(1815), px(255));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setFont(tahoma(8.25, true));
        return label;
    };
    const auto value = [this](const QString& text, int top) {
        auto* label = new QLabel(text, this);
        label->setGeometry(px(2040), px(top), px(5100), px(255));
        // Names come from the user's disk: shown as they are, never as markup.
        label->setTextFormat(Qt::PlainText);
        label->setAccessibleDescription(top < 400 ? u"Original file name"_s : u"New file name"_s);
        return label;
    };
    caption(u"Original File Name:"_s, 120);
    origValue = value(originalName, 120);
    caption(u"New File Name:"_s, 420);
    newValue = value(newName, 420);

    auto* heading = new QLabel(u"Enter a brief description of this attachment"_s, this);
    heading->setGeometry(px(120), px(840), px(7080), px(330));
    heading->setAlignment(Qt::AlignCenter);
    heading->setFont(tahoma(12, true));

    Text1 = new QLineEdit(this);
    Text1->setObjectName(u"Text1"_s);
    Text1->setGeometry(px(240), px(1320), px(6840), px(315));
    Text1->setAlignment(Qt::AlignCenter);
    Text1->setMaxLength(90);
    Text1->setAccessibleName(u"Attachment description"_s);

    Done = new QPushButton(u"Done"_s, this);
    Done->setObjectName(u"Done"_s);
    Done->setGeometry(px(2880), px(1800), px(1560), px(435));
    Done->setFont(tahoma(9.75, true));
    Done->setAutoDefault(false);

    connect(Done, &QPushButton::clicked, this, &AttachDESC::Done_Click);
    // Enter in the line is "Done"; the key itself goes no further.
    connect(Text1, &QLineEdit::returnPressed, this, &AttachDESC::Done_Click);
    connect(&SetFocTIMER, &VbTimer::fired, this, [this] {
        SetFocTIMER.setEnabled(false);
        Text1->setFocus();
    });
    SetFocTIMER.setEnabled(true);
}

void AttachDESC::Done_Click()
{
    if (frozen_)
        return;
    // The description goes into the server's attachment list: what it
    // cannot take is named, and the text stays here to be changed.
    if (!sendableText(boxes_, Text1->text()))
        return;
    // The box was a wait: the add may have ended meanwhile.
    if (frozen_ || isClosing(this))
        return;
    finish(Text1->text());
    hide();
    deleteLater();
}

void AttachDESC::freeze()
{
    // The add waiting on the dialog ends now; the dialog stays for the text.
    finish(QString());
    frozen_ = true;
    Done->setEnabled(false);
    Text1->setReadOnly(true);
}

void AttachDESC::reject()
{
    // Closed without "Done": the add goes on as with no description.
    finish(QString());
    QDialog::reject();
    deleteLater();
}

AttachDESC::~AttachDESC()
{
    finish(QString());
}

void AttachDESC::finish(const QString& text)
{
    if (auto done = std::exchange(done_, nullptr))
        done(text);
}

} // namespace qev
