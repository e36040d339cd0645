#include "guitestsupport.h"
#include "ui/forms/tpicdialog.h"

#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

/// "Изображение": loading, saving and clearing its picture, with the buttons
/// that need a picture enabled exactly while it has one.
class TestPicDialog : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { TPicDialog::setFileChooser({}); }

    // Load a bitmap, save it in its own format, clear it; the names asked
    // for follow the filters of the picture's format.
    void loadSaveClear()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.bmp"));
        const QString out = dir.filePath(QStringLiteral("out.bmp"));
        QImage image(30, 12, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(in, "BMP"));
        QStringList asked;
        TPicDialog::setFileChooser(
            [&](QWidget *, bool save, const QString &filter, const QString &suffix) {
                asked << (save ? QStringLiteral("S|") : QStringLiteral("O|")) + filter
                             + QLatin1Char('|') + suffix;
                return save ? out : in;
            });
        MessageGuard boxes;
        TPicDialog dialog;
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral(u"Изображение"));
        QVERIFY(dialog.btnOK->isDefault());
        QVERIFY(!dialog.btnSave->isEnabled() && !dialog.btnClear->isEnabled());
        dialog.btnLoad->click();
        QCOMPARE(dialog.picture().size(), QSize(30, 12));
        QCOMPARE(dialog.pictureFormat(), QStringLiteral("bmp"));
        QVERIFY(dialog.btnSave->isEnabled() && dialog.btnClear->isEnabled());
        dialog.btnSave->click();
        QCOMPARE(QImage(out).size(), QSize(30, 12));
        QCOMPARE(asked,
                 QStringList({QStringLiteral("O|") + TPicDialog::openFilter() + QLatin1Char('|'),
                              QStringLiteral("S|Bitmaps (*.bmp)|bmp")}));
        dialog.btnClear->click();
        QVERIFY(dialog.picture().isNull());
        QVERIFY(!dialog.btnSave->isEnabled() && !dialog.btnClear->isEnabled());

        // Shown again, it starts empty.
        dialog.btnLoad->click();
        dialog.hide();
        dialog.show();
        QVERIFY(dialog.picture().isNull());
        QVERIFY(boxes.clean());
    }

    // A file that holds no readable picture is reported and changes nothing.
    void unreadableFile()
    {
        QTemporaryDir dir;
        const QString bad = dir.filePath(QStringLiteral("bad.wmf"));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
        f.close();
        TPicDialog::setFileChooser(
            [&](QWidget *, bool, const QString &, const QString &) { return bad; });
        MessageGuard boxes;
        boxes->expect(MessageKind::Error, QStringLiteral(u"Ошибка"), QStringLiteral("bad.wmf"));
        TPicDialog dialog;
        dialog.show();
        dialog.btnLoad->click();
        QVERIFY(dialog.picture().isNull());
        QVERIFY(!dialog.btnSave->isEnabled());
        QVERIFY2(boxes.clean(), qPrintable(boxes.report()));
    }
};

QTEST_MAIN(TestPicDialog)
#include "tst_tpicdialog.moc"
