#pragma once

#include "core/fields/permissions.h"

#include <QDialog>

class Connection;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

/// "Права доступа": the raw permissions text of one journal and field
/// (or of the whole journal, "ВСЕ ПОЛЯ"). Created once and reused; it runs
/// no SQL itself (see EditPermissions).
class TfrmPermissions : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPermissions(QWidget *parent = nullptr);

    /// Shows the journal's full description, the field caption and a stored text.
    void setValues(const QString &fullDescription,
                   const QString &fieldCaption,
                   const QString &storedText);
    /// The text to store: the editor's lines, each followed by CR LF.
    QString permissionsText() const;
    /// The users and groups offered beside the editor; a double click adds a
    /// line for the key.
    void setSubjects(const QList<PermissionSubject> &subjects);

    QLabel *Label3; ///< "Журнал:"
    QLabel *Label1; ///< the journal's full description
    QLabel *Label4; ///< "Поле:"
    QLabel *Label2; ///< the field caption
    QPlainTextEdit *Memo1;
    QListWidget *lstSubjects;
    QPushButton *BitBtn1; ///< "OK"
    QPushButton *BitBtn2; ///< "Отказ"

private:
    void insertKey(QListWidgetItem *item);
};

/// Loads the rights row of a journal path and field name into the dialog,
/// shows it and, on OK, stores the text as typed. Errors of the database go
/// to an error box and leave the row as it was. True when the text was stored.
bool EditPermissions(TfrmPermissions &dialog,
                     Connection &connection,
                     const QString &path,
                     const QString &fullDescription,
                     const QString &fieldCaption,
                     const QString &fieldName);
