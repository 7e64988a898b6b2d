#pragma once
// The text of a live value on the main panel: Text(x, d).
#include <QString>

// x in fixed point with d digits after '.', right-aligned to 10 characters
// (longer when needed). "Nan", "+Inf", "-Inf" likewise right-aligned;
// magnitudes from 1e36 on in exponent notation. A single-precision value carries
// about 9 significant digits: digits asked for beyond those are written as 0.
QString ValueText(float x, int d);
