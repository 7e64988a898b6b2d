/*
 * Carries the link engine's view calls to the program's windows: the main panel, the connection
 * window, the reception window and the archive parameters window. Each call goes to one window,
 * except status text, which may go to several.
 */
#include "app/ui/WindowsLinkView.h"

#include <QLineEdit>

#include "app/ui/TForm1.h"
#include "archive/ui/TFnarh.h"
#include "archive/ui/TFparh.h"
#include "link/ui/TFpodkl.h"

// The argument is a bit mask: StatusPodkl | StatusParh sets the text in both the connection and
// reception windows, and zero changes nothing.
void WindowsLinkView::setStatus(int lines, const QString &text)
{
    if (lines & StatusPodkl)
        connection.setStatusText(text);
    if (lines & StatusParh)
        reception.setStatusText(text);
    if (lines & StatusNarh)
        archiveParams.setStatusText(text);
}

bool WindowsLinkView::panelVisible() const { return panel.isVisible(); }

void WindowsLinkView::setPanelAlarm(bool alarm) { panel.setAlarmColour(alarm); }

// The panel gives no field for an index outside 1..8, so such text is dropped, and valueText
// returns an empty string for it.
void WindowsLinkView::setValueText(int i, const QString &text)
{
    if (QLineEdit *e = panel.edit(i))
        e->setText(text);
}

// Any colour other than Red puts back the field's usual window colour.
void WindowsLinkView::setValueColour(int i, ValueColour c) { panel.setValueColour(i, c == ValueColour::Red); }

QString WindowsLinkView::valueText(int i) const
{
    const QLineEdit *e = panel.edit(i);
    return e ? e->text() : QString();
}

void WindowsLinkView::setPortNotice(const QString &notice) { panel.setCaptionNotice(notice); }

bool WindowsLinkView::archiveParamsVisible() const { return archiveParams.isVisible(); }

void WindowsLinkView::showArchivePeriod(int minutes) { archiveParams.takeArchivePeriod(minutes); }

void WindowsLinkView::showClock(const QString &text) { archiveParams.setClockText(text); }

void WindowsLinkView::setTypeIndex(int index) { connection.setTypeIndex(index); }

void WindowsLinkView::nastr() { panel.nastr(); }

void WindowsLinkView::setArchiveGauges(int percent, int errors) { reception.setGauges(percent, errors); }

// The graph opens over the trend, which now holds the archive (TForm1.N1Click).
void WindowsLinkView::archiveFinished() { panel.N1Click(); }
