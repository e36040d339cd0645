/*
 * Colours each line of the SQL editor by its tokens: sqlLineTokens splits the block's text, and
 * each token gets one of five character formats set up in the constructor. Identifiers and table
 * names share one format.
 */
#include "ui/sql/sqlhighlighter.h"

#include "core/sql/sqlsyntax.h"

namespace {
const QColor kGreen(0x00, 0x80, 0x00);
const QColor kMaroon(0x80, 0x00, 0x00);
} // namespace

SqlHighlighter::SqlHighlighter(QTextDocument *document)
    : QSyntaxHighlighter(document)
{
    setObjectName(QStringLiteral("SQL (Oracle)"));
    m_plain.setForeground(Qt::black);
    m_reserved.setForeground(Qt::black);
    m_reserved.setFontWeight(QFont::Bold);
    m_identifier.setForeground(kGreen);
    m_identifier.setFontUnderline(true);
    m_number.setForeground(kGreen);
    m_string.setForeground(kMaroon);
}

void SqlHighlighter::highlightBlock(const QString &text)
{
    // Only the line's own text is passed, and no block state is read or set, so nothing carries
    // from one line to the next.
    for (const SqlToken &t : sqlLineTokens(text)) {
        switch (t.kind) {
        case SqlTokenKind::Reserved:
            setFormat(t.start, t.length, m_reserved);
            break;
        case SqlTokenKind::Identifier:
        case SqlTokenKind::Table:
            setFormat(t.start, t.length, m_identifier);
            break;
        case SqlTokenKind::Number:
            setFormat(t.start, t.length, m_number);
            break;
        case SqlTokenKind::String:
            setFormat(t.start, t.length, m_string);
            break;
        // Blanks and delimiters get the plain format explicitly, so every token kind has a format
        // set.
        case SqlTokenKind::Space:
        case SqlTokenKind::Symbol:
            setFormat(t.start, t.length, m_plain);
            break;
        }
    }
}
