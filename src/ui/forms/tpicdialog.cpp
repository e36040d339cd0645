/*
 * Implements the picture dialog and its fixed-size preview box. The dialog keeps the current image
 * and its lower-case format name, and every change goes through setPicture, which updates the
 * preview and enables Save and Clear only while an image is present. Load and Save get a file name
 * from a replaceable static chooser, which falls back to the standard file dialogs when none is
 * installed, and then call loadFile or saveFile. choosePicture runs the dialog modally and returns
 * its picture only on OK; because showEvent empties the picture, each showing starts blank.
 */
#include "ui/forms/tpicdialog.h"

#include "core/forms/formvalues.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/widgetmessages.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace forms {

namespace {

constexpr int kPreviewSide = 221;

} // namespace

PicturePreview::PicturePreview(QWidget *parent)
    : QWidget(parent)
{
    // The preview is a fixed square, kPreviewSide on each side, so the layout cannot stretch it.
    setFixedSize(kPreviewSide, kPreviewSide);
}

void PicturePreview::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void PicturePreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The window colour is filled first, so a null picture still shows as a filled box.
    p.fillRect(rect(), palette().color(QPalette::Window));
    if (m_picture.isNull())
        return;
    // picturePreviewRect chooses where in the box the image goes, and drawImage scales the image
    // into that rectangle.
    const QRect target = picturePreviewRect(m_picture.size(), size());
    p.drawImage(target, m_picture);
}

std::optional<QImage> choosePicture(QWidget *parent)
{
    TPicDialog dialog(parent);
    // Any result other than Accepted counts as cancelled.
    if (runDialog(&dialog) != QDialog::Accepted)
        return std::nullopt;
    // On OK a cleared dialog still returns a value, a null QImage, which callers can tell apart
    // from nullopt.
    return dialog.picture();
}

} // namespace forms

namespace {

/// The chooser installed by setFileChooser (empty: the file dialogs).
TPicDialog::FileChooser &installedChooser()
{
    // A function-local static, so there is one chooser for every dialog in the process; it is
    // empty until setFileChooser installs one.
    static TPicDialog::FileChooser chooser;
    return chooser;
}

const TPicDialog::FileChooser &fileChooser()
{
    // A std::function is true only while it holds a callable, so installing an empty chooser falls
    // through to the dialogs.
    if (installedChooser())
        return installedChooser();
    static const TPicDialog::FileChooser kDialogs
        = [](QWidget *parent, bool save, const QString &filter, const QString &suffix) {
              if (!save)
                  return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
              // Saving uses a dialog object instead of the static helper so that the default
              // suffix can be set; a name typed without an extension gets the suffix appended.
              QFileDialog dialog(parent);
              dialog.setAcceptMode(QFileDialog::AcceptSave);
              dialog.setNameFilter(filter);
              dialog.setDefaultSuffix(suffix);
              // An empty string means cancelled, which matches the FileChooser contract.
              return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                         ? dialog.selectedFiles().constFirst()
                         : QString();
          };
    return kDialogs;
}

/// The save filter of a graphic format.
QString saveFilter(const QString &format)
{
    if (format == QLatin1String("ico"))
        return QStringLiteral("Icons (*.ico)");
    if (format == QLatin1String("bmp"))
        return QStringLiteral("Bitmaps (*.bmp)");
    // Any other format gets a filter built from its name: for example "png" gives "PNG (*.png)".
    return QStringLiteral("%1 (*.%2)").arg(format.toUpper(), format);
}

} // namespace

TPicDialog::TPicDialog(QWidget *parent)
    : QDialog(parent)
    , Image1(new forms::PicturePreview(this))
    , btnLoad(new QPushButton(QStringLiteral(u"Загрузить"), this))
    , btnSave(new QPushButton(QStringLiteral(u"Сохранить"), this))
    , btnClear(new QPushButton(QStringLiteral(u"Очистить"), this))
    , btnOK(new QPushButton(QStringLiteral("OK"), this))
    , btnCancel(new QPushButton(QStringLiteral(u"Отмена"), this))
{
    setObjectName(QStringLiteral("PicDialog"));
    setWindowTitle(QStringLiteral(u"Изображение"));
    Image1->setObjectName(QStringLiteral("Image1"));
    btnLoad->setObjectName(QStringLiteral("btnLoad"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Only OK is the default button; the others have autoDefault off, so Enter closes with OK
    // instead of pressing whichever button has focus.
    btnOK->setDefault(true);
    for (QPushButton *b : {btnLoad, btnSave, btnClear, btnCancel})
        b->setAutoDefault(false);

    connect(btnLoad, &QPushButton::clicked, this, &TPicDialog::btnLoadClick);
    connect(btnSave, &QPushButton::clicked, this, &TPicDialog::btnSaveClick);
    connect(btnClear, &QPushButton::clicked, this, &TPicDialog::btnClearClick);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *side = new QVBoxLayout;
    side->addWidget(btnLoad);
    side->addWidget(btnSave);
    side->addWidget(btnClear);
    side->addStretch(1);
    auto *top = new QHBoxLayout;
    top->addWidget(Image1);
    top->addLayout(side);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);
    // Starts with no picture, which also disables Save and Clear.
    setPicture(QImage(), QString());
}

void TPicDialog::setFileChooser(FileChooser chooser)
{
    installedChooser() = std::move(chooser);
}

QString TPicDialog::openFilter()
{
    return QStringLiteral("All (*.bmp *.ico *.emf *.wmf);;Bitmaps (*.bmp);;Icons (*.ico);;"
                          "Enhanced Metafiles (*.emf);;Metafiles (*.wmf)");
}

void TPicDialog::showEvent(QShowEvent *event)
{
    setPicture(QImage(), QString());
    QDialog::showEvent(event);
}

void TPicDialog::setPicture(const QImage &picture, const QString &format)
{
    m_picture = picture;
    // A null picture keeps no format, so saving falls back to bmp.
    m_format = picture.isNull() ? QString() : format;
    Image1->setPicture(picture);
    const bool has = !picture.isNull();
    btnSave->setEnabled(has);
    btnClear->setEnabled(has);
}

bool TPicDialog::loadFile(const QString &fileName)
{
    QImageReader reader(fileName);
    // The format is decided from the file's contents rather than its extension, so a file with the
    // wrong extension still loads.
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        msg::error(QStringLiteral(u"Файл \"%1\" не содержит изображения, которое можно "
                                  u"прочитать")
                       .arg(QFileInfo(fileName).fileName()));
        return false;
    }
    // The reader reports the format it used; the file suffix is taken only when it reports none.
    QString format = QString::fromLatin1(reader.format()).toLower();
    if (format.isEmpty())
        format = QFileInfo(fileName).suffix().toLower();
    setPicture(image, format);
    return true;
}

bool TPicDialog::saveFile(const QString &fileName)
{
    if (m_picture.isNull())
        return false;
    // A picture with no recorded format is written as BMP.
    const QByteArray format = m_format.isEmpty() ? QByteArrayLiteral("bmp") : m_format.toLatin1();
    if (!m_picture.save(fileName, format.constData())) {
        msg::error(QStringLiteral(u"Не удалось сохранить изображение в файл \"%1\"")
                       .arg(QFileInfo(fileName).fileName()));
        return false;
    }
    return true;
}

void TPicDialog::btnLoadClick()
{
    // A cancelled chooser returns an empty name and nothing is loaded; loadFile reports its own
    // errors.
    const QString name = fileChooser()(this, false, openFilter(), QString());
    if (!name.isEmpty())
        loadFile(name);
}

void TPicDialog::btnSaveClick()
{
    if (m_picture.isNull())
        return;
    // The suffix and the filter follow the picture's own format: for example an ICO picture offers
    // "Icons (*.ico)" with the suffix ico.
    const QString suffix = m_format.isEmpty() ? QStringLiteral("bmp") : m_format;
    const QString name = fileChooser()(this, true, saveFilter(suffix), suffix);
    if (!name.isEmpty())
        saveFile(name);
}

void TPicDialog::btnClearClick()
{
    setPicture(QImage(), QString());
}
