#include "devices/ui/TFnastgr.h"

#include <QHeaderView>
#include <QTableWidgetItem>

#include "devices/ChannelSetRules.h"
#include "devices/Cp1251.h"
#include "devices/Instrument.h"
#include "devices/NumberText.h"
#include "forms/WindowFrame.h"
#include "ui_TFnastgr.h"

namespace {
constexpr int kGridTop = 8;
constexpr int kRowHeight = 26;
constexpr int kGridMaxHeight = 233;
const int kColumnWidths[7] = {30, 136, 72, 71, 70, 71, 73};
}

TFnastgr::TFnastgr(Instrument &inst, QWidget *parent) : QDialog(parent), ui(new Ui::TFnastgr), inst(inst)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(false);
    QTableWidget *g = ui->StringGrid1;
    for (int col = 0; col < 7; ++col)
        g->setColumnWidth(col, kColumnWidths[col]);
    g->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

TFnastgr::~TFnastgr() { delete ui; }

QString TFnastgr::cellText(int row, int col) const
{
    const QTableWidgetItem *it = ui->StringGrid1->item(row, col);
    return it ? it->text() : QString();
}

void TFnastgr::setCell(int row, int col, const QString &text, bool fixed)
{
    QTableWidget *g = ui->StringGrid1;
    auto *it = new QTableWidgetItem(text);
    if (fixed) {
        it->setFlags(Qt::ItemIsEnabled);
        it->setBackground(palette().button());
    }
    g->setItem(row, col, it);
}

void TFnastgr::fill()
{
    QTableWidget *g = ui->StringGrid1;
    const TChannelSet &cs = inst.channels();
    const int channels = std::clamp(inst.ChannelCount, 0, 8);
    static const char *const headings[7] = {"", "Название сигнала", "ПОРmin", "ПОРmax", "GRmin", "GRmax", "Ц.дел."};
    g->setRowCount(channels + 1);
    for (int col = 0; col < 7; ++col)
        setCell(0, col, QString::fromUtf8(headings[col]), true);
    for (int r = 1; r <= channels; ++r) {
        const int d = cs.Decimals[r];
        auto num = [d](float v) { return QString::fromStdString(FixedText(double(v), d)); };
        setCell(r, 0, QString::number(r), true);
        setCell(r, 1, Cp1251ToQString(cs.ChannelNames[r].view()));
        setCell(r, 2, num(cs.ThresholdMin[r]));
        setCell(r, 3, num(cs.ThresholdMax[r]));
        setCell(r, 4, num(cs.GraphMin[r]));
        setCell(r, 5, num(cs.GraphMax[r]));
        setCell(r, 6, num(cs.ScaleDivision[r]));
    }
    const int h = std::min(kRowHeight * (channels + 1), kGridMaxHeight);
    g->setGeometry(g->x(), kGridTop, g->width(), h);
    const int top = kGridTop + h + 15;
    ui->BitBtn1->move(ui->BitBtn1->x(), top);
    applyOuterHeight();
    if (g->rowCount() > 1)
        g->setCurrentCell(1, 1);
}

void TFnastgr::applyOuterHeight()
{
    // Outer height = OK top + 60. The frame is the window system's once it
    // has framed the dialog, the designed one until then: the first opening
    // is shown at the right height, not one frame too tall.
    setFixedSize(width(), ui->BitBtn1->y() + 60 - windowFrame(*this).height());
}

void TFnastgr::fillAndShow()
{
    fill();
    show();
    applyOuterHeight();
    raise();
    activateWindow();
}

bool TFnastgr::BitBtn1Click()
{
    TChannelSet &cs = inst.channels();
    const int channels = std::min(inst.ChannelCount, 8);
    QTableWidget *g = ui->StringGrid1;
    // The grid is the snapshot of the opening. After a change of device type
    // while open, the rows of the channels now shown are stored: to fewer
    // channels the rows beyond them are left; to more, the channels the grid
    // has no row for keep their values.
    for (int r = 1; r <= channels && r < g->rowCount(); ++r) {
        g->setCurrentCell(r, g->currentColumn() < 0 ? 1 : g->currentColumn());
        // The first 14 characters of the name.
        cs.ChannelNames[r] = QStringToCp1251(cellText(r, 1).left(14));
        OneBased<float, 8> *fields[7] = {nullptr, nullptr, &cs.ThresholdMin, &cs.ThresholdMax,
                                         &cs.GraphMin, &cs.GraphMax, &cs.ScaleDivision};
        for (int col = 2; col <= 6; ++col) {
            g->setCurrentCell(r, col);
            int errorPos = 0;
            const float v = ParseReal(cellText(r, col), &errorPos);
            if (errorPos != 0)
                return false;   // stays open with the bad cell current, no message
            (*fields[col])[r] = v;
        }
    }
    hide();
    emit stored();
    return true;
}
