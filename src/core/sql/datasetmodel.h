#pragma once

#include "core/common/result.h"
#include "core/sql/dataset.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

/// The one item model over a Dataset, behind every grid of the program. What
/// differs between grids are small policies:
/// - the columns: the dataset's visible fields (the default), every field,
///   or a list of fields with their captions; no field columns while the
///   dataset is closed; a listed field the dataset lacks shows nothing;
/// - the cells: by default a cell shows its value (a date-time in its field's
///   display format, "(BLOB)" for binary data); a cell hook may answer any
///   role first (texts, fonts, colours, edit values);
/// - the input: by default an emptied cell of a field that holds no text
///   becomes NULL; an input hook may convert (and refuse) what is typed;
/// - the edit policy (EditPolicy);
/// - errors: an edit the dataset refuses is cancelled where the policy
///   posts, kept in lastError() and announced by editFailed(), which the ui
///   shows (the message service's showEditErrors). The model itself never talks to the user.
class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum class EditPolicy {
        /// No cell is editable.
        ReadOnly,
        /// A cell of the row being edited or inserted (through a navigator)
        /// goes into its edit buffer; a cell of any other row is posted at
        /// once, after the pending row is posted.
        PostAtOnce,
        /// A cell puts its row into edit state and goes into the edit buffer;
        /// the navigator (or the form) posts or cancels the row.
        EditRow,
    };
    /// Which fields are columns when no column list is given.
    enum class FieldColumns { Visible, All };
    /// A column of a column list: a field by name and its caption (the
    /// field's label when empty).
    struct Column
    {
        QString field;
        QString caption;
    };
    /// Answers a role of a cell before the model does; nullopt leaves it to the model.
    using CellHook = std::function<std::optional<QVariant>(const QModelIndex &index, int role)>;
    /// Converts what was typed into a cell into the value stored (an error refuses it).
    using InputHook
        = std::function<Result<QVariant>(const DatasetField &field, const QVariant &value)>;

    explicit DatasetModel(Dataset *dataset = nullptr,
                          EditPolicy policy = EditPolicy::PostAtOnce,
                          QObject *parent = nullptr);
    explicit DatasetModel(Dataset *dataset, QObject *parent)
        : DatasetModel(dataset, EditPolicy::PostAtOnce, parent)
    {}

    Dataset *dataset() const { return m_dataset; }
    void setDataset(Dataset *dataset);

    void setEditPolicy(EditPolicy policy);
    EditPolicy editPolicy() const { return m_policy; }
    void setFieldColumns(FieldColumns which);
    /// Shows these columns in this order instead of the dataset's fields.
    void setColumns(const QList<Column> &columns);
    void setCellHook(CellHook hook);
    void setInputHook(InputHook hook) { m_input = std::move(hook); }
    /// What the hooks answer changed: views read every cell again.
    void refresh();

    /// The dataset field shown in a column; -1 for none.
    int fieldOfColumn(int column) const;
    /// A cell's value as the model shows it without hooks (display and edit roles).
    QVariant defaultData(const QModelIndex &index, int role) const;
    /// The last error of an edit made through setData().
    Error lastError() const { return m_lastError; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    /// An edit made through setData() failed; the dataset keeps its values.
    void editFailed(const Error &error);

private:
    void mapColumns();
    bool fail(const Error &error);

    QPointer<Dataset> m_dataset;
    QList<QMetaObject::Connection> m_connections;
    EditPolicy m_policy;
    FieldColumns m_fieldColumns = FieldColumns::Visible;
    bool m_listed = false; ///< the columns are m_list, not the dataset's fields
    QList<Column> m_list;
    QList<int> m_fieldOf; ///< the dataset field of each column (-1: none)
    CellHook m_cell;
    InputHook m_input;
    Error m_lastError;
};
