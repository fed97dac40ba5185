#include "tools/StickyEditor.h"

#include "platform/Cp1252.h"
#include "platform/MessageBox.h"
#include "platform/TypedText.h"
#include "views/Named.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qev {

// Refuses a change that would make the text longer than the limit, and only
// such a change: a longer text already in the box may still be shortened.
// The box has already taken the change when it asks, so the length it had
// before is kept here from its last accepted change (or from the stored
// text it was given, which it checks before it reports the change).
class StickyTypingLimit : public QValidator {
public:
    StickyTypingLimit(int limit, QLineEdit* edit)
        : QValidator(edit)
        , limit_(limit)
    {
        QObject::connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { length_ = text.size(); });
    }

    void allow(qsizetype length) { length_ = length; }

    State validate(QString& input, int&) const override
    {
        if (input.size() > limit_ && input.size() > length_)
            return Invalid;
        return Acceptable;
    }

private:
    int limit_;
    qsizetype length_ = 0;
};

StickyTypingEdit::StickyTypingEdit(int limit, QWidget* parent)
    : QLineEdit(parent)
    , limit_(new StickyTypingLimit(limit, this))
{
    setValidator(limit_);
}

void StickyTypingEdit::setStoredText(const QString& text)
{
    limit_->allow(text.size());
    setText(text);
}

StickyEditor::StickyEditor(StickySlots& presetNotes, int slot, MessageBoxes& boxes, std::function<void()> saveLater,
                           QWidget* parent)
    : QDialog(parent)
    , presetNotes_(presetNotes)
    , slot_(slot)
    , boxes_(boxes)
    , saveLater_(std::move(saveLater))
{
    setObjectName(u"StickyEditor"_s);
    setWindowTitle(u"Edit this Sticky Note"_s);
    setModal(true);

    auto* editBox = new StickyTypingEdit(kMostTyped, this);
    Text1 = named(static_cast<QLineEdit*>(editBox), "Text1");
    Text1->setAccessibleName(u"Sticky Note"_s);
    Command1 = named(new QPushButton(u"Done"_s, this), "Command1");
    Command2 = named(new QPushButton(u"Cancel"_s, this), "Command2");
    // Enter in the box is "Done"; the key does not reach the box.
    Command1->setDefault(true);
    connect(Text1, &QLineEdit::returnPressed, this, &StickyEditor::Done_Click);
    connect(Command1, &QPushButton::clicked, this, &StickyEditor::Done_Click);
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text1);
    layout->addLayout(buttons);
    setMinimumWidth(480);
    setFixedHeight(sizeHint().height());

    if (slot_ < 1 || slot_ > kStickySlots) {
        boxes.show(u"Error"_s, u"Error: #9 Subscript out of range"_s, BoxIcon::Critical);
        return;
    }
    editBox->setStoredText(cp1252::decode(presetNotes_[slot_]));
}

void StickyEditor::Done_Click()
{
    if (slot_ >= 1 && slot_ <= kStickySlots) {
        // A preset goes to the server as it is stored: what cannot go is
        // named now, and the box keeps it.
        const std::optional<QByteArray> note = sendableText(boxes_, Text1->text());
        if (!note)
            return;
        presetNotes_[slot_] = plainNote(*note);
        if (saveLater_)
            saveLater_();
    }
    accept();
}

} // namespace qev

#include "moc_StickyEditor.cpp"
