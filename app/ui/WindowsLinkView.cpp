#include "app/ui/WindowsLinkView.h"

#include <QLineEdit>

#include "app/AppContext.h"
#include "app/ui/TForm1.h"
#include "archive/ui/TFnarh.h"
#include "archive/ui/TFparh.h"
#include "link/ui/TFpodkl.h"

void WindowsLinkView::setStatus(int lines, const QString &text)
{
    if ((lines & StatusPodkl) && ctx.Fpodkl)
        ctx.Fpodkl->setStatusText(text);
    if ((lines & StatusParh) && ctx.Fparh)
        ctx.Fparh->setStatusText(text);
    if ((lines & StatusNarh) && ctx.Fnarh)
        ctx.Fnarh->setStatusText(text);
}

bool WindowsLinkView::panelVisible() const { return ctx.Form1 && ctx.Form1->isVisible(); }

void WindowsLinkView::setPanelAlarm(bool alarm)
{
    if (ctx.Form1)
        ctx.Form1->setAlarmColour(alarm);
}

void WindowsLinkView::setValueText(int i, const QString &text)
{
    if (QLineEdit *e = ctx.Form1 ? ctx.Form1->edit(i) : nullptr)
        e->setText(text);
}

void WindowsLinkView::setValueColour(int i, ValueColour c)
{
    if (ctx.Form1)
        ctx.Form1->setValueColour(i, c == ValueColour::Red);
}

QString WindowsLinkView::valueText(int i) const
{
    const QLineEdit *e = ctx.Form1 ? ctx.Form1->edit(i) : nullptr;
    return e ? e->text() : QString();
}

bool WindowsLinkView::archiveParamsVisible() const { return ctx.Fnarh && ctx.Fnarh->isVisible(); }

void WindowsLinkView::setTypeIndex(int index)
{
    if (ctx.Fpodkl)
        ctx.Fpodkl->setTypeIndex(index);
}

void WindowsLinkView::nastr()
{
    if (ctx.Form1)
        ctx.Form1->nastr();
}
