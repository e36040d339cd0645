#pragma once

#include "core/dfm/value.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dfm {

/// One component of a stored form: its class name, its name, the filer flags
/// of inherited and inline components with the child position where present,
/// its ordered properties and the components it owns.
///
/// A tree read from a stream and written again without edits gives the same
/// bytes: every property is kept as read, whatever its name, with its exact
/// encoding (see Value). Component names are compared without regard to
/// ASCII case, as the component reader does.
class Component
{
public:
    /// Filer flag bits of the component prefix byte (0xF0 | flags).
    enum Flag : quint8 {
        Inherited = 0x01, ///< text keyword `inherited`
        ChildPos = 0x02, ///< a child position follows the prefix (text ` [n]`)
        Inline = 0x04, ///< text keyword `inline`
    };

    Component();
    explicit Component(const QString &className, const QString &name = QString());
    ~Component();
    Component(const Component &) = delete;
    Component &operator=(const Component &) = delete;

    /// A deep copy without parent.
    std::unique_ptr<Component> clone() const;

    const QString &className() const { return m_className; }
    void setClassName(const QString &className) { m_className = className; }
    /// The component's name; empty for an unnamed one (text `object TClass`).
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    bool isInherited() const { return m_flags & Inherited; }
    void setInherited(bool on);
    bool isInline() const { return m_flags & Inline; }
    void setInline(bool on);
    /// The child position of an inherited or inline component, as read (with
    /// its integer width), when the prefix carries one.
    const std::optional<Value> &childPosition() const { return m_childPos; }
    /// Sets (with the smallest integer width) or clears the child position.
    void setChildPosition(std::optional<qint64> position);
    /// Sets the child position value as it stands (an integer value), or clears it.
    void setChildPositionValue(const std::optional<Value> &position);
    /// The low nibble of the prefix byte, ChildPos included, unknown bits kept;
    /// 0 when the component has no prefix.
    quint8 prefixFlags() const;
    /// Sets the flags (the ChildPos bit is taken from childPosition()).
    void setPrefixFlags(quint8 flags);

    /// @name Properties
    /// Dotted names are the full names as stored ("Font.Style").
    ///@{
    const PropertyList &properties() const { return m_properties; }
    PropertyList &properties() { return m_properties; }
    const Value *property(QStringView name) const { return m_properties.value(name); }
    Value *property(QStringView name) { return m_properties.value(name); }
    bool hasProperty(QStringView name) const { return m_properties.contains(name); }
    /// Replaces the value in place, or appends the property.
    void setProperty(const QString &name, const Value &value) { m_properties.set(name, value); }
    bool removeProperty(QStringView name) { return m_properties.remove(name); }
    ///@}

    /// @name Children
    ///@{
    Component *parent() const { return m_parent; }
    /// The top of the tree this component belongs to.
    const Component *root() const;
    int childCount() const { return static_cast<int>(m_children.size()); }
    /// The child at a position (0 .. childCount() - 1); null outside.
    Component *childAt(int index) const;
    /// Position of a direct child, -1 when it is not one.
    int indexOf(const Component *child) const;
    /// Adds a child at a position (appended when index is out of range) and
    /// returns it. The child must be free (taken out of any tree with takeChild).
    Component *addChild(std::unique_ptr<Component> child, int index = -1);
    /// Creates and appends a child of the given class and name.
    Component *addChild(const QString &className, const QString &name);
    /// Takes a direct child out of the tree; null when it is not one.
    std::unique_ptr<Component> takeChild(Component *child);
    /// Deletes a direct child; false when it is not one.
    bool removeChild(Component *child);
    /// Moves a direct child to another position among its siblings.
    bool moveChild(Component *child, int index);
    /// The first component of that name below this one, depth first, or null.
    Component *findChild(QStringView name, bool recursive = true) const;
    /// Every component below this one of that class, depth first.
    QList<Component *> findChildrenOfClass(QStringView className) const;
    /// Calls fn for this component and every one below, depth first, with the
    /// depth below this one (0 for this).
    void forEach(const std::function<void(const Component &, int depth)> &fn) const;
    ///@}

    /// Same class, name, flags, properties (by exact encoding) and children.
    bool equals(const Component &other) const;

private:
    Component *findChildIn(QStringView name, bool recursive) const;

    QString m_className;
    QString m_name;
    quint8 m_flags = 0; // prefix bits other than ChildPos
    std::optional<Value> m_childPos;
    PropertyList m_properties;
    Component *m_parent = nullptr;
    std::vector<std::unique_ptr<Component>> m_children;
};

} // namespace dfm
