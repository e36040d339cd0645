// Editing in the cells of a form's data grid (edgoEditing): a cell puts its
// row into edit state and the row keeps every cell typed until it is posted;
// a value the field refuses is shown in an error box and changes nothing.

#include "core/sql/dataset.h"
#include "guitestsupport.h"
#include "ui/forms/formfactory.h"
#include "ui/forms/formgrid.h"
#include "ui/forms/tuform.h"

#include <QTest>

using namespace forms;
using namespace testsupport;
using dfm::Value;

namespace {

/// Two records: a name (one of "А", "Б", "В") and a number.
struct Records
{
    Dataset ds {QStringLiteral("GRQuery")};
    Records()
    {
        DatasetField name = DatasetField::of(QStringLiteral("NAME"), QMetaType::QString);
        name.allowedValues = QStringLiteral(u"А\nБ\nВ");
        ds.loadRows({name, DatasetField::of(QStringLiteral("NUM"), QMetaType::Int)},
                    {{QStringLiteral(u"А"), 1}, {QStringLiteral(u"Б"), 2}});
    }
};

/// A list form whose grid edits NAME and NUM in the cells.
std::unique_ptr<dfm::Component> editingForm()
{
    auto root
        = std::make_unique<dfm::Component>(QStringLiteral("TUForm"), QStringLiteral("frmList"));
    dfm::Component *g = root->addChild(QStringLiteral("TUGrid"), QStringLiteral("UGrid"));
    g->setProperty(QStringLiteral("Align"), Value::ident(QStringLiteral("alClient")));
    g->setProperty(QStringLiteral("OptionsBehavior"), Value::set({QStringLiteral("edgoEditing")}));
    for (const char *field : {"NAME", "NUM"}) {
        dfm::Component *c = g->addChild(QStringLiteral("TdxDBGridColumn"),
                                        QStringLiteral("Cl") + QString::fromLatin1(field));
        c->setProperty(QStringLiteral("FieldName"), Value::string(QString::fromLatin1(field)));
    }
    return root;
}

} // namespace

class TestGridEditing : public QObject
{
    Q_OBJECT
private slots:
    void cellsOfOneRowKeptTogether()
    {
        MessageGuard boxes;
        Records r;
        FormServices services;
        services.records = &r.ds;
        auto built = buildForm(editingForm(), services);
        QVERIFY2(built, qPrintable(built ? QString() : built.error().text()));
        std::unique_ptr<TUForm> form = std::move(built).value();
        FormDataSource *source = form->formDataSource();
        source->setDataset(&r.ds);
        bindDataSource(*form, source);
        auto *grid = dynamic_cast<FormGrid *>(form->control(u"UGrid"));
        QVERIFY(grid);
        QAbstractItemModel *cells = grid->view()->model();
        QVERIFY(cells->flags(cells->index(1, 0)) & Qt::ItemIsEditable);

        // Two cells of the second row: both stay in the row being edited.
        QVERIFY(cells->setData(cells->index(1, 1), QStringLiteral("7")));
        QCOMPARE(r.ds.state(), Dataset::State::Edit);
        QVERIFY(cells->setData(cells->index(1, 0), QStringLiteral(u"В")));
        QCOMPARE(r.ds.state(), Dataset::State::Edit);
        QCOMPARE(r.ds.value(QStringLiteral("NUM")).toInt(), 7);
        QCOMPARE(r.ds.value(QStringLiteral("NAME")).toString(), QStringLiteral(u"В"));
        QCOMPARE(cells->index(1, 1).data().toString(), QStringLiteral("7"));
        QVERIFY(r.ds.post());
        QCOMPARE(r.ds.value(1, 0).toString(), QStringLiteral(u"В"));
        QCOMPARE(r.ds.value(1, 1).toInt(), 7);

        // A refused value: one error box, the stored value unchanged.
        boxes->expect(MessageKind::Error, QStringLiteral(u"Ошибка"), QStringLiteral("NAME"));
        QVERIFY(!cells->setData(cells->index(0, 0), QStringLiteral(u"Я")));
        QVERIFY2(boxes.clean(), qPrintable(boxes.report()));
        r.ds.cancel();
        QCOMPARE(r.ds.value(0, 0).toString(), QStringLiteral(u"А"));
    }
};

QTEST_MAIN(TestGridEditing)
#include "tst_gridediting.moc"
