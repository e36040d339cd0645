/*
 * Holds the fixed list of class names a stored form may use and checks trees against it.
 * registeredClassNames builds the list once, and isRegisteredClass scans it ignoring case.
 * checkRegisteredClasses walks the tree root first, notes the first unregistered class, and builds
 * a dotted path to that component for the error text.
 */
#include "core/dfm/classregistry.h"

namespace dfm {

const QStringList &registeredClassNames()
{
    // A function-local static: it is built on the first call, once even if several threads make
    // that call.
    static const QStringList kNames = {
        // Form and containers
        QStringLiteral("TUForm"),
        QStringLiteral("TPanel"),
        QStringLiteral("TScrollBox"),
        QStringLiteral("TLabel"),
        QStringLiteral("TGroupBox"),
        QStringLiteral("TImage"),
        QStringLiteral("TBevel"),
        QStringLiteral("TTreeNode"),
        QStringLiteral("TDataSource"),
        // Standard data-aware controls and own buttons
        QStringLiteral("TDBEdit"),
        QStringLiteral("TDBCheckBox"),
        QStringLiteral("TDBNavigator"),
        QStringLiteral("TDBMemo"),
        QStringLiteral("TDBGrid"),
        QStringLiteral("TRxDBCalcEdit"),
        QStringLiteral("TDBDateEdit"),
        QStringLiteral("TDBLookupComboBox"),
        QStringLiteral("TDBComboBox"),
        QStringLiteral("TDBImage"),
        QStringLiteral("TPicButton"),
        QStringLiteral("TOpenPictureDialog"),
        QStringLiteral("TOKButton"),
        QStringLiteral("TCancelButton"),
        QStringLiteral("TSignButton"),
        QStringLiteral("TUGrid"),
        QStringLiteral("TEQRefCombo"),
        QStringLiteral("TDBText"),
        // Styled editors, grid and columns
        QStringLiteral("TdxEditStyleController"),
        QStringLiteral("TdxDBEdit"),
        QStringLiteral("TdxDBMRUEdit"),
        QStringLiteral("TdxDBMaskEdit"),
        QStringLiteral("TdxDBMemo"),
        QStringLiteral("TdxDBDateEditEx"),
        QStringLiteral("TdxDBCheckEdit"),
        QStringLiteral("TdxDBImageEdit"),
        QStringLiteral("TdxDBSpinEdit"),
        QStringLiteral("TdxDBPickEdit"),
        QStringLiteral("TdxDBCalcEdit"),
        QStringLiteral("TdxDateColumnEx"),
        QStringLiteral("TdxTimeColumnEx"),
        QStringLiteral("TdxDBTimeEditEx"),
        QStringLiteral("TdxDBGraphicEdit"),
        QStringLiteral("TdxDBPopupEdit"),
        QStringLiteral("TdxDBLookupEdit"),
        QStringLiteral("TdxDBGrid"),
        QStringLiteral("TdxDBTreeListColumn"),
        QStringLiteral("TdxEQColumn"),
        // Registered by the grid set itself
        QStringLiteral("TdxDBGridColumn"),
        QStringLiteral("TdxDBGridMaskColumn"),
    };
    return kNames;
}

bool isRegisteredClass(QStringView className)
{
    // A linear scan of the list. QStringView::compare with Qt::CaseInsensitive makes "tpanel"
    // match TPanel.
    for (const QString &name : registeredClassNames()) {
        if (QStringView(name).compare(className, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

Status checkRegisteredClasses(const Component &root)
{
    const Component *unknown = nullptr;
    // forEach visits a component before its children and children in order, so "first" means first
    // in that order. The callback keeps running after a match but records nothing more.
    root.forEach([&](const Component &c, int) {
        if (!unknown && !isRegisteredClass(c.className()))
            unknown = &c;
    });
    if (!unknown)
        return {};
    QStringList path;
    // The path is built from the component up to the root through parent pointers; an unnamed
    // component shows its class. For example, Form1 holding an unnamed TPanel holding Edit1 gives
    // "Form1.TPanel.Edit1".
    for (const Component *c = unknown; c; c = c->parent())
        path.prepend(c->name().isEmpty() ? c->className() : c->name());
    return makeError(QStringLiteral(u"Класс %1 не найден").arg(unknown->className()),
                     QStringLiteral(u"компонент %1").arg(path.join(QLatin1Char('.'))));
}

} // namespace dfm
