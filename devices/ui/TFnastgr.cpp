#include "devices/ui/TFnastgr.h"

#include "app/AppContext.h"
#include "ui_TFnastgr.h"

TFnastgr::TFnastgr(AppContext &c, QWidget *parent) : QDialog(parent), ui(new Ui::TFnastgr), ctx(c)
{
    ui->setupUi(this);
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

TFnastgr::~TFnastgr() { delete ui; }

void TFnastgr::fill() {}

void TFnastgr::fillAndShow()
{
    fill();
    show();
}

bool TFnastgr::BitBtn1Click() { return false; }
