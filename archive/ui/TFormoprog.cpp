#include "archive/ui/TFormoprog.h"

#include "ui_TFormoprog.h"

// The picture is compiled into the windows library; a static library's
// resources are registered by hand.
static void initAboutResource() { Q_INIT_RESOURCE(about); }

TFormoprog::TFormoprog(QWidget *parent) : QDialog(parent), ui(new Ui::TFormoprog)
{
    initAboutResource();
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::hide);
}

TFormoprog::~TFormoprog() { delete ui; }
