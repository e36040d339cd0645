/*
 * Shows the effective rights of a chosen user, group or ALL entry in a table, and draws the
 * allowed value transitions of the selected row. fillSubjects stores a tag list in each combo
 * entry, and showRights turns that list into a RightsSubject. showRights keeps the result in
 * m_rights, whose indices match the table rows. showCurrent and whoWrites rely on that match for
 * the selected row. drawTransitionGraph places the states evenly on a circle and draws one arrow
 * per edge.
 */
#include "ui/insight/rightsdialog.h"

#include "ui/widgets/messages.h"

#include <QComboBox>
#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtMath>

namespace {

const QString kGraphHint
    = QStringLiteral(u"Выберите строку с полем: здесь появятся допустимые переходы его значений.");

// An empty source reads "нет прав". Otherwise the text is "path / field / key=value", with a note
// added for rights inherited from a parent journal.
QString sourceText(const RightsSource &s, bool inherited)
{
    if (s.isEmpty())
        return QStringLiteral(u"нет прав");
    QString text = QStringLiteral("%1 / %2 / %3=%4").arg(s.path, s.field, s.key, s.value);
    if (inherited)
        text += QStringLiteral(u" (от родительского журнала)");
    return text;
}

QString yes(bool on)
{
    return on ? QStringLiteral(u"да") : QStringLiteral(u"нет");
}

} // namespace

// Each call starts from an empty scene. The radius grows with the number of states: 60 + 22n, so 5
// states give 170. A single state sits at the origin.
void drawTransitionGraph(QGraphicsScene &scene, const TransitionGraph &graph)
{
    scene.clear();
    const int n = int(graph.states.size());
    if (n == 0)
        return;
    const qreal radius = n == 1 ? 0 : 60 + 22 * n;
    QHash<QString, QPointF> at;
    QHash<QString, QRectF> boxes;
    for (int i = 0; i < n; ++i) {
        // The first state is placed at the top, and the others follow clockwise on screen because
        // the scene's y axis points down.
        const qreal a = 2 * M_PI * i / n - M_PI / 2;
        const QPointF c(radius * qCos(a), radius * qSin(a));
        // Only the label is translated. The maps keep the raw state names as keys, so edges still
        // find their endpoints.
        const QString name = graph.states[i] == kOtherValuesState ? QStringLiteral(u"любое другое")
                                                                  : graph.states[i];
        auto *text = scene.addSimpleText(name);
        const QRectF tr = text->boundingRect();
        // The ellipse pads the label by 8 on each side horizontally and by 4 vertically.
        const QRectF box(c.x() - tr.width() / 2 - 8,
                         c.y() - tr.height() / 2 - 4,
                         tr.width() + 16,
                         tr.height() + 8);
        scene.addEllipse(box, QPen(Qt::darkBlue), QBrush(QColor(230, 238, 255)));
        text->setPos(c.x() - tr.width() / 2, c.y() - tr.height() / 2);
        // Labels sit at Z 2, above the arrows at Z 1, which sit above the ellipses at the default
        // Z 0.
        text->setZValue(2);
        at.insert(graph.states[i], c);
        boxes.insert(graph.states[i], box);
    }
    const QPen pen(Qt::darkGray, 1.5);
    for (const auto &[from, to] : graph.edges) {
        // Edges whose endpoints are not among the states are skipped.
        if (!at.contains(from) || !at.contains(to))
            continue;
        const QPointF p = at.value(from);
        const QPointF q = at.value(to);
        QLineF line(p, q);
        // From the rim of one ellipse to the rim of the other (approximately).
        const qreal len = line.length();
        // Centres less than 1 apart are skipped, because no direction can be computed. This
        // includes an edge from a state to itself and any edge when there is only one state.
        if (len < 1)
            continue;
        const QPointF unit = (q - p) / len;
        const qreal rs = boxes.value(from).height() / 2 + 4;
        // The arrow ends at the target's larger half-size, but no more than half the distance
        // between the centres, so the line cannot turn backwards. For example, a target box of
        // 80×24 gives 40; with centres 60 apart, the offset is capped at 30.
        const qreal rt = qMax(boxes.value(to).width(), boxes.value(to).height()) / 2;
        const QPointF start = p + unit * rs;
        const QPointF end = q - unit * qMin(rt, len / 2);
        scene.addLine(QLineF(start, end), pen)->setZValue(1);
        const QPointF normal(-unit.y(), unit.x());
        QPolygonF head;
        // The head is a triangle: its tip is on the rim, and its base lies 10 back along the line
        // and is 8 wide.
        head << end << end - unit * 10 + normal * 4 << end - unit * 10 - normal * 4;
        scene.addPolygon(head, pen, QBrush(Qt::darkGray))->setZValue(1);
    }
}

// Layout: a top row with subject, path and Show; a vertical splitter with the rights table above
// and the graph and writers table below. "Who writes" stays disabled until a field row is
// selected. The subjects are loaded last, after every widget exists.
TRightsDialog::TRightsDialog(Connection &connection, const QString &path, QWidget *parent)
    : InsightDialog(connection, "TRightsDialog", QStringLiteral(u"Права доступа: проверка"), parent)
{
    QVBoxLayout *lay = m_layout;
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral(u"Кто:"), this));
    cbSubject = new QComboBox(this);
    cbSubject->setObjectName(QStringLiteral("cbSubject"));
    top->addWidget(cbSubject, 1);
    edtPath = addScope(top, QStringLiteral(u"Журнал (пусто — все):"), path);
    btnShow = button("btnShow", QStringLiteral(u"Показать"));
    top->addWidget(btnShow);
    lay->addLayout(top);

    auto *split = new QSplitter(Qt::Vertical, this);
    grdRights = table("grdRights",
                      {QStringLiteral(u"Журнал"),
                       QStringLiteral(u"Поле"),
                       QStringLiteral(u"Чтение"),
                       QStringLiteral(u"Запись"),
                       QStringLiteral(u"Создание"),
                       QStringLiteral(u"Подпись"),
                       QStringLiteral(u"Откуда (журнал / строка / ключ)")},
                      split);
    split->addWidget(grdRights);
    auto *bottomPane = new QWidget(split);
    auto *bl = new QHBoxLayout(bottomPane);
    bl->setContentsMargins(0, 0, 0, 0);
    auto *graphPane = new QVBoxLayout;
    lblGraph = new QLabel(bottomPane);
    lblGraph->setObjectName(QStringLiteral("lblGraph"));
    lblGraph->setWordWrap(true);
    // Until a row is chosen the empty graph says what will appear in it.
    lblGraph->setText(kGraphHint);
    graphPane->addWidget(lblGraph);
    // The dialog owns the scene. showCurrent and drawTransitionGraph clear it on each use.
    m_scene = new QGraphicsScene(this);
    gvTransitions = new QGraphicsView(m_scene, bottomPane);
    gvTransitions->setObjectName(QStringLiteral("gvTransitions"));
    gvTransitions->setRenderHint(QPainter::Antialiasing);
    graphPane->addWidget(gvTransitions, 1);
    bl->addLayout(graphPane, 1);
    auto *writersPane = new QVBoxLayout;
    btnWhoWrites
        = button("btnWhoWrites", QStringLiteral(u"Кто может изменять это поле?"), bottomPane);
    btnWhoWrites->setEnabled(false);
    writersPane->addWidget(btnWhoWrites);
    grdWriters
        = table("grdWriters",
                {QStringLiteral(u"Кто"), QStringLiteral(u"Запись"), QStringLiteral(u"Откуда")},
                bottomPane);
    writersPane->addWidget(grdWriters, 1);
    bl->addLayout(writersPane, 1);
    split->addWidget(bottomPane);
    lay->addWidget(split, 1);

    addCloseRow();
    resize(920, 640);

    connect(btnShow, &QPushButton::clicked, this, &TRightsDialog::showRights);
    connect(grdRights, &QTableWidget::currentCellChanged, this, &TRightsDialog::showCurrent);
    connect(btnWhoWrites, &QPushButton::clicked, this, &TRightsDialog::whoWrites);
    fillSubjects();
}

// The combo is cleared first, so if reading the subjects fails it stays empty. Users get the data
// ["U", number] and groups get ["G", number]. The ALL entry is added after all of them and has
// only ["ALL"].
void TRightsDialog::fillSubjects()
{
    cbSubject->clear();
    auto subjects = readPermissionSubjects(m_connection);
    if (!subjects) {
        msg::show(subjects.error());
        return;
    }
    for (const PermissionSubject &s : std::as_const(*subjects)) {
        if (s.key.kind == PermissionKey::Kind::User)
            cbSubject->addItem(s.key.text() + QLatin1Char(' ') + s.name,
                               QStringList {QStringLiteral("U"), QString::number(s.key.number)});
        else
            cbSubject->addItem(s.key.text() + QStringLiteral(u" (группа)"),
                               QStringList {QStringLiteral("G"), QString::number(s.key.number)});
    }
    cbSubject->addItem(QStringLiteral(u"ALL (все остальные)"), QStringList {QStringLiteral("ALL")});
}

// A user entry needs a lookup, and a failed lookup aborts. A group entry sets kind and gid
// directly. ALL, or an empty combo, matches neither branch and leaves a default-constructed
// RightsSubject. The path is trimmed, and an empty path covers every journal.
void TRightsDialog::showRights()
{
    const QStringList choice = cbSubject->currentData().toStringList();
    RightsSubject subject;
    if (choice.value(0) == QLatin1String("U")) {
        auto user = userSubject(m_connection, choice.value(1).toInt());
        if (!user) {
            msg::show(user.error());
            return;
        }
        subject = *user;
    } else if (choice.value(0) == QLatin1String("G")) {
        subject.kind = RightsSubject::Kind::Group;
        subject.gid = choice.value(1).toInt();
    }
    auto rights = EffectiveRights(m_connection, subject, edtPath->text().trimmed());
    // If this fails, the previous rights and table stay unchanged.
    if (!rights) {
        msg::show(rights.error());
        return;
    }
    m_rights = *rights;
    // Resetting the row count to 0 first drops every old cell before the table is resized for the
    // new result.
    grdRights->setRowCount(0);
    grdRights->setRowCount(int(m_rights.size()));
    for (int i = 0; i < m_rights.size(); ++i) {
        const EffectiveRight &r = m_rights[i];
        const QString field = r.field == kAllFieldsName ? QStringLiteral(u"(журнал)") : r.field;
        // The journal column falls back to journalPath when the journal has no name. A row for all
        // fields is shown as "(журнал)".
        const QStringList cells {r.journal.isEmpty() ? r.journalPath : r.journal,
                                 field,
                                 yes(r.read),
                                 yes(r.write),
                                 yes(r.create),
                                 yes(r.sign),
                                 sourceText(r.source, r.inherited)};
        for (int c = 0; c < cells.size(); ++c)
            grdRights->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    grdRights->resizeColumnsToContents();
    // Selecting the first cell makes showCurrent draw that row's graph.
    if (!m_rights.isEmpty())
        grdRights->setCurrentCell(0, 0);
}

// An invalid row resets the graph, the scene, the hint and the button. The writers table is
// emptied for every row change.
void TRightsDialog::showCurrent()
{
    const int row = grdRights->currentRow();
    grdWriters->setRowCount(0);
    if (row < 0 || row >= m_rights.size()) {
        m_graph = {};
        m_scene->clear();
        lblGraph->setText(kGraphHint);
        btnWhoWrites->setEnabled(false);
        return;
    }
    const EffectiveRight &r = m_rights[row];
    // The reverse question is asked only for a single field, not for the whole-journal row.
    btnWhoWrites->setEnabled(r.field != kAllFieldsName);
    // m_graph is built even when writing is not allowed, so graph() still reports it. The drawing,
    // however, uses an empty graph in that case.
    m_graph = buildTransitionGraph(r.writeItem);
    if (!r.write)
        lblGraph->setText(QStringLiteral(u"Изменять поле нельзя."));
    else if (m_graph.anyValue)
        lblGraph->setText(QStringLiteral(u"Правил переходов нет: допускается любое значение."));
    else
        lblGraph->setText(QStringLiteral(u"Допустимые переходы значений (%1):").arg(r.writeItem));
    drawTransitionGraph(*m_scene, r.write ? m_graph : TransitionGraph {});
}

// The query uses journalPath, not the display name. If it fails, the writers table keeps its
// current rows.
void TRightsDialog::whoWrites()
{
    const int row = grdRights->currentRow();
    if (row < 0 || row >= m_rights.size())
        return;
    const EffectiveRight &r = m_rights[row];
    auto writers = WhoMayWrite(m_connection, r.journalPath, r.field);
    if (!writers) {
        msg::show(writers.error());
        return;
    }
    grdWriters->setRowCount(int(writers->size()));
    for (int i = 0; i < writers->size(); ++i) {
        const WriterEntry &w = writers->at(i);
        // Sources are shown without the inheritance note.
        const QStringList cells {w.subject.text(), w.writeItem, sourceText(w.source, false)};
        for (int c = 0; c < cells.size(); ++c)
            grdWriters->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    grdWriters->resizeColumnsToContents();
}
