#pragma once

#include <QByteArray>
#include <QDialog>
#include <QImage>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;

/// The 40 x 40 picture box of a top-level journal; a double click asks for a file.
class SignBox : public QWidget
{
    Q_OBJECT
public:
    explicit SignBox(QWidget *parent = nullptr);
    void setImage(const QImage &image);
    QImage image() const { return m_image; }

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QImage m_image;
};

/// "Добавить/изменить журнал": the name, the identifier (typed, or made from
/// the name while "Автоподстановка идентификатора" is on; read-only when
/// renaming) and, for a top-level journal being renamed, its picture. One
/// instance lives for the run, so the fields keep their text between uses.
/// It runs no SQL: the caller reads values() after OK.
class TNodeForm : public QDialog
{
    Q_OBJECT
public:
    enum class Mode { Append, Rename };
    struct Values
    {
        QString name;
        QString identifier;
        bool nameModified = false; ///< the name was edited since prepare*()
        QByteArray picture; ///< standard BMP bytes (Rename with picture)
        bool pictureChanged = false; ///< a new picture was loaded
    };
    /// Chooses the picture file; returns its path or empty. Replaceable so
    /// that tests never block on a file dialog.
    using FileChooser = std::function<QString(QWidget *parent)>;

    explicit TNodeForm(QWidget *parent = nullptr);

    /// Add mode: identifier editable, picture hidden; texts kept.
    void prepareAppend();
    /// Rename mode: the node's name and identifier (read-only, shaded); the
    /// picture box only when `showPicture`.
    void prepareRename(const QString &name,
                       const QString &identifier,
                       bool showPicture,
                       const QByteArray &picture);
    Mode mode() const { return m_mode; }
    Values values() const;

    static void setFileChooser(FileChooser chooser);
    /// The settings key of "Автоподстановка идентификатора".

public slots:
    /// Asks for a ".bmp" file and shows its picture.
    void loadPicture();

private:
    void nameEdited(const QString &text);
    void setIdentifierReadOnly(bool readOnly);

    QLineEdit *m_name;
    QLineEdit *m_identifier;
    QCheckBox *m_auto;
    QLabel *m_signLabel;
    SignBox *m_sign;
    Mode m_mode = Mode::Append;
    QByteArray m_picture;
    bool m_pictureChanged = false;
};
