/*
 * Connection dialog that writes the user's choices into the shared Settings, LinkState and
 * Instrument. A port or speed change stores the value in Settings and calls ChangePort. A type
 * choice sets the 1-based CurrentType, rebuilds through rdkont and emits typeChosen. The two
 * buttons only leave a command in LinkState for the link engine to send. openFromPanel copies the
 * current values into the controls before the dialog is shown.
 */
#include "link/ui/TFpodkl.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>

#include "devices/ChannelSetRules.h"
#include "devices/Cp1251.h"
#include "devices/Instrument.h"
#include "devices/Settings.h"
#include "link/LinkState.h"
#include "link/Protocol.h"
#include "link/Rcom.h"
#include "ui_TFpodkl.h"

TFpodkl::TFpodkl(Instrument &inst, Settings &settings, LinkState &link, SerialPort &port, Prompts &prompts,
                 QWidget *parent)
    : QDialog(parent), ui(new Ui::TFpodkl), inst(inst), settings(settings), link(link), port(port),
      prompts(prompts)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(false);
    // valueChanged also fires when code sets a new value, so openFromPanel can reach ChangePort
    // through this connection.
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
    // "AB\0CD" shows "AB".
    ui->StatusBar1->showMessage(zero < 0 ? text : text.left(zero));
}

QString TFpodkl::statusText() const
{
    return ui->StatusBar1->currentMessage();
}

void TFpodkl::FormCreate()
{
    ui->ComboBox2->clear();
    const auto &types = inst.DeviceTypes;
    // Type numbers are 1-based and capped by MaxDeviceTypes, so list row 0 is type 1.
    for (int t = 1; t <= types.TypeCount && t <= MaxDeviceTypes; ++t) {
        const std::string &name = types[t].TypeName;
        ui->ComboBox2->addItem(Cp1251ToQString(name));
    }
}

void TFpodkl::SpinEdit1Change()
{
    settings.PortNumber = ui->SpinEdit1->value();
    ChangePort(link, port, prompts, settings.PortNumber, settings.BaudIndex);
}

void TFpodkl::ComboBox1Change()
{
    settings.BaudIndex = ui->ComboBox1->currentIndex();
    ChangePort(link, port, prompts, settings.PortNumber, settings.BaudIndex);
}

void TFpodkl::ComboBox2Change()
{
    // Row 0 becomes type 1; activated comes only from a user's pick, so the row is never -1.
    inst.CurrentType = ui->ComboBox2->currentIndex() + 1;
    rdkont(inst);
    emit typeChosen();
}

void TFpodkl::BitBtn1Click()
{
    // No LinkOpen check here, unlike BitBtn2Click: the command is left for the engine whatever the
    // link's state.
    link.RequestedCommand = CmdIdentify;
}

void TFpodkl::BitBtn2Click()
{
    // Without the link only the status line changes; no request is made.
    if (!link.LinkOpen) {
        setStatusText(QStringLiteral("Соединение не установлено"));
        return;
    }
    link.request(CmdReadConfig);
}

void TFpodkl::openFromPanel()
{
    // Only setPortNumber can fire a handler here; the two lists answer to activated, which code
    // does not raise.
    setTypeIndex(inst.CurrentType - 1);
    setPortNumber(settings.PortNumber);
    setBaudIndex(settings.BaudIndex);
    show();
    raise();
    activateWindow();
}

void TFpodkl::setTypeIndex(int index)
{
    // Out of range (no type found) selects nothing.
    ui->ComboBox2->setCurrentIndex(index >= 0 && index < ui->ComboBox2->count() ? index : -1);
}

void TFpodkl::setPortNumber(int number)
{
    // Fires SpinEdit1Change only when number differs from the shown value.
    ui->SpinEdit1->setValue(number);
}

void TFpodkl::setBaudIndex(int index)
{
    // Out of range selects nothing, as in setTypeIndex.
    ui->ComboBox1->setCurrentIndex(index >= 0 && index < ui->ComboBox1->count() ? index : -1);
}
