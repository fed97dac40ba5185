#pragma once

#include <QByteArray>

#include <cstdint>

namespace qev {

// The index of a colour (Windows layout: red in the low byte, then green,
// then blue) in the colour table of a whole RTF document, as the highlight
// markup "\highlight<n> " names it. A colour the table lacks is appended
// before the table's closing "}"; a document without a table gets one right
// after its font table. The caller uses the index with the changed document.
// 0 when the document has neither a colour table nor a font table to put one
// after (nothing is changed then).
int RtfColorIndex(QByteArray& rtf, std::int32_t colour);

// The entry text the table holds for a colour: "\red" R "\green" G "\blue" B.
QByteArray RtfColorEntry(std::int32_t colour);

} // namespace qev
