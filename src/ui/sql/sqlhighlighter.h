#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

/// The highlighting scheme "SQL (Oracle)" of the SQL editor: reserved words
/// black and bold, table names and identifiers green and underlined, numbers
/// green, strings maroon, blanks and delimiters black.
class SqlHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    explicit SqlHighlighter(QTextDocument *document);

protected:
    void highlightBlock(const QString &text) override;

private:
    QTextCharFormat m_reserved;
    QTextCharFormat m_identifier;
    QTextCharFormat m_number;
    QTextCharFormat m_string;
    QTextCharFormat m_plain;
};
