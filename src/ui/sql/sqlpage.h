#pragma once

#include "ui/widgets/workpage.h"

class DBNavigator;
class Dataset;
class DatasetModel;
class QSplitter;
class QTableView;
class QToolButton;
class SqlEditor;

/// "  SQL Редактор": the editor MemoSQL, the run button SpeedButton3 with the
/// navigator DBNavigator2, and the grid dxDBGrid1 of the data module's
/// Query1 (through its model DSQ1). The text runs as typed, once; when the
/// server answers with a result set its rows are shown, else nothing is.
class SqlPage : public WorkPage
{
    Q_OBJECT
public:
    /// Shows its results in `query` (the data module's Query1).
    explicit SqlPage(Dataset *query, QWidget *parent = nullptr);

    /// Runs the editor's text (the click of SpeedButton3). Errors of the
    /// server go to an error box; the query then stays closed.
    void btnExecClick();

    SqlEditor *MemoSQL;
    QSplitter *Splitter2;
    QToolButton *SpeedButton3;

    /// Switches the commands that need a connection (SpeedButton3).
    void setSessionCommandsEnabled(bool enabled);
    DBNavigator *DBNavigator2;
    QTableView *dxDBGrid1;
    DatasetModel *DSQ1;

private:
    void gridRowChanged(int row);
    void datasetRowChanged(int row);

    Dataset *m_query;
    bool m_syncing = false;
};
