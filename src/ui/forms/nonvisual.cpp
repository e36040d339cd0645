/*
 * Form components with no widget of their own, kept as QObjects under `owner`. DataSourceComponent
 * owns a FormDataSource and connects it to a dataset by the name in its DataSet property.
 */
#include "ui/forms/nonvisual.h"

namespace forms {

NonVisualComponent::NonVisualComponent(dfm::Component &component,
                                       TUForm *form,
                                       FormControl *parent,
                                       QObject *owner)
    : QObject(owner)
    , FormControl(component, form, parent)
{
    initControl();
}

DataSourceComponent::DataSourceComponent(dfm::Component &component,
                                         TUForm *form,
                                         FormControl *parent,
                                         QObject *owner)
    : QObject(owner)
    , FormControl(component, form, parent)
    , m_source(new FormDataSource(this))
{
    m_source->setObjectName(component.name());
    initControl();
}

void DataSourceComponent::applyOwn()
{
    // Both AutoEdit and Enabled default to true when the stored form leaves them out.
    m_source->setAutoEdit(boolProp(u"AutoEdit", true));
    m_source->setEnabled(boolProp(u"Enabled", true));
}

void DataSourceComponent::resolveReferences()
{
    const QString ref = identProp(u"DataSet");
    // With no DataSet name, or no findDataset service, the source keeps whatever dataset it
    // already had.
    if (!ref.isEmpty() && services().findDataset)
        m_source->setDataset(services().findDataset(ref));
}

} // namespace forms
