#pragma once
// The title lines of the printed chart: each line names the channel of the
// left axis at its left end and the channel of the right axis at its right end.
#include <QString>
#include <functional>
#include <optional>

// Width of a text in pixels in the chart's font.
using TextWidth = std::function<int(const QString &)>;

// The printed title is at least this wide, in pixels.
constexpr int PrintTitleWidth = 450;

// One title line: `left`, then (when there is a right name) three blanks and
// `right`; blanks are inserted after `left`, at least one, until the line is
// wider than minWidth. A name may be empty (a curve without a channel).
QString PrintTitleLine(const QString &left, const std::optional<QString> &right, const TextWidth &widthOf,
                       int minWidth = PrintTitleWidth);
