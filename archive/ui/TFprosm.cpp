/*
 * Shows the trend's records as a list of text lines under a header of channel names, and lets the
 * user delete one. The list reads its rows from a TrendListModel over the shared trend. The
 * constructor wires up the delete action and the context menu, then runs FormCreate, which reads
 * the table file and reloads the model. showTable builds the header, N1Click removes the selected
 * record and emits recordRemoved, and channelsChanged reformats the existing lines and the header.
 */
#include "archive/ui/TFprosm.h"

#include <QMenu>

#include "archive/ui/TrendListModel.h"
#include "devices/Cp1251.h"
#include "devices/Files.h"
#include "devices/Instrument.h"
#include "trend/TableFile.h"
#include "ui_TFprosm.h"

TFprosm::TFprosm(Instrument &inst, TrendBuffer &trend, Files &files, Clock &clock, Prompts &prompts,
                 QWidget *parent)
    : QDialog(parent), ui(new Ui::TFprosm), inst(inst), trend(trend), files(files), clock(clock), prompts(prompts)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The dialog is the model's parent, so the model is destroyed along with it.
    m_model = new TrendListModel(trend, inst, this);
    ui->ListBox1->setModel(m_model);
    // Every full reset leaves the view with no selection and scrolled to its first line.
    connect(m_model, &TrendListModel::rebuilt, this, [this] {
        ui->ListBox1->selectionModel()->clear();
        ui->ListBox1->scrollToTop();
    });
    // An action added to the dialog keeps its shortcut active without the menu; the menu below
    // reuses the same action, so both paths run N1Click.
    addAction(ui->N1);
    connect(ui->N1, &QAction::triggered, this, [this] { N1Click(); });
    connect(ui->ListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        menu.addAction(ui->N1);
        // The position arrives in viewport coordinates, so it is mapped from the viewport.
        menu.exec(ui->ListBox1->viewport()->mapToGlobal(pos));
    });
    FormCreate();
}

TFprosm::~TFprosm() { delete ui; }

QListView *TFprosm::list() const { return ui->ListBox1; }
QString TFprosm::headerText() const { return ui->Label1->text(); }

void TFprosm::FormCreate()
{
    rdtekgr(trend, files.TableFileName, files.StartDir, clock.now().date().year(), prompts);
    // Takes the row count from the trend again after the read; the rebuilt signal this emits
    // clears the selection.
    m_model->reload();
}

void TFprosm::prosmhead()
{
    QString text = QStringLiteral("   ДАТА   ВРЕМЯ");
    const TChannelSet &cs = inst.channels();
    // Short names are indexed from 1, so at most 8 columns are read.
    const int values = std::clamp(inst.ValueCount, 0, 8);
    for (int i = 1; i <= values; ++i) {
        QString name = Cp1251ToQString(cs.ShortNames[i].view());
        // Strips trailing spaces and control characters.
        while (!name.isEmpty() && name.back() <= QChar(u' '))
            name.chop(1);
        // Pads on the left to 5 characters; a longer name is not cut, so it widens its column.
        name = name.rightJustified(5, QLatin1Char(' '));
        // Columns stop at ChannelCount: with ValueCount 8 and ChannelCount 6, there are six names.
        if (i <= inst.ChannelCount)
            text += QStringLiteral("  ") + name;
    }
    ui->Label1->setText(text);
}

void TFprosm::showTable(bool focus)
{
    setWindowTitle(QStringLiteral("Таблица: ") + files.TableFileName);
    show();
    prosmhead();
    if (focus) {
        raise();
        activateWindow();
    }
}

void TFprosm::N1Click()
{
    const QModelIndexList sel = ui->ListBox1->selectionModel()->selectedIndexes();
    if (sel.isEmpty())
        return;
    // Line j shows record j + 1: the record and its line go together.
    trend.removeLine(sel.first().row());
    // The deleted line took the selection with it: a second "Удалить" without
    // a new choice removes nothing.
    ui->ListBox1->selectionModel()->clear();
    emit recordRemoved();
}

void TFprosm::channelsChanged()
{
    RemakeTableLines(trend, inst);
    prosmhead();
}
