#pragma once
// TFprosm, the table viewer: the trend's records as lines of text under a
// header of column names, in a fixed-pitch font; "Удалить" removes a record.
#include <QDialog>

struct Files;
struct Instrument;
class Clock;
class Prompts;
class QListView;
class TrendBuffer;
class TrendListModel;
namespace Ui {
class TFprosm;
}

class TFprosm : public QDialog {
    Q_OBJECT
public:
    // Runs FormCreate: the last window made at start-up loads the table
    // TableFileName (the graph window is placed just before it is made).
    TFprosm(Instrument &inst, TrendBuffer &trend, Files &files, Clock &clock, Prompts &prompts,
            QWidget *parent = nullptr);
    ~TFprosm() override;

    void FormCreate();
    // Builds the column header into Label1.
    void prosmhead();
    // Shows the table TableFileName: caption "Таблица: " and the name, the
    // window shown, the header built; with focus, the viewer made active.
    void showTable(bool focus);
    // "Удалить": removes the selected line and its trend record, then redraws
    // the graph.
    void N1Click();
    // The channel count, decimals or short names may have changed: the lines
    // the recorder made are made again in the new format (once), and the
    // header is built anew.
    void channelsChanged();

    QString headerText() const;
    QListView *list() const;
    TrendListModel *model() const { return m_model; }

signals:
    // A record was deleted: the graph is drawn again over the trend.
    void recordRemoved();

private:
    Ui::TFprosm *ui;
    Instrument &inst;
    TrendBuffer &trend;
    Files &files;
    Clock &clock;
    Prompts &prompts;
    TrendListModel *m_model = nullptr;
};
