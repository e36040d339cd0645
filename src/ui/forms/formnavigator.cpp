/*
 * A DBNavigator that takes its buttons and data source from a stored form component. applyOwn
 * shows only the buttons that VisibleButtons names, and setDataSource points the navigator at the
 * dataset of the form's data source.
 */
#include "ui/forms/formnavigator.h"

#include "core/sql/dataset.h"

#include <QToolButton>

namespace forms {

FormNavigator::FormNavigator(dfm::Component &component,
                             TUForm *form,
                             FormControl *parent,
                             QWidget *parentWidget)
    : DBNavigator(component.name(), parentWidget)
    , FormControl(component, form, parent)
{
    initControl();
}

void FormNavigator::applyOwn()
{
    // The names follow the order of the Button values, because index i is cast straight to Button;
    // reordering this table would hide the wrong buttons.
    static const char *const kButtons[] = {"nbFirst",
                                           "nbPrior",
                                           "nbNext",
                                           "nbLast",
                                           "nbInsert",
                                           "nbDelete",
                                           "nbEdit",
                                           "nbPost",
                                           "nbCancel",
                                           "nbRefresh"};
    const dfm::Value *visible = prop(u"VisibleButtons");
    const QStringList shown = visible ? visible->setElements() : QStringList();
    for (int i = 0; i < int(std::size(kButtons)); ++i) {
        // With no VisibleButtons property every button is shown; otherwise only the buttons it
        // lists are shown, with letter case ignored.
        button(static_cast<Button>(i))
            ->setVisible(!visible
                         || shown.contains(QLatin1String(kButtons[i]), Qt::CaseInsensitive));
    }
    // The navigator is editable only when the form is not being designed.
    setEditable(!services().designing);
}

void FormNavigator::setDataSource(FormDataSource *source)
{
    // m_source is a QPointer, so it clears itself if the source is destroyed; a null source also
    // unbinds the navigator from any dataset.
    m_source = source;
    setDataset(source ? source->dataset() : nullptr);
}

} // namespace forms
