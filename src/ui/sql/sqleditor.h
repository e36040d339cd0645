#pragma once

#include <QPlainTextEdit>

class SqlHighlighter;

/// The SQL editor MemoSQL: Courier New of 13 pixels, the highlighting scheme
/// "SQL (Oracle)", automatic indent, smart tab, tab stops every 8 columns
/// filled with blanks, trailing blanks removed from a line when it is broken.
class SqlEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit SqlEditor(QWidget *parent = nullptr);
    SqlHighlighter *highlighter() const { return m_highlighter; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void insertTab();
    void breakLine();
    SqlHighlighter *m_highlighter;
};
