#include "archive/ui/TFparh.h"

#include <QGuiApplication>
#include <QScreen>

#include "ui_TFparh.h"

TFparh::TFparh(QWidget *parent) : QDialog(parent), ui(new Ui::TFparh)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint
                   | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFparh::~TFparh() { delete ui; }

void TFparh::setStatusText(const QString &text) { ui->StatusBar1->showMessage(text); }

QString TFparh::statusText() const { return ui->StatusBar1->currentMessage(); }
