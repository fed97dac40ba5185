#pragma once

#include <QString>

namespace qev {

enum class BoxIcon { None, Critical, Question, Exclamation, Information };
enum class BoxButtons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class BoxAnswer { Ok, Cancel, Abort, Retry, Ignore, Yes, No };

// One message box as the user sees it. Texts are exact; a CR LF in the text is
// a line break.
struct BoxRequest {
    QString title;
    QString text;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;

    bool operator==(const BoxRequest&) const = default;
};

// Every message box and beep of a program goes through one of these, chosen
// once at start-up: the real boxes, or a test double that answers and records.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the box modally (other events keep running) and returns the answer.
    virtual BoxAnswer show(const BoxRequest& box) = 0;
    virtual void beep() = 0;

    BoxAnswer show(const QString& title, const QString& text,
                   BoxIcon icon = BoxIcon::None, BoxButtons buttons = BoxButtons::Ok)
    {
        return show(BoxRequest{title, text, icon, buttons});
    }
};

// The production boxes: QMessageBox and QApplication::beep.
class QtMessageBoxes final : public MessageBoxes {
public:
    using MessageBoxes::show;
    BoxAnswer show(const BoxRequest& box) override;
    void beep() override;
};

// Turns CR LF (and a lone CR) into the line breaks a Qt label shows.
QString boxDisplayText(const QString& text);

} // namespace qev
