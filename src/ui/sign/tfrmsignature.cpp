/*
 * Shows the signatures of one journal record in a grid and lets the current user sign the record,
 * revoke their own signature and view what a signature covered. prepare runs first: it keeps the
 * journal, record id and user id, resolves the record context and fills the grid from
 * ServerQuery1; each later change calls reopen to query again and refill. Grid items carry their
 * dataset row number, and every action moves ServerQuery1 to that row before reading its fields.
 * The key reader and record viewer are process-wide hooks shared by all dialogs, and
 * openSignatureDialog is the entry point that checks the user id, prepares and runs the dialog.
 */
#include "ui/sign/tfrmsignature.h"

#include "core/common/log.h"
#include "core/common/secure.h"
#include "core/records/recordsign.h"
#include "core/sql/dataset.h"
#include "core/sql/datasetmodel.h"
#include "ui/sign/tfrmsigncomment.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/widgetmessages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Data role on a signature's top-level item holding its row number in ServerQuery1; the comment
// child has none.
constexpr int kRowRole = Qt::UserRole + 1;
/// Lines of a comment shown under its signature.
constexpr int kPreviewLines = 20;

// Function-local statics, so one hook serves every dialog; both start empty until set.
TfrmSignature::KeyReader &keyReader()
{
    static TfrmSignature::KeyReader reader;
    return reader;
}

TfrmSignature::RecordViewer &recordViewer()
{
    static TfrmSignature::RecordViewer viewer;
    return viewer;
}

// Splits on "\n" and drops a trailing "\r" from each line, so CRLF text shows no stray characters;
// a 25-line comment keeps its first 20 lines with no mark of the cut.
QString previewOf(const QString &comment)
{
    QStringList lines = comment.split(QLatin1Char('\n'));
    for (QString &l : lines) {
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    }
    if (lines.size() > kPreviewLines)
        lines.resize(kPreviewLines);
    return lines.join(QLatin1Char('\n'));
}

/// The record's fields in a read-only grid, when no record window is installed.
void showRecordFields(Dataset &record, QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("frmSignedRecord"));
    dialog.setWindowTitle(QStringLiteral(u"Что подписано"));
    auto *view = new QTableView(&dialog);
    view->setObjectName(QStringLiteral("grdSignedRecord"));
    // The model reads the caller's record without editing it; the dialog and model are destroyed
    // before this function returns, so the record outlives them.
    auto *model = new DatasetModel(&record, DatasetModel::EditPolicy::ReadOnly, view);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(view, 1);
    layout->addWidget(ok, 0, Qt::AlignRight);
    dialog.resize(640, 200);
    runDialog(&dialog);
}

} // namespace

TfrmSignature::TfrmSignature(Connection &connection, JournalRecords &records, QWidget *parent)
    : QDialog(parent)
    , dxDBGrid1(new QTreeWidget(this))
    , Button1(new QPushButton(QStringLiteral("OK"), this))
    , btnSignAdd(new QPushButton(QStringLiteral(u"Подписать"), this))
    , btnSignDelete(new QPushButton(QStringLiteral(u"Отозвать"), this))
    , btnSignCheck(new QPushButton(QStringLiteral(u"Что подписано"), this))
    , ServerQuery1(new Dataset(QStringLiteral("ServerQuery1"), this))
    , m_connection(connection)
    , m_records(records)
{
    setObjectName(QStringLiteral("frmSignature"));
    setWindowTitle(QStringLiteral(u"Электронная подпись"));
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    Button1->setObjectName(QStringLiteral("Button1"));
    btnSignAdd->setObjectName(QStringLiteral("btnSignAdd"));
    btnSignDelete->setObjectName(QStringLiteral("btnSignDelete"));
    btnSignCheck->setObjectName(QStringLiteral("btnSignCheck"));

    dxDBGrid1->setColumnCount(4);
    dxDBGrid1->setHeaderLabels({QStringLiteral(u"Дата/Время"),
                                QStringLiteral(u"ФИО"),
                                QStringLiteral(u"Проверка"),
                                QStringLiteral(u"Запись")});
    dxDBGrid1->setRootIsDecorated(false);
    dxDBGrid1->setItemsExpandable(false);
    dxDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    dxDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    dxDBGrid1->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Any change of the current item re-evaluates which buttons apply.
    connect(dxDBGrid1, &QTreeWidget::currentItemChanged, this, [this] { currentRowChanged(); });

    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnSignAdd, &QPushButton::clicked, this, &TfrmSignature::btnSignAddClick);
    connect(btnSignDelete, &QPushButton::clicked, this, &TfrmSignature::btnSignDeleteClick);
    connect(btnSignCheck, &QPushButton::clicked, this, &TfrmSignature::btnSignCheckClick);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnSignAdd);
    buttons->addWidget(btnSignDelete);
    buttons->addWidget(btnSignCheck);
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(dxDBGrid1, 1);
    layout->addLayout(buttons);
    resize(640, 360);
}

void TfrmSignature::setKeyReader(KeyReader reader)
{
    keyReader() = std::move(reader);
}

void TfrmSignature::setRecordViewer(RecordViewer viewer)
{
    recordViewer() = std::move(viewer);
}

// A context that cannot be resolved returns before any query, leaving the grid empty.
Status TfrmSignature::prepare(const RecordJournal &journal, qint64 recId, int uid)
{
    m_journal = journal;
    m_recId = recId;
    m_uid = uid;
    auto context = RecordContext(m_connection, journal.extTable, recId);
    if (!context)
        return context.error();
    m_context = *context;
    return reopen();
}

Status TfrmSignature::reopen(qint64 selectIdx)
{
    // The grid is refilled even when the query fails, and the query's status is what the caller
    // gets.
    const Status st = openSignatureList(*ServerQuery1, m_connection, m_recId, m_context);
    fillGrid(selectIdx);
    return st;
}

void TfrmSignature::fillGrid(qint64 selectIdx)
{
    // Each dataset row becomes a top-level item with date, name, check result and
    // record-difference text, plus one child showing the comment's first lines.
    dxDBGrid1->clear();
    Dataset &list = *ServerQuery1;
    QTreeWidgetItem *select = nullptr;
    for (int r = 0; r < list.recordCount(); ++r) {
        list.moveTo(r);
        const QVariant when = list.value(QStringLiteral("DATECREATE"));
        auto *item = new QTreeWidgetItem(
            dxDBGrid1,
            {when.isNull() ? QString() : signedDateTimeText(when.toDateTime()),
             list.text(QStringLiteral("FIO")),
             list.text(QStringLiteral("SignCheck")),
             list.text(QStringLiteral("RecDiffers"))});
        // Only the top-level item gets the row number; currentRow maps a comment child to its
        // parent.
        item->setData(0, kRowRole, r);
        auto *preview
            = new QTreeWidgetItem(item, {previewOf(list.text(QStringLiteral("COMMENT")))});
        // Enabled but not selectable, greyed and spanning all columns, so the comment reads as a
        // note under its signature.
        preview->setFlags(Qt::ItemIsEnabled);
        preview->setFirstColumnSpanned(true);
        preview->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
        // The first row is chosen unless a later row's IDX equals selectIdx: with IDX 5, 7, 9 and
        // selectIdx 7 the second is current; an unmatched selectIdx leaves the first.
        if (!select || list.value(QStringLiteral("IDX")).toLongLong() == selectIdx)
            select = item;
    }
    dxDBGrid1->expandAll();
    if (select)
        dxDBGrid1->setCurrentItem(select);
    // Called directly so the buttons are set even when the list is empty and no change of current
    // item is signalled.
    currentRowChanged();
}

int TfrmSignature::currentRow() const
{
    const QTreeWidgetItem *item = dxDBGrid1->currentItem();
    if (item && item->parent())
        item = item->parent();
    // -1 when nothing is current.
    return item ? item->data(0, kRowRole).toInt() : -1;
}

void TfrmSignature::currentRowChanged()
{
    const int row = currentRow();
    const bool has = row >= 0 && ServerQuery1->moveTo(row);
    // Revoking is offered only for the current user's own signature; viewing is offered for any
    // selected signature.
    btnSignDelete->setEnabled(has && ServerQuery1->value(QStringLiteral("UID")).toInt() == m_uid);
    btnSignCheck->setEnabled(has);
}

void TfrmSignature::btnSignAddClick()
{
    // The prompt comes before the key reader runs.
    messages().show(MessageKind::Information, msg::kWarning, signtext::kInsertToken);
    // Without an installed reader the secret stays empty and the empty-key message follows.
    QString secret = keyReader() ? keyReader()() : QString();
    // The private key text is wiped on every way out: refusal, cancel,
    // failure and success alike.
    const secure::WipeOnExit wipeSecret(secret);
    if (secret.trimmed().isEmpty()) {
        msg::error(signtext::kNoSecretKey);
        return;
    }
    Connection &c = m_connection;
    // The failure's details go only to the debug log; the user sees a general message.
    auto check = CheckSigningKey(c, m_uid, secret);
    if (!check) {
        qCDebug(lcJadmin) << "signing key check failed:" << check.error().text();
        msg::error(signtext::kKeyCheckFailed);
        return;
    }
    // A non-empty text from the check result refuses signing.
    if (const QString refusal = signingKeyCheckMessage(*check); !refusal.isEmpty()) {
        msg::error(refusal);
        return;
    }

    QString comment;
    {
        TfrmSignComment resolution(this);
        if (runDialog(&resolution) != QDialog::Accepted)
            return;
        comment = resolution.comment();
    }
    auto idx
        = SignRecord(c, SignatureRequest {m_recId, m_uid, comment, m_journal.extTable}, secret);
    // Wiped as soon as signing has used it; WipeOnExit still covers the earlier returns.
    secure::wipe(secret);
    if (!idx) {
        msg::error(idx.error().text());
        // The signing error is the one the user needs; a failing re-read
        // after it would only repeat the connection's trouble.
        ignoreResult(reopen(), "the signing error has been shown");
        return;
    }
    // On success the list is read again with the new signature current, chosen by the index
    // SignRecord returns.
    if (Status st = reopen(*idx); !st)
        msg::error(st.error().text());
}

void TfrmSignature::btnSignDeleteClick()
{
    const int row = currentRow();
    if (row < 0 || !ServerQuery1->moveTo(row))
        return;
    // Checked again here as well as through the button state, since the row is read afresh.
    if (ServerQuery1->value(QStringLiteral("UID")).toInt() != m_uid) {
        msg::error(signtext::kForeignSignature);
        return;
    }
    if (!msg::ask(signtext::kConfirmTitle, signtext::kConfirmRevoke))
        return;
    // The signature is revoked by its IDX; the refilled list then has its first row current.
    if (Status st
        = revokeSignature(m_connection, ServerQuery1->value(QStringLiteral("IDX")).toLongLong());
        !st) {
        msg::error(st.error().text());
        return;
    }
    if (Status st = reopen(); !st)
        msg::error(st.error().text());
}

void TfrmSignature::btnSignCheckClick()
{
    const int row = currentRow();
    if (row < 0 || !ServerQuery1->moveTo(row))
        return;
    const QString context = ServerQuery1->text(QStringLiteral("RECCONTEXT"));
    // A signature without a stored record context has nothing to show.
    if (context.isEmpty())
        return;
    Dataset record(QStringLiteral("SignedRecord"));
    auto fullPath = LoadSignedRecord(m_records, context, record);
    if (!fullPath) {
        msg::error(fullPath.error().text());
        return;
    }
    // An installed viewer gets the loaded record and its full path; otherwise the fields are shown
    // in a plain read-only grid.
    if (recordViewer())
        recordViewer()(record, *fullPath);
    else
        showRecordFields(record, this);
}

void openSignatureDialog(Connection &connection,
                         JournalRecords &records,
                         const RecordJournal &journal,
                         qint64 recId,
                         int uid,
                         QWidget *parent)
{
    // A negative user id means the user is not registered, and no dialog is built.
    if (uid < 0) {
        msg::error(signtext::kNotRegistered);
        return;
    }
    TfrmSignature dialog(connection, records, parent);
    // A failed prepare shows its error and the dialog is never shown.
    if (Status st = dialog.prepare(journal, recId, uid); !st) {
        msg::error(st.error().text());
        return;
    }
    runDialog(&dialog);
    // The signature list is closed once the dialog has been dismissed.
    dialog.ServerQuery1->close();
}
