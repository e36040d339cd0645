/*
 * Holds the add/rename dialog of a journal node and the small picture box it uses. The constructor
 * leaves the form in Append mode; before each use the caller calls prepareAppend or prepareRename,
 * then reads values() after OK. While the auto checkbox is on and the identifier is editable, each
 * name edit writes a transliteration into the identifier; the checkbox state goes to settings on
 * every toggle. A double click on the box asks the shared file chooser for a path, converts the
 * file with journalSignFromFile and keeps the resulting bytes with a changed flag.
 */
#include "ui/structure/tnodeform.h"

#include "core/common/settings.h"
#include "core/journal/journalpath.h"
#include "core/journal/journaltree.h"
#include "ui/widgets/messages.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A function-local static, so one chooser serves every TNodeForm and setFileChooser replaces it
// for all of them; the default opens a file dialog filtered to .bmp.
TNodeForm::FileChooser &fileChooser()
{
    static TNodeForm::FileChooser chooser = [](QWidget *parent) {
        return QFileDialog::getOpenFileName(
            parent, QString(), QString(), QStringLiteral(u"Картинки (*.bmp)"));
    };
    return chooser;
}

} // namespace

SignBox::SignBox(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(40, 40);
    setToolTip(QStringLiteral(u"Двойной щелчок — загрузить картинку из файла"));
}

void SignBox::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void SignBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    if (!m_image.isNull()) {
        // An image that fits is drawn at its own size from the top-left corner; a bigger one is
        // scaled down keeping its aspect, e.g. 80 x 40 becomes 40 x 20, while 32 x 32 is drawn as
        // is.
        const QImage shown
            = m_image.size().boundedTo(size()) == m_image.size()
                  ? m_image
                  : m_image.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.drawImage(QPoint(0, 0), shown);
    }
    // The frame is drawn after the image so it stays on top; shrinking the rect by one keeps the
    // right and bottom edges inside the widget.
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void SignBox::mouseDoubleClickEvent(QMouseEvent *)
{
    emit doubleClicked();
}

TNodeForm::TNodeForm(QWidget *parent)
    : QDialog(parent)
    , m_name(new QLineEdit(this))
    , m_identifier(new QLineEdit(this))
    , m_auto(new QCheckBox(QStringLiteral(u"Автоподстановка идентификатора"), this))
    , m_signLabel(new QLabel(QStringLiteral(u"Картинка для\nпереносного\nзначка"), this))
    , m_sign(new SignBox(this))
{
    setObjectName(QStringLiteral("TNodeForm"));
    setWindowTitle(QStringLiteral(u"Добавить/изменить журнал"));
    m_name->setObjectName(QStringLiteral("Edit1"));
    m_identifier->setObjectName(QStringLiteral("Edit2"));
    m_auto->setObjectName(QStringLiteral("CheckBox1"));
    m_signLabel->setObjectName(QStringLiteral("Label4"));
    m_sign->setObjectName(QStringLiteral("edtSign"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral(u"Название журнала"), m_name);
    form->addRow(QStringLiteral(u"Идентификатор"), m_identifier);
    form->addRow(QString(), m_auto);
    auto *signRow = new QHBoxLayout;
    signRow->addWidget(m_sign);
    signRow->addStretch();
    form->addRow(m_signLabel, signRow);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel
        = buttons->addButton(QStringLiteral(u"Отмена"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    cancel->setObjectName(QStringLiteral("btnCancel"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(360);

    // The checkbox starts from the saved setting and writes it back on each toggle, not only on
    // OK.
    m_auto->setChecked(settings::autoIdentifier());
    connect(m_auto, &QCheckBox::toggled, this, [](bool on) { settings::setAutoIdentifier(on); });
    connect(m_name, &QLineEdit::textChanged, this, &TNodeForm::nameEdited);
    connect(m_sign, &SignBox::doubleClicked, this, &TNodeForm::loadPicture);
    // Brings a fresh form into the same state prepareAppend gives before every add.
    prepareAppend();
}

void TNodeForm::setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

void TNodeForm::setIdentifierReadOnly(bool readOnly)
{
    m_identifier->setReadOnly(readOnly);
    // The palette is copied from the name field, so turning read-only off restores the normal base
    // colour; read-only shades the field with the window colour.
    QPalette pal = m_name->palette();
    if (readOnly)
        pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    m_identifier->setPalette(pal);
}

void TNodeForm::prepareAppend()
{
    m_mode = Mode::Append;
    setIdentifierReadOnly(false);
    m_sign->hide();
    m_signLabel->hide();
    // Drops the picture and its flag but keeps the name and identifier texts.
    m_picture.clear();
    m_pictureChanged = false;
    // From here nameModified reports only edits made after this call.
    m_name->setModified(false);
}

void TNodeForm::prepareRename(const QString &name,
                              const QString &identifier,
                              bool showPicture,
                              const QByteArray &picture)
{
    m_mode = Mode::Rename;
    m_identifier->setText(identifier);
    // Made read-only before the name is set: setText fires nameEdited, which then leaves the given
    // identifier untouched.
    setIdentifierReadOnly(true);
    m_name->setText(name);
    m_name->setModified(false);
    m_picture = picture;
    m_pictureChanged = false;
    // Empty or unreadable bytes give a null image, and the box then shows only its background and
    // frame.
    m_sign->setImage(QImage::fromData(picture));
    m_sign->setVisible(showPicture);
    m_signLabel->setVisible(showPicture);
}

TNodeForm::Values TNodeForm::values() const
{
    return Values {
        m_name->text(), m_identifier->text(), m_name->isModified(), m_picture, m_pictureChanged};
}

void TNodeForm::nameEdited(const QString &text)
{
    // Only while auto is on and the identifier is editable, so in Rename mode the identifier never
    // follows the name.
    if (m_auto->isChecked() && !m_identifier->isReadOnly())
        m_identifier->setText(Transliterate(text));
}

void TNodeForm::loadPicture()
{
    const QString path = fileChooser()(this);
    // An empty path means the choice was cancelled; the current picture stays.
    if (path.isEmpty())
        return;
    QFile file(path);
    QByteArray bytes;
    // A file that cannot be opened leaves the bytes empty and gets the same error as a file the
    // conversion rejects.
    if (file.open(QIODevice::ReadOnly))
        bytes = journalSignFromFile(file.readAll());
    if (bytes.isEmpty()) {
        msg::error(QStringLiteral(u"Не удалось загрузить картинку из файла ") + path);
        return;
    }
    // Keeps the converted bytes rather than the file's raw bytes and marks them as changed for
    // values().
    m_picture = bytes;
    m_pictureChanged = true;
    m_sign->setImage(QImage::fromData(bytes));
}
