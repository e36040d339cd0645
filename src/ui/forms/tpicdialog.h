#pragma once

#include <QDialog>
#include <QImage>

#include <functional>
#include <optional>

class QPushButton;

namespace forms {

/// The preview box of the picture dialog: the box colour, and the picture
/// placed by picturePreviewRect.
class PicturePreview : public QWidget
{
    Q_OBJECT
public:
    explicit PicturePreview(QWidget *parent = nullptr);
    void setPicture(const QImage &picture);
    QImage picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
};

} // namespace forms

/// "Изображение": loads a picture from a file, saves it to one or clears it,
/// with a preview. The picture button of a form and the designer use it; it
/// starts with an empty picture each time it is shown.
class TPicDialog : public QDialog
{
    Q_OBJECT
public:
    /// Asks for a file name: to open (`save` false) or to save, with a filter
    /// ("All (*.bmp *.ico ...);;Bitmaps (*.bmp);;...") and, for saving, the
    /// default suffix; an empty name when cancelled. Saving asks before
    /// overwriting a file.
    using FileChooser = std::function<QString(
        QWidget *parent, bool save, const QString &filter, const QString &defaultSuffix)>;

    explicit TPicDialog(QWidget *parent = nullptr);

    /// The picture (null when empty) and the graphic format it came in
    /// ("bmp", "ico", ...).
    QImage picture() const { return m_picture; }
    QString pictureFormat() const { return m_format; }

    /// Loads a file into the picture; an error box when it holds no picture
    /// this program reads (the picture is then unchanged).
    bool loadFile(const QString &fileName);
    /// Saves the picture to a file in its graphic format; an error box on failure.
    bool saveFile(const QString &fileName);

    /// Button handlers.
    void btnLoadClick();
    void btnSaveClick();
    void btnClearClick();

    /// Installs the chooser of file names (tests install their own); an
    /// empty one restores the file dialogs.
    static void setFileChooser(FileChooser chooser);

    /// The filter of "Загрузить".
    static QString openFilter();

    forms::PicturePreview *Image1; ///< the preview box
    QPushButton *btnLoad; ///< "Загрузить"
    QPushButton *btnSave; ///< "Сохранить"
    QPushButton *btnClear; ///< "Очистить"
    QPushButton *btnOK; ///< "OK"
    QPushButton *btnCancel; ///< "Отмена"

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setPicture(const QImage &picture, const QString &format);

    QImage m_picture;
    QString m_format;
};

namespace forms {
/// Runs the picture dialog modally: the picture when it is closed with OK
/// (null when it was cleared), nothing when cancelled.
std::optional<QImage> choosePicture(QWidget *parent);
} // namespace forms
