#include "archive/ui/TFnarh.h"

#include <QStyle>

#include "ui_TFnarh.h"

TFnarh::TFnarh(QWidget *parent) : QDialog(parent), ui(new Ui::TFnarh)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // "Clear" is the cancel-kind button: the stock cancel glyph, and Esc presses
    // it (its shortcut is taken before the dialog's own Esc handling).
    ui->BitBtn3->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    FormCreate();
}

TFnarh::~TFnarh() { delete ui; }

void TFnarh::FormCreate() { ui->BitBtn2->setEnabled(false); }

void TFnarh::takeArchivePeriod(int minutes)
{
    ui->SpinEdit1->setValue(minutes);   // kept within 1 .. 254 by the field's range
    ui->BitBtn2->setEnabled(true);
}

void TFnarh::setStatusText(const QString &text) { ui->StatusBar1->showMessage(text); }

QString TFnarh::statusText() const { return ui->StatusBar1->currentMessage(); }
