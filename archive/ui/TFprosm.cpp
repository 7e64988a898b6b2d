#include "archive/ui/TFprosm.h"

#include <QMenu>

#include "app/AppContext.h"
#include "archive/ui/TrendListModel.h"
#include "devices/Cp1251.h"
#include "trend/ui/TFGR.h"
#include "ui_TFprosm.h"

TFprosm::TFprosm(AppContext &c, QWidget *parent) : QDialog(parent), ui(new Ui::TFprosm), ctx(c)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_model = new TrendListModel(ctx, this);
    ui->ListBox1->setModel(m_model);
    addAction(ui->N1);
    connect(ui->N1, &QAction::triggered, this, [this] { N1Click(); });
    connect(ui->ListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        menu.addAction(ui->N1);
        menu.exec(ui->ListBox1->viewport()->mapToGlobal(pos));
    });
    FormCreate();
}

TFprosm::~TFprosm() { delete ui; }

QListView *TFprosm::list() const { return ui->ListBox1; }
QString TFprosm::headerText() const { return ui->Label1->text(); }

void TFprosm::FormCreate()
{
    placeGraphWindow();
    m_model->reload();
}

void TFprosm::placeGraphWindow()
{
    if (!ctx.FGR)
        return;
    const Settings &s = ctx.settings;
    if (s.GraphFlags & FlagMaximized) {
        ctx.FGR->setWindowState(ctx.FGR->windowState() | Qt::WindowMaximized);
        return;
    }
    // No saved place (no configuration file): the designed place.
    if (s.GraphWidth == 0 || s.GraphHeight == 0) {
        ctx.FGR->move(34, 49);
        ctx.FGR->resize(715, 481);
        return;
    }
    ctx.FGR->move(s.GraphLeft, s.GraphTop);
    ctx.FGR->resize(s.GraphWidth, s.GraphHeight);
}

void TFprosm::prosmhead()
{
    ui->Label1->setText(QString());
}

void TFprosm::N1Click() {}
