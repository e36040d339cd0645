#pragma once

#include "core/sql/dataset.h"

#include <QPointer>
#include <QWidget>

class DBNavigator;
class DatasetModel;
class QLabel;
class QTableView;
class QToolButton;
class Connection;
class ReferenceCache;
class StructureOps;
class TRefProps;

/// The tab "Общие" of the references page: the list of references (DBGrid3
/// over the data module's Refs), adding, deleting and renaming a reference,
/// and the values of the open reference (DBGrid2 and DBNavigator1 over the
/// data source DataSource1, which shows Query1 until a reference is opened).
/// It keeps the sort column of the values ("aCode" at start) and builds and
/// releases the reference list of a session.
class RefsTab : public QWidget
{
    Q_OBJECT
public:
    /// Works on the session's references, structure operations and
    /// connection; the values grid shows `query` (the data module's Query1)
    /// until a reference is opened.
    RefsTab(ReferenceCache &references,
            StructureOps &ops,
            Connection &connection,
            Dataset *query,
            QWidget *parent = nullptr);
    ~RefsTab() override;

    /// Session end, before the session releases the reference datasets:
    /// the grid lets go of the open reference.
    void clear();

    /// Shows the reference of the current DBGrid3 row in DBGrid2; unless
    /// `keepOrder`, first changes its order by the sort column.
    void OpenReference(bool keepOrder);
    QString sortColumn() const;
    /// The dataset shown by DBGrid2 and DBNavigator1 (null for none).
    Dataset *dataSource() const { return m_dataSource; }

    void AddRefButtonClick();
    void DelRefButtonClick();
    void RenameRefButtonClick();
    void DBGrid3CellClick();
    /// Up and Down in the list: the reference current before the move is
    /// opened (ARef) and named in Label2; the values grid keeps its dataset.
    void DBGrid3KeyDown(int key);
    void DBGrid2TitleClick(int column);

    QTableView *DBGrid3;
    QToolButton *AddRefButton;
    QToolButton *DelRefButton;
    QToolButton *RenameRefButton;
    QLabel *Label2;
    DBNavigator *DBNavigator1;
    QTableView *DBGrid2;
    TRefProps *RefProps;

signals:
    /// A reference went or was renamed: the forms tab of the selected journal
    /// is to be refilled.
    void referencesChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setDataSource(Dataset *dataset);
    void showOpenedLabel();
    void setupRefsColumns();
    void syncValuesRow(int row);
    void valuesRowChanged(int row);

    ReferenceCache &m_references;
    StructureOps &m_ops;
    Connection &m_connection;
    Dataset *m_query;
    QPointer<Dataset> m_dataSource;
    DatasetModel *m_refsModel = nullptr;
    DatasetModel *m_valuesModel = nullptr;
    QMetaObject::Connection m_sourceGone;
    QMetaObject::Connection m_sourceCurrent;
};
