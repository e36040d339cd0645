#pragma once

#include "core/common/result.h"
#include "core/records/records.h"

#include <QDialog>

#include <functional>

class Dataset;
class QPushButton;
class QTreeWidget;
class Connection;

/// "Электронная подпись": the signatures of one record, each checked
/// ("Проверка") and compared with the record as it is now ("Запись"), with
/// signing, revoking one's own signature and showing what was signed.
///
/// It signs with the private key text that the key reader returns (the key
/// token); the text is used for the one signing and not kept.
class TfrmSignature : public QDialog
{
    Q_OBJECT
public:
    /// Reads the private key text from the key token; empty when there is none.
    using KeyReader = std::function<QString()>;
    /// Shows a signed record read-only in the journal's edit form.
    using RecordViewer = std::function<void(Dataset &record, const QString &fullPath)>;

    /// Works on the session's connection and reads signed records through
    /// the session's records.
    TfrmSignature(Connection &connection, JournalRecords &records, QWidget *parent = nullptr);

    /// Installs the key reader of "Подписать" (none: no key is available).
    static void setKeyReader(KeyReader reader);
    /// Installs the record window of "Что подписано" (none: a plain read-only
    /// grid of the record's fields).
    static void setRecordViewer(RecordViewer viewer);

    /// Keeps the record and the user, takes the record's current context and
    /// opens the list of its signatures.
    Status prepare(const RecordJournal &journal, qint64 recId, int uid);

    /// Handlers of the buttons.
    void btnSignAddClick();
    void btnSignDeleteClick();
    void btnSignCheckClick();

    QTreeWidget *dxDBGrid1; ///< the list; each signature with its comment below
    QPushButton *Button1; ///< "OK"
    QPushButton *btnSignAdd; ///< "Подписать"
    QPushButton *btnSignDelete; ///< "Отозвать"
    QPushButton *btnSignCheck; ///< "Что подписано"
    Dataset *ServerQuery1; ///< the list query

private:
    Status reopen(qint64 selectIdx = -1);
    void fillGrid(qint64 selectIdx);
    void currentRowChanged();
    int currentRow() const;

    Connection &m_connection;
    JournalRecords &m_records;
    RecordJournal m_journal;
    qint64 m_recId = 0;
    int m_uid = -1;
    QString m_context;
};

/// Opens the signature dialog of a record for a user (the signature button of
/// a user form). A negative user id is refused with "ОШИБКА - Вы не
/// зарегистрировались как пользователь ОИК"; this program, running as user
/// −1, always ends there.
void openSignatureDialog(Connection &connection,
                         JournalRecords &records,
                         const RecordJournal &journal,
                         qint64 recId,
                         int uid,
                         QWidget *parent = nullptr);
