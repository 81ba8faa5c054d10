// The framework's text operations. Texts are QString throughout the configuration program.
#pragma once

#include <QString>

namespace lwfw {

// The mode of CompareText that ignores letter case; any other mode compares exactly.
inline constexpr int kCompareIgnoreCase = 1;

// -1, 0 or 1; 0 means equal.
int CompareText(const QString& a, const QString& b, int mode);
// The plain comparison; it ignores letter case like mode 1.
int CompareText(const QString& a, const QString& b);

// The last `count` characters of `text` (code points, so a surrogate pair is never split); the
// whole text when it is shorter, the empty text for a count of 0 or less.
QString RightChars(const QString& text, int count);

}  // namespace lwfw
