#include "archive/ui/TFprosm.h"

#include <QMenu>

#include "app/AppContext.h"
#include "archive/ui/TrendListModel.h"
#include "app/ui/WindowPlaces.h"
#include "devices/Cp1251.h"
#include "trend/TableFile.h"
#include "trend/ui/TFGR.h"
#include "ui_TFprosm.h"

TFprosm::TFprosm(AppContext &c, QWidget *parent) : QDialog(parent), ui(new Ui::TFprosm), ctx(c)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_model = new TrendListModel(ctx, this);
    ui->ListBox1->setModel(m_model);
    connect(m_model, &TrendListModel::rebuilt, this, [this] {
        ui->ListBox1->selectionModel()->clear();
        ui->ListBox1->scrollToTop();
    });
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
    const SystemClock system;
    const Clock &clock = ctx.clock ? *ctx.clock : static_cast<const Clock &>(system);
    rdtekgr(ctx.trend, ctx.TableFileName, ctx.StartDir, clock.now().date().year(), ctx.prompts);
    m_model->reload();
}

void TFprosm::placeGraphWindow()
{
    if (ctx.FGR)
        ::placeGraphWindow(*ctx.FGR, ctx.settings);
}

void TFprosm::prosmhead()
{
    QString text = QStringLiteral("   ДАТА   ВРЕМЯ");
    const TChannelSet &cs = ctx.inst.channels();
    const int values = std::clamp(ctx.inst.ValueCount, 0, 8);
    for (int i = 1; i <= values; ++i) {
        QString name = Cp1251ToQString(cs.ShortNames[i].view());
        while (!name.isEmpty() && name.back() <= QChar(u' '))
            name.chop(1);
        name = name.rightJustified(5, QLatin1Char(' '));
        if (i <= ctx.inst.ChannelCount)
            text += QStringLiteral("  ") + name;
    }
    ui->Label1->setText(text);
}

void TFprosm::N1Click()
{
    const QModelIndexList sel = ui->ListBox1->selectionModel()->selectedIndexes();
    if (sel.isEmpty())
        return;
    // Line j shows record j + 1: the record and its line go together.
    ctx.trend.removeLine(sel.first().row());
    // The deleted line took the selection with it: a second "Удалить" without
    // a new choice removes nothing.
    ui->ListBox1->selectionModel()->clear();
    if (ctx.FGR) {
        ctx.FGR->clearCurves();
        ctx.FGR->openFromPanel();
    }
}
