// Opening a stored edit form: the time from the binary component stream to
// the form shown and bound to a record (read, controls built, fields bound,
// first paint), against reading the stream alone, for an edit form of 200
// controls as the wizard makes them (labels, editors, lookups, equipment and
// date-time pairs, memos, check boxes). Runs offscreen unless a platform is
// set. Prints figures and ratios; decides nothing.
#include "benchtiming.h"
#include "core/dfm/binarystream.h"
#include "core/sql/dataset.h"
#include "ui/forms/formfactory.h"
#include "ui/forms/formhost.h"
#include "ui/forms/tuform.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace dfm;

namespace {

/// An edit form of `controls` controls: half labels, half editors over the
/// fields F0..Fn of one record, in two columns of a scroll box.
QByteArray generateForm(int controls, QStringList &fields)
{
    Component root(QStringLiteral("TUForm"), QStringLiteral("UForm1"));
    root.setProperty(QStringLiteral("Caption"), Value::string(QStringLiteral(u"Запись журнала")));
    root.setProperty(QStringLiteral("ClientWidth"), Value::integer(760));
    root.setProperty(QStringLiteral("ClientHeight"), Value::integer(560));
    root.setProperty(QStringLiteral("Font.Name"), Value::string(QStringLiteral("MS Sans Serif")));
    root.setProperty(QStringLiteral("Font.Height"), Value::integer(-11));
    Component *box = root.addChild(QStringLiteral("TScrollBox"), QStringLiteral("ScrollBox1"));
    box->setProperty(QStringLiteral("Align"), Value::ident(QStringLiteral("alClient")));
    const char *editors[] = {"TdxDBEdit",
                             "TdxDBLookupEdit",
                             "TEQRefCombo",
                             "TdxDBDateEditEx",
                             "TdxDBTimeEditEx",
                             "TdxDBMemo",
                             "TdxDBCheckEdit",
                             "TdxDBSpinEdit",
                             "TdxDBMaskEdit",
                             "TDBText"};
    const int pairs = (controls - 2) / 2;
    for (int i = 0; i < pairs; ++i) {
        const int column = i % 2;
        const int row = i / 2;
        Component *label
            = box->addChild(QStringLiteral("TLabel"), QStringLiteral("ULabel%1").arg(i));
        label->setProperty(QStringLiteral("Left"), Value::integer(10 + column * 370));
        label->setProperty(QStringLiteral("Top"), Value::integer(5 + 26 * row));
        label->setProperty(QStringLiteral("Caption"),
                           Value::string(QStringLiteral(u"Поле журнала %1").arg(i)));
        label->setProperty(QStringLiteral("WordWrap"), Value::boolean(true));
        const QString field = QStringLiteral("F%1").arg(i);
        fields << field;
        Component *edit = box->addChild(QString::fromLatin1(editors[i % 10]),
                                        QStringLiteral("UsEdit%1").arg(i));
        edit->setProperty(QStringLiteral("Left"), Value::integer(120 + column * 370));
        edit->setProperty(QStringLiteral("Top"), Value::integer(5 + 26 * row));
        edit->setProperty(QStringLiteral("Width"), Value::integer(200));
        edit->setProperty(QStringLiteral("DataField"), Value::string(field));
    }
    auto bytes = writeBinary(root);
    return bytes ? *bytes : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int controls = 200;
    QStringList fields;
    const QByteArray stream = generateForm(controls, fields);

    Dataset record(QStringLiteral("GRQuery"));
    QList<DatasetField> defs;
    QVariantList values;
    defs << DatasetField::of(QStringLiteral("FULLPATH"), QMetaType::QString);
    values << QStringLiteral("J`");
    for (const QString &f : std::as_const(fields)) {
        defs << DatasetField::of(f, QMetaType::QString, 50);
        values << QStringLiteral(u"значение ") + f;
    }
    record.loadRows(defs, {values});

    int built = 0;
    const double read = timeIt(21, [&] {
        auto tree = readBinary(stream);
        built += tree ? 1 : 0;
    });
    const double shown = timeIt(21, [&] {
        auto tree = readBinary(stream);
        if (!tree)
            return;
        auto form = forms::buildForm(std::move(*tree));
        if (!form)
            return;
        forms::SetUDataSet(**form, &record, QStringLiteral("ALL=r,w"), false);
        (*form)->show();
        QCoreApplication::processEvents();
        ++built;
    });
    std::printf("edit form of %d controls (%lld bytes of stream)\n",
                controls,
                static_cast<long long>(stream.size()));
    std::printf("  read the stream alone:          %8.3f ms\n", read * 1e3);
    std::printf("  stream to shown, bound form:    %8.3f ms\n", shown * 1e3);
    std::printf("  ratio shown / read:             %8.1f x\n", shown / read);
    return built > 0 ? 0 : 1;
}
