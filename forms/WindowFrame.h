#pragma once
// Title bar and borders of a top-level window, in pixels. The window system
// reports them only once it has framed the window (after it was shown, on
// some systems a while later); until then the windows count the frame they
// were designed with, so a size set before showing is the outer size asked.
#include <QSize>
#include <QWidget>

// Designed frame: 27 pixels of title bar and borders in height (the main
// panel's 228 outer for 201 client), 4-pixel side borders.
constexpr QSize DesignedWindowFrame(8, 27);

inline QSize windowFrame(const QWidget &w)
{
    const QSize measured = w.frameGeometry().size() - w.size();
    return measured.height() > 0 ? measured : DesignedWindowFrame;
}
