#pragma once

#include <QString>
#include <QStringView>

namespace qev {

// The IPv4 rule of the DVR address window. CheckIPv4 gives "OK" followed by
// the address with the leading zeros of its three-digit parts removed, or
// the first rule broken: "wrongdots" and the number of dots, "lenerror0" to
// "lenerror3" for the first part that is empty or longer than 3 characters,
// "VALerror" for a part that is no number below 256.
QString CheckIPv4(QStringView text);
// True when the part, as a 16-bit number, is below 256.
bool IsByteValue(QStringView part);
// Keeps only digits and dots, then applies the rule: the normalised address,
// or "0" when it breaks the rule.
QString ValidateIP(QStringView text);

} // namespace qev
