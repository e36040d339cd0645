#pragma once

#include "core/insight/effectiverights.h"
#include "ui/insight/insightdialog.h"

class Connection;
class QComboBox;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

/// Draws a transition graph: the states on a circle, an arrow per allowed
/// change. The scene is cleared first.
void drawTransitionGraph(QGraphicsScene &scene, const TransitionGraph &graph);

/// "Права доступа: проверка": the effective rights of a user, a group or
/// everybody else in every journal and field, where each comes from, the
/// value transitions of the selected field drawn as a graph, and the reverse
/// question: who may write the selected field.
class TRightsDialog : public InsightDialog
{
    Q_OBJECT
public:
    TRightsDialog(Connection &connection, const QString &path, QWidget *parent = nullptr);

    const QList<EffectiveRight> &rights() const { return m_rights; }
    const TransitionGraph &graph() const { return m_graph; }

    QComboBox *cbSubject;
    QLineEdit *edtPath;
    QPushButton *btnShow;
    QTableWidget *grdRights;
    QLabel *lblGraph;
    QGraphicsView *gvTransitions;
    QPushButton *btnWhoWrites;
    QTableWidget *grdWriters;

private:
    void fillSubjects();
    void showRights();
    void showCurrent();
    void whoWrites();

    QList<EffectiveRight> m_rights;
    TransitionGraph m_graph;
    QGraphicsScene *m_scene;
};
