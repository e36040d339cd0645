#pragma once

#include "ui/forms/formcontrol.h"

#include <QObject>

namespace forms {

/// A component a form holds without a live control of its own (the edit
/// style controller, the picture dialog, a tree node): kept in the tree and
/// known by name.
class NonVisualComponent
    : public QObject
    , public FormControl
{
    Q_OBJECT
public:
    NonVisualComponent(dfm::Component &component,
                       TUForm *form,
                       FormControl *parent,
                       QObject *owner);
    QObject *object() override { return this; }
};

/// `TDataSource`: a data source of the form over the dataset its `DataSet`
/// names (found through the services).
class DataSourceComponent
    : public QObject
    , public FormControl
{
    Q_OBJECT
public:
    DataSourceComponent(dfm::Component &component,
                        TUForm *form,
                        FormControl *parent,
                        QObject *owner);
    QObject *object() override { return this; }
    FormDataSource *source() const { return m_source; }
    void resolveReferences() override;

protected:
    void applyOwn() override;

private:
    FormDataSource *m_source;
};

} // namespace forms
