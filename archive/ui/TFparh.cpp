/*
 * Shows a download's progress in two bars and a status line. setGauges clamps both values to
 * 0..100, so above 100 errors the second bar stays full. The getters read back what the bars hold.
 */
#include "archive/ui/TFparh.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>

#include "ui_TFparh.h"

TFparh::TFparh(QWidget *parent) : QDialog(parent), ui(new Ui::TFparh)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint
                   | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Centred once, on the primary screen, when one exists.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFparh::~TFparh() { delete ui; }

void TFparh::setStatusText(const QString &text) { ui->StatusBar1->showMessage(text); }

QString TFparh::statusText() const { return ui->StatusBar1->currentMessage(); }

void TFparh::setGauges(int percent, int errors)
{
    ui->Gauge1->setValue(std::clamp(percent, 0, 100));
    ui->Gauge2->setValue(std::clamp(errors, 0, 100));
}

int TFparh::receivedGauge() const { return ui->Gauge1->value(); }

int TFparh::errorGauge() const { return ui->Gauge2->value(); }
