/*
 * Provides the SQL editor widget: a fixed-pitch plain-text editor with no wrapping and the SQL
 * highlighter attached to its document. keyPressEvent takes over two keys. An unmodified Tab with
 * no selection pads with blanks up to the column sqlTabTarget picks from the line above. An
 * unmodified Return or Enter breaks the line with the indent sqlAutoIndent computes. Every other
 * key goes to QPlainTextEdit.
 */
#include "ui/sql/sqleditor.h"

#include "core/sql/sqlsyntax.h"
#include "ui/sql/sqlhighlighter.h"

#include <QKeyEvent>
#include <QTextBlock>

SqlEditor::SqlEditor(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_highlighter(new SqlHighlighter(document()))
{
    setObjectName(QStringLiteral("MemoSQL"));
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(13);
    setFont(font);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab stops are kSqlTabWidth blank widths apart in this same font, so they line up with the
    // blanks that insertTab inserts.
    setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * kSqlTabWidth);
}

void SqlEditor::keyPressEvent(QKeyEvent *event)
{
    // A keypad Enter carries KeypadModifier; masking it lets that key count as an unmodified
    // Return.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Tab && mods == Qt::NoModifier && !textCursor().hasSelection()) {
        insertTab();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && mods == Qt::NoModifier) {
        breakLine();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void SqlEditor::insertTab()
{
    QTextCursor c = textCursor();
    const QTextBlock above = c.block().previous();
    const int column = c.positionInBlock();
    const int target = sqlTabTarget(above.isValid() ? above.text() : QString(), column);
    // Example: with the caret at column 3 and a target of 8, five blanks are inserted.
    c.insertText(QString(target - column, QLatin1Char(' ')));
    setTextCursor(c);
}

void SqlEditor::breakLine()
{
    QTextCursor c = textCursor();
    // One edit block makes the removed selection, the trimmed blanks and the new line a single
    // undo step.
    c.beginEditBlock();
    c.removeSelectedText();
    const QString line = c.block().text();
    const int column = c.positionInBlock();
    const QString indent = sqlAutoIndent(line, column);
    // The blanks left at the end of the broken line go.
    int keep = column;
    // Walks left from the caret past blanks and tabs; for the line "ab  " with the caret at 4,
    // keep stops at 2 and two blanks go.
    while (keep > 0 && (line[keep - 1] == QLatin1Char(' ') || line[keep - 1] == QLatin1Char('\t')))
        --keep;
    if (keep < column) {
        c.setPosition(c.block().position() + keep);
        c.setPosition(c.block().position() + column, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    c.insertBlock();
    c.insertText(indent);
    c.endEditBlock();
    setTextCursor(c);
}
