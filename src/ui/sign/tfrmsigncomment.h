#pragma once

#include <QDialog>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

/// "Резолюция": the signer's resolution, a template chosen in `cbTemplate`
/// and a free text. The template list is restored from the journal client's
/// settings when the dialog is created and stored there when it goes.
class TfrmSignComment : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSignComment(QWidget *parent = nullptr);
    ~TfrmSignComment() override;

    /// The text to store as COMMENT: the resolution text (lines ending in
    /// CR LF), preceded by the chosen template and CR LF unless it is "-".
    QString comment() const;

    QComboBox *cbTemplate;
    QPlainTextEdit *edtComment;
    QPushButton *btnOK; ///< "OK"
    QPushButton *btnCancel; ///< "Отмена"
};
