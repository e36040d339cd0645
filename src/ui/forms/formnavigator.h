#pragma once

#include "ui/forms/formcontrol.h"
#include "ui/widgets/dbnavigator.h"

namespace forms {

/// `TDBNavigator`: the navigator buttons over its data source's dataset;
/// `VisibleButtons` chooses the buttons shown.
class FormNavigator
    : public DBNavigator
    , public FormControl
{
    Q_OBJECT
public:
    FormNavigator(dfm::Component &component,
                  TUForm *form,
                  FormControl *parent,
                  QWidget *parentWidget);
    QObject *object() override { return this; }
    FormDataSource *dataSource() const override { return m_source; }
    void setDataSource(FormDataSource *source) override;

protected:
    void applyOwn() override;

private:
    QPointer<FormDataSource> m_source;
};

} // namespace forms
