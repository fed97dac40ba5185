#include "notations/AddNote.h"

#include "notations/HotKeys.h"
#include "platform/MessageBox.h"
#include "platform/OptionClick.h"
#include "platform/TypedText.h"
#include "platform/Wait.h"
#include "shell/Client.h"
#include "shell/DebugLogLines.h"
#include "shell/MainWindow.h"
#include "shell/ServerLink.h"
#include "shell/StandBy.h"
#include "views/RichTextBox.h"
#include "views/Twips.h"
#include "views/WrapButton.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>

#include <cmath>

using namespace Qt::StringLiterals;

namespace qev {

namespace {

void place(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(px(left), px(top), px(width), px(height));
}

QFont boldFont(const QString& family)
{
    QFont f(family);
    f.setPointSizeF(8.25);
    f.setBold(true);
    return f;
}

// "New Proof of Life" shows when the setting reads as the number 1, and
// also when it does not read as a number at all.
bool proofOfLifeShown(const QString& usePOL)
{
    bool number = false;
    const double value = usePOL.trimmed().toDouble(&number);
    return !number || std::nearbyint(value) == 1.0;
}

} // namespace

AddNote::AddNote(Client& client, ServerLink& sender, HotKeyTable& hotKeys, std::function<QString()> usePOL,
                 QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::CustomizeWindowHint)
    , client_(client)
    , sender_(sender)
    , hotKeys_(hotKeys)
    , usePOL_(std::move(usePOL))
{
    build();
}

AddNote::~AddNote() = default;

void AddNote::build()
{
    setObjectName(u"AddNote"_s);
    setWindowTitle(u" Add a Notation to the Main Log File"_s);
    // The designed outer size less a fixed single border and caption: the
    // controls' area with the designed margin around it.
    setFixedSize(px(9615), px(3975));

    RTB2 = new RichTextBox(this);
    RTB2->setObjectName(u"RTB2"_s);
    place(RTB2, 120, 120, 7815, 3735);
    RTB2->setHideSelection(false);
    RTB2->setAccessibleName(u"Notation"_s);

    Line1 = new QFrame(this);
    Line1->setObjectName(u"Line1"_s);
    Line1->setFrameShape(QFrame::Box);
    place(Line1, 8040, 120, 1440, 960);

    Label2 = new QLabel(u"ENTER Key"_s, this);
    Label2->setObjectName(u"Label2"_s);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setFont(boldFont(u"MS Sans Serif"_s));
    place(Label2, 8160, 240, 1215, 255);

    Option1 = new QRadioButton(u"Insert Text"_s, this);
    Option1->setObjectName(u"Option1"_s);
    place(Option1, 8160, 480, 1250, 255);
    Option2 = new QRadioButton(u"Next Line"_s, this);
    Option2->setObjectName(u"Option2"_s);
    place(Option2, 8160, 720, 1215, 255);

    // Where the stand-in for the designed font is wider, the caption breaks
    // onto two lines rather than losing its ends.
    InsertPOL = new WrapButton(u"New Proof of Life"_s, this);
    InsertPOL->setObjectName(u"InsertPOL"_s);
    InsertPOL->setFont(boldFont(u"Tahoma"_s));
    InsertPOL->setToolTip(u"Proof of Life"_s);
    place(InsertPOL, 8040, 1200, 1455, 495);

    const auto button = [this](const char* name, const QString& caption, int top) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFont(boldFont(u"MS Sans Serif"_s));
        b->setAutoDefault(false);
        place(b, 8040, top, 1455, 615);
        return b;
    };
    Command3 = button("Command3", u"Insert"_s, 1800);
    Command1 = button("Command1", u"Done"_s, 2520);
    Command2 = button("Command2", u"Cancel"_s, 3240);
    InsertPOL->setAutoDefault(false);

    mnuJCP = new QMenu(this);
    mnuJCP->setObjectName(u"mnuJCP"_s);
    mnuJCOPY = mnuJCP->addAction(u"Copy"_s);
    mnuJCOPY->setObjectName(u"mnuJCOPY"_s);
    mnuJPaste = mnuJCP->addAction(u"Paste"_s);
    mnuJPaste->setObjectName(u"mnuJPaste"_s);

    connect(Command3, &QPushButton::clicked, this, &AddNote::Command3_Click);
    connect(Command1, &QPushButton::clicked, this, &AddNote::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &AddNote::Command2_Click);
    connect(InsertPOL, &QPushButton::clicked, this, &AddNote::InsertPOL_Click);
    onOptionClick(Option1, this, [this] {
        client_.shell.EnterKeySends = true;
        RTB2->setFocus();
    });
    onOptionClick(Option2, this, [this] {
        client_.shell.EnterKeySends = false;
        RTB2->setFocus();
    });
    connect(mnuJCOPY, &QAction::triggered, this, [this] {
        const QString selected = RTB2->selText();
        if (selected.isEmpty())
            return;
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(selected);
    });
    connect(mnuJPaste, &QAction::triggered, this,
            [this] { RTB2->setSelText(QGuiApplication::clipboard()->text()); });
    connect(RTB2, &RichTextBox::mousePressed, this, [this](Qt::MouseButton b, QPoint pos) {
        if (b == Qt::RightButton)
            mnuJCP->popup(RTB2->viewport()->mapToGlobal(pos));
    });
    connect(&Timer1, &VbTimer::fired, this, [this] {
        Timer1.setEnabled(false);
        RTB2->setText(QString());
        RTB2->setFocus();
    });
    connect(&RemoveBoldTIM, &VbTimer::fired, this, [this] {
        RemoveBoldTIM.setEnabled(false);
        removeBold();
    });
    RTB2->installEventFilter(this);
}

void AddNote::open()
{
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    load();
    show();
    raise();
    activateWindow();
}

void AddNote::load()
{
    NoteHotKey = 0;
    InsertPOL->setVisible(proofOfLifeShown(usePOL_ ? usePOL_() : QString()));
    MakeTopmost(true, this);
    (client_.shell.EnterKeySends ? Option1 : Option2)->setChecked(true);
    Timer1.setEnabled(true);
    QFont f = RTB2->font();
    f.setPointSize(12);
    RTB2->setFont(f);
}

void AddNote::unload()
{
    close();
}

void AddNote::closeEvent(QCloseEvent* event)
{
    // The window's close box and every way out of the program land here.
    Timer1.setEnabled(false);
    RemoveBoldTIM.setEnabled(false);
    RTB2->setText(QString());
    QWidget::closeEvent(event);
}

QString AddNote::fontSizeText() const
{
    QString fs = QString::number(client_.shell.NoteFontSize);
    if (fs.size() < 2)
        fs.prepend(u'0');
    return fs;
}

bool AddNote::FirstCharBold() const
{
    return RTB2->textLength() > 0 && RTB2->boldAt(0);
}

void AddNote::headWith(int n)
{
    NoteHotKey = n;
    hotKeys_[n].Used = true;
    const QString label = hotKeys_[n].Name + u"\r\n"_s;
    if (RTB2->textLength() == 0) {
        RTB2->setText(QString());
        RTB2->setSelStart(0);
        RTB2->setSelBold(true);
        RTB2->setSelText(label);
        RTB2->setSelBold(false);
    } else {
        const bool headed = FirstCharBold();
        QString text = RTB2->text();
        if (headed) {
            // The lowest hot key whose name the note begins with is the old
            // header; a name left empty by the server heads nothing. Only the
            // line break that really follows it goes with it.
            for (int i = 1; i <= HotKeyTable::kProofOfLife; ++i) {
                const QString& name = hotKeys_[i].Name;
                if (name.isEmpty() || !text.startsWith(name))
                    continue;
                qsizetype cut = name.size();
                if (QStringView(text).sliced(cut).startsWith(u"\r\n"))
                    cut += 2;
                text.remove(0, cut);
                break;
            }
        }
        RTB2->setText(QString());
        RTB2->setSelStart(0);
        RTB2->setSelBold(true);
        RTB2->setSelText(label);
        RTB2->setSelBold(false);
        RTB2->setSelText(text);
    }
    RTB2->setSelStart(RTB2->textLength());
}

void AddNote::InsertPOL_Click()
{
    headWith(HotKeyTable::kProofOfLife);
    RTB2->setFocus();
    RTB2->setSelStart(RTB2->textLength());
}

void AddNote::escape()
{
    RTB2->setText(QString());
    RTB2->setSelBold(false);
    if (NoteHotKey > 0) {
        hotKeys_[NoteHotKey].Used = false;
        NoteHotKey = 0;
    }
}

void AddNote::removeBold()
{
    if (RTB2->textLength() != 0)
        return;
    RTB2->setSelBold(false);
    RTB2->setSelText(u" "_s);
    doEvents();
    RTB2->setText(QString());
}

void AddNote::keepNote(const QString& title, const QString& text)
{
    client_.boxes().show(title, text, BoxIcon::Exclamation);
}

AddNote::Sent AddNote::SendNote()
{
    const QString fs = fontSizeText();
    if (RTB2->textLength() == 0)
        return Sent::Empty;
    // A second request while this one lets events run (a double ENTER)
    // would send the same note again.
    if (sending_)
        return Sent::Kept;
    sending_ = true;
    const auto done = qScopeGuard([this] { sending_ = false; });

    // The note is looked at before anything of it changes: one that cannot
    // go out stays as typed, its caret where the user left it.
    const QString text = RTB2->text();
    const std::optional<QByteArray> sendable = sendableText(client_.boxes(), text);
    if (!sendable)
        return Sent::Kept;
    if (!client_.shell.IsConnected || !client_.StatCheck()) {
        client_.NoConnectionNotice();
        return Sent::Kept;
    }
    RTB2->selectAll();
    RTB2->setSelColor(Qt::black);
    // A note kept after a failed write is not left selected, where the next
    // key would replace it.
    const auto caretToEnd = [this] { RTB2->setSelStart(RTB2->textLength()); };
    const QByteArray& bytes = *sendable;
    logOrBeep(client_.debugLog, client_.boxes(), SendLine("QA" + fs.toLatin1() + bytes + "\r\n"));
    const QByteArray message = "QA" + QByteArray(1, DELIN) + fs.toLatin1() + DELIN
                               + QByteArray::number(NoteHotKey) + DELIN + bytes;
    // Refused for the access: the window closes with the level's change
    // that is on its way, so the note's text stays in the box.
    const auto refused = [&client = client_, text] {
        client.boxes().show(u"Note Not Sent"_s,
                            u"Your editing access was withdrawn before your note went out.\r\nYour note: "_s + text,
                            BoxIcon::Exclamation);
    };
    if (!sender_.SocSND(message)) {
        caretToEnd();
        if (sender_.lastFailure().refused)
            refused();
        else if (!client_.StatCheck())
            client_.NoConnectionNotice();
        else
            keepNote(u"Access Violation"_s,
                     u"Unexpected error while accessing Dictionary.\r\nSpell Check functions will now be disabled."_s);
        return Sent::Kept;
    }
    // Accepted is not yet sent: behind a file upload the note waits its
    // turn, and a link that ends meanwhile takes it along. It comes back as
    // it went: its bold header and its hot key with it, so that sent again
    // it keeps its category.
    sender_.whenLost(this, [this, text, rtf = RTB2->textRtf(), hotKey = NoteHotKey] {
        if (isVisible() && RTB2->textLength() == 0) {
            RTB2->setTextRtf(rtf);
            RTB2->setSelStart(RTB2->textLength());
            NoteHotKey = hotKey;
            keepNote(u"Note Not Sent"_s, u"The connection to the VORN Tessivane Server was lost before your note "_s
                                         u"went out.\r\nYour note is kept: send it when the station is connected again."_s);
        } else {
            keepNote(u"Note Not Sent"_s, u"The connection to the VORN Tessivane Server was lost before your note "_s
                                         u"went out. It was not sent:\r\n"_s + text);
        }
    });
    // Or refused at its turn: editing access was withdrawn while it waited.
    // Told whether or not this window is still there by then.
    sender_.whenRefused(&client_.Main(), refused);
    doEvents();
    RTB2->setText(QString());
    NoteHotKey = 0;
    RTB2->setFocus();
    return Sent::Sent;
}

void AddNote::Command3_Click()
{
    SendNote();
}

void AddNote::Command1_Click()
{
    // A note that could not go out stays, and so does its window.
    if (SendNote() == Sent::Kept)
        return;
    unload();
}

void AddNote::Command2_Click()
{
    unload();
}

bool AddNote::keyDown(int key)
{
    switch (key) {
    case Qt::Key_Backspace:
        RemoveBoldTIM.setEnabled(true);
        return false;
    case Qt::Key_Escape:
        escape();
        return false;
    case Qt::Key_F12:
        headWith(10);
        return false;
    default:
        if (key >= Qt::Key_F1 && key <= Qt::Key_F9)
            headWith(key - Qt::Key_F1 + 1);
        return false;
    }
}

bool AddNote::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == RTB2 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Shift is not looked at: ENTER either sends or starts a new line.
            if (client_.shell.EnterKeySends)
                Command3_Click();
            else
                RTB2->setSelText(u"\r\n"_s);
            return true;
        }
        return keyDown(key);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qev

#include "moc_AddNote.cpp"
