#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace qev {

class MessageBoxes;

// What a user types or pastes goes to the server as code page bytes, inside
// messages whose fields the wire parts with control characters. A character
// the code page has no byte for would arrive as "?", and a control character
// (the field separator among them) would split or end the message: neither
// goes out. Tab and the line break CR LF are text and go as typed.

// The characters of `text` that cannot go to the server, each once, in the
// order they first appear: a character as itself, a control character as
// "code N". Empty when the whole text can go.
QStringList unsendableCharacters(QStringView text);

// The text's bytes for the wire; or nothing, once the user has been told in
// a box which characters cannot be sent. The caller then keeps the text
// where the user typed it, so they can change those characters.
std::optional<QByteArray> sendableText(MessageBoxes& boxes, QStringView text);

} // namespace qev
