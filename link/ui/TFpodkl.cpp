#include "link/ui/TFpodkl.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>

#include "app/AppContext.h"
#include "app/ui/TForm1.h"
#include "devices/ChannelSetRules.h"
#include "devices/Cp1251.h"
#include "link/LinkView.h"
#include "link/Protocol.h"
#include "link/Rcom.h"
#include "ui_TFpodkl.h"

TFpodkl::TFpodkl(AppContext &ctx, QWidget *parent)
    : QDialog(parent), ui(new Ui::TFpodkl), ctx(ctx)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(false);
    connect(ui->SpinEdit1, &QSpinBox::valueChanged, this, [this] { SpinEdit1Change(); });
    connect(ui->ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(ui->ComboBox2, &QComboBox::activated, this, [this] { ComboBox2Change(); });
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(ui->BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    FormCreate();
}

TFpodkl::~TFpodkl()
{
    delete ui;
}

void TFpodkl::setStatusText(const QString &text)
{
    // A zero character (instrument code 0) ends what the line shows.
    const qsizetype zero = text.indexOf(QChar(u'\0'));
    ui->StatusBar1->showMessage(zero < 0 ? text : text.left(zero));
}

QString TFpodkl::statusText() const
{
    return ui->StatusBar1->currentMessage();
}

void TFpodkl::FormCreate()
{
    ui->ComboBox2->clear();
    const auto &types = ctx.inst.DeviceTypes;
    for (int t = 1; t <= types.TypeCount && t <= MaxDeviceTypes; ++t) {
        const std::string &name = types[t].TypeName;
        ui->ComboBox2->addItem(Cp1251ToQString(name));
    }
}

void TFpodkl::SpinEdit1Change()
{
    ClosePort(ctx.link, ctx.port);
    ctx.settings.PortNumber = ui->SpinEdit1->value();
    rcom(ctx.link, ctx.port, ctx.prompts, ctx.settings.PortNumber, ctx.settings.BaudIndex);
}

void TFpodkl::ComboBox1Change()
{
    ClosePort(ctx.link, ctx.port);
    ctx.settings.BaudIndex = ui->ComboBox1->currentIndex();
    rcom(ctx.link, ctx.port, ctx.prompts, ctx.settings.PortNumber, ctx.settings.BaudIndex);
}

void TFpodkl::ComboBox2Change()
{
    ctx.inst.CurrentType = ui->ComboBox2->currentIndex() + 1;
    rdkont(ctx.inst);
    if (linkView)
        linkView->nastr();
    else if (ctx.Form1)
        ctx.Form1->nastr();
}

void TFpodkl::BitBtn1Click()
{
    ctx.link.RequestedCommand = CmdIdentify;
}

void TFpodkl::BitBtn2Click()
{
    if (!ctx.link.LinkOpen) {
        setStatusText(QStringLiteral("Соединение не установлено"));
        return;
    }
    ctx.link.request(CmdReadConfig);
}

void TFpodkl::setTypeIndex(int index)
{
    // Out of range (no type found) selects nothing.
    ui->ComboBox2->setCurrentIndex(index >= 0 && index < ui->ComboBox2->count() ? index : -1);
}

void TFpodkl::setPortNumber(int number)
{
    ui->SpinEdit1->setValue(number);
}

void TFpodkl::setBaudIndex(int index)
{
    ui->ComboBox1->setCurrentIndex(index >= 0 && index < ui->ComboBox1->count() ? index : -1);
}
