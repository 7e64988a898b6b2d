#pragma once
// TFprosm, the table viewer: the trend's records as lines of text under a
// header of column names, in a fixed-pitch font; "Удалить" removes a record.
#include <QDialog>

struct AppContext;
class QListView;
class TrendListModel;
namespace Ui {
class TFprosm;
}

class TFprosm : public QDialog {
    Q_OBJECT
public:
    // Runs FormCreate: the last window made at start-up places the graph
    // window and loads the table TableFileName.
    explicit TFprosm(AppContext &ctx, QWidget *parent = nullptr);
    ~TFprosm() override;

    void FormCreate();
    // Places the graph window from the saved settings (maximized, or
    // GraphLeft, GraphTop, GraphHeight, GraphWidth).
    void placeGraphWindow();
    // Builds the column header into Label1.
    void prosmhead();
    // "Удалить": removes the selected line and its trend record, then redraws
    // the graph.
    void N1Click();

    QString headerText() const;
    QListView *list() const;
    TrendListModel *model() const { return m_model; }

    Ui::TFprosm *ui;

private:
    AppContext &ctx;
    TrendListModel *m_model = nullptr;
};
