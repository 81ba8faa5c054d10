/*
 * Compares texts and takes characters from their end, stepping through UTF-16 units but counting
 * code points.
 */
#include "framework/TextCompare.h"

namespace lwfw {

namespace {

int Sign(int value) {
    return (value > 0) - (value < 0);
}

}  // namespace

int CompareText(const QString& a, const QString& b, int mode) {
    const Qt::CaseSensitivity cs =
        mode == kCompareIgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return Sign(QString::compare(a, b, cs));
}

int CompareText(const QString& a, const QString& b) {
    return CompareText(a, b, kCompareIgnoreCase);
}

QString RightChars(const QString& text, int count) {
    qsizetype start = text.size();
    for (int taken = 0; taken < count && start > 0; ++taken) {
        --start;
        // One step takes both halves of a pair: for "a", a pair and "b", a count of 2 moves start
        // from 4 to 3 to 1.
        if (start > 0 && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate()) {
            --start;
        }
    }
    return text.mid(start);
}

}  // namespace lwfw
