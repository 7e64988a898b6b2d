#include "archive/ui/TFnarh.h"

#include <QStyle>

#include "archive/ArchiveParams.h"
#include "devices/Seams.h"
#include "link/LinkState.h"
#include "link/Protocol.h"
#include "ui_TFnarh.h"

TFnarh::TFnarh(LinkState &link, Instrument &inst, Prompts &prompts, QWidget *parent)
    : QDialog(parent), link(link), inst(inst), prompts(prompts), ui(new Ui::TFnarh)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // "Clear" is the cancel-kind button: the stock cancel glyph, and Esc presses
    // it (its shortcut is taken before the dialog's own Esc handling).
    ui->BitBtn3->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFnarh::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFnarh::BitBtn2Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &TFnarh::BitBtn3Click);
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

void TFnarh::setClockText(const QString &text) { ui->Edit1->setText(text); }

void TFnarh::showLinkDown() { setStatusText(QStringLiteral("Соединение не установлено")); }

void TFnarh::openFromGraph()
{
    if (!link.LinkOpen) {
        // The dialog is not shown, so its status line would go unseen: a box
        // tells the user.
        showLinkDown();
        prompts.message(QStringLiteral("Соединение не установлено"));
        return;
    }
    link.request(CmdReadConfig);
    show();
    raise();
    activateWindow();
}

void TFnarh::BitBtn1Click() { link.request(CmdSetClock); }

void TFnarh::BitBtn2Click()
{
    switch (SendArchivePeriod(link, inst, ui->SpinEdit1->value())) {
    case ArchiveAction::LinkDown:
        showLinkDown();
        break;
    case ArchiveAction::Refused:
        setStatusText(ConfigWriteRefusal(inst));
        break;
    case ArchiveAction::Requested:
    case ArchiveAction::NotSent:
        break;
    }
}

void TFnarh::BitBtn3Click()
{
    if (ClearArchive(link, inst, prompts) == ArchiveAction::LinkDown)
        showLinkDown();
}
