#pragma once

#include "core/common/result.h"
#include "core/pathtree/pathtree.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Connection;

/// The node record of a journal, owned by its tree node.
struct TInfo
{
    QString FullPath; ///< the journal path
    QString FullDescription; ///< the path of display names
    QString ExtTable; ///< the extension table of the family (may be empty)
    /// The effective rights of the program's user, one line per field:
    /// field name "=" rights value, each line ended by CR LF.
    QString Permissions;
};

/// The user and group the program resolves rights for: it has no sign-in.
inline constexpr int kCurrentUser = -1;
inline constexpr int kCurrentGroup = 0;
/// Width and height of the pictures of top-level journals in the image list.
inline constexpr int kJournalSignSize = 32;

/// Image indexes of the nodes (normal and selected alike).
enum JournalImage : int {
    kImageTopLevel = 0, ///< a top-level journal
    kImageBranch = 1, ///< below the top level, with children
    kImageLeaf = 2, ///< below the top level, without children
};

/// What a journal node carries: its record, display name and image indexes.
struct JournalNodeData
{
    TInfo info;
    QString text; ///< the display name (DESCRIPTION)
    int imageIndex = -1; ///< JournalImage, set by SetTreeIcons
    int stateIndex = -1; ///< picture of a top-level journal in the image list, -1 for none
};

/// One journal of the tree: its record, display name, image indexes and the
/// journals below it (owned).
class JournalNode : public PathNode<JournalNode, JournalNodeData>
{};

/// The journal tree, independent of any widget. Nodes keep the order in which
/// they were appended.
class JournalTree : public PathTree<JournalNode>
{
public:
    using PathTree::appendNode;
    /// Appends a node as the last child of `parent` (a last top-level node when
    /// `parent` is null) and returns it.
    JournalNode *
    appendNode(JournalNode *parent, const QString &text, const TInfo &info, int stateIndex = -1)
    {
        return appendNode(parent, JournalNodeData {info, text, -1, stateIndex});
    }
};

/// The FullPath of the node's top-level ancestor (its own for a top-level
/// node); empty for null.
QString RootPath(const JournalNode *node);

/// Sets the image index of every node: 0 top level, 1 below it with
/// children, 2 below it without.
void SetTreeIcons(JournalTree &tree);

/// The value of `key` in a rights text (lines "name=value"; names compared
/// without regard to case; the first line of that name counts); empty when
/// absent.
QString permissionValue(const QString &text, const QString &key);

/// The rights value for the program's user: the value of "U-1", else of
/// "G0", else of "ALL" (an empty value falls through).
QString resolvePermission(const QString &text);

/// The node's own rights lines completed, name by name, with the parent's
/// lines for names the node has no value for; each line ended by CR LF.
QString inheritPermissions(const QString &own, const QString &parent);

/// The image list of the pictures of top-level journals (`imgJSigns`): the
/// stored picture of each entry, decoded when it is first asked for (the tree
/// shows a few; a session start decodes none).
class JournalSigns
{
public:
    qsizetype size() const { return static_cast<qsizetype>(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    /// Appends a stored picture (a SIGN value); returns its index.
    int append(const QByteArray &stored);
    /// Appends a picture already decoded; returns its index.
    int append(const QImage &picture);
    void removeFirst();
    /// The picture at `i` as the tree shows it (journalSignImage); null when
    /// it does not decode or `i` is out of range.
    QImage at(qsizetype i) const;

private:
    struct Entry
    {
        mutable QByteArray stored; ///< dropped once decoded
        mutable QImage picture;
        mutable bool decoded = false;
    };
    std::vector<Entry> m_entries;
};

/// Builds the tree from MAGS (ordered by FULLDESCRIPTION) and CONFORMS.
/// Each row's parent is searched upwards from the last node created; a nested
/// journal takes its extension table and the start of its full description
/// from its parent, whatever its own row says. The picture (SIGN) of a
/// top-level journal that has one is appended to `images` (whose first
/// picture is removed first; the pictures stay there for the run) and its
/// index becomes the node's state image; it is decoded, cut or extended (not
/// scaled) to 32 x 32, when first shown, and a damaged picture shows none.
/// Rights are resolved for user -1, group 0 and "ALL" and inherited line by
/// line from the parent. The tree is emptied first.
Status LoadJournalTree(JournalTree &tree, Connection &connection, JournalSigns &images);

/// Rewrites FULLDESCRIPTION of `table` ("Mags" or "Equipment") for every row
/// whose path `descriptionOf` knows (rows it answers nullopt for are left).
/// An empty description is stored as NULL. A description longer than the
/// column refuses the whole rewrite before anything is written.
Status UpdateFullDescription(
    Connection &connection,
    const QString &table,
    const std::function<std::optional<QString>(const QString &path)> &descriptionOf);

/// UpdateFullDescription from a path tree (journals or equipment): the
/// description of a row is that of the first node (in traversal order) with
/// its path.
template<class Node>
Status
UpdateFullDescription(const PathTree<Node> &tree, Connection &connection, const QString &table)
{
    return UpdateFullDescription(connection, table, PathDescriptions(tree));
}

/// The picture of a SIGN value as the tree shows it: decoded (BMP or any
/// format Qt reads), cut or extended to 32 x 32; null when it does not decode.
QImage journalSignImage(const QByteArray &bytes);

/// Whether a stored journal picture is one with a height other than 0, read
/// from its header alone (a journal whose picture is not gets no state image).
bool journalSignHasHeight(const QByteArray &bytes);

/// The picture of a file for SIGN: the file's own bytes when they are a BMP
/// that decodes, else the decoded picture written as a standard BMP; empty
/// when the file is no picture Qt can read.
QByteArray journalSignFromFile(const QByteArray &fileBytes);
