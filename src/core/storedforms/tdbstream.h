#pragma once

#include "core/common/result.h"
#include "core/dfm/base64stream.h"
#include "core/dfm/component.h"

#include <QBuffer>
#include <QString>

#include <memory>
#include <optional>

class Connection;

/// The kind of a stored item (USERFORMS.RTYPE).
enum class FormKind : int {
    EditForm = 1, ///< a form over one record
    ListForm = 2, ///< records as a table
    Report = 3, ///< a report template (opaque bytes)
};

/// The kind of a RTYPE value; nothing for other numbers.
std::optional<FormKind> formKindFromInt(int value);

/// Longest piece of encoded text in one USERFORMS row.
inline constexpr int kFormPieceLength = 32767;
/// USERFORMS.FORMNAME and USERFORMS.FULLPATH hold at most this many characters.
inline constexpr int kFormNameLength = 100;

/// Checks that a name can be stored exactly: Windows-1251 characters only, at
/// most 100 of them, and no trailing blank (except the name of one blank).
Status checkStoredFormName(const QString &name);
/// Checks that a journal path can be stored exactly in USERFORMS.
Status checkStoredFormPath(const QString &path);

/// What the table holds under an item's key.
struct StoredFormMatch
{
    bool exists = false; ///< rows of exactly this item are stored
    /// Another item is stored that the server takes for this one (its
    /// collation ignores letter case, treats some letters alike and ignores
    /// trailing blanks); `collision` is its name.
    bool collides = false;
    QString collision;
    /// An error naming both items when there is a collision.
    Status refuseCollision(const QString &name) const;
};

/// Looks the item up by its exact stored value (an empty name: NULL): the
/// server finds what its comparison takes for the key, and the values it
/// returns are compared here character for character (trailing blanks aside,
/// which a CHAR column does not keep).
Result<StoredFormMatch>
findStoredFormExactly(Connection &db, const QString &path, FormKind kind, const QString &name);

/// A growable in-memory byte stream that carries one stored item between
/// memory and USERFORMS, where it lies as the Base64 text of its bytes cut
/// into pieces of at most 32767 characters, in rows numbered by SEQID from 1
/// that share (FULLPATH, RTYPE, FORMNAME). The stream is open for reading and
/// writing from construction.
class TDBStream : public QBuffer
{
public:
    TDBStream();

    /// Loads the item. A name that is empty or only blanks means the name of
    /// one blank, under which edit and list forms are stored. When rows match,
    /// their pieces in SEQID order are joined (each up to 32767 characters and
    /// its first NUL) and decoded into the stream, which then holds exactly
    /// the item and stands at position 0; when none match, the stream is left
    /// as it was (callers test size() to learn whether the item exists).
    /// Characters that decoding skipped are told by lastDecodeReport().
    Status LoadForm(Connection &db, const QString &path, const QString &name, FormKind kind);

    /// Stores the whole content of the stream as the item, replacing every
    /// earlier row of it, in one transaction: the old rows are deleted, then
    /// one row per piece is inserted. A path or name that cannot be stored
    /// exactly (checkStoredFormName) is refused before anything is written,
    /// and so is a name the server does not tell from another stored item's:
    /// no other item is ever replaced. An empty name is stored as NULL (and an
    /// earlier item with a NULL name is the one replaced). An empty stream
    /// leaves the item with no rows.
    Status SaveForm(Connection &db, const QString &path, const QString &name, FormKind kind);

    /// What decoding passed over in the last LoadForm that found rows.
    const Base64Report &lastDecodeReport() const { return m_report; }

private:
    Base64Report m_report;
};

/// One stored item as the forms list shows it.
struct StoredFormInfo
{
    QString path;
    FormKind kind = FormKind::EditForm;
    QString name; ///< as stored ("" for NULL)
    bool nullName = false;
};

/// The stored items (their first pieces) of the journal at that path and of
/// every journal below it, or of all journals when the path is empty, in the
/// order of path, kind and name.
Result<QList<StoredFormInfo>> listStoredForms(Connection &db, const QString &pathPrefix = {});

/// Reads a form payload as the journal client would: a binary component
/// stream every class of which is registered.
Result<std::unique_ptr<dfm::Component>> readStoredForm(QByteArrayView payload);

/// The form of a journal: the item (path, name, kind) of the journal itself
/// or, when it has none, of its nearest ancestor that has one. Returns the
/// form's component tree, owned by the caller; the error "ОШИБКА! Форма не
/// найдена" when no journal up to the top has the item, or the error of a
/// database read or of reading the form (with what decoding passed over).
Result<std::unique_ptr<dfm::Component>>
FindJournalForm(Connection &db, const QString &path, const QString &name, FormKind kind);
