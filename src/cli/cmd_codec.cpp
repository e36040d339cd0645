// jadmin-cli sha1 and lzhuf: digests of files and texts, and the compressed
// container of record contexts.

#include "cli/cli.h"
#include "core/codec/cp1251.h"
#include "core/codec/lzhuf.h"
#include "core/codec/tsha.h"

#include <QFile>
#include <QSaveFile>

namespace {

// data is set only when the file opens; a failed open or a read error prints the command, the path
// and Qt's error text.
bool readAll(const char *command, const QString &path, QByteArray *data, QTextStream &err)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        *data = f.readAll();
    if (!f.isOpen() || f.error() != QFileDevice::NoError) {
        err << command << ": cannot read '" << path << "': " << f.errorString() << '\n';
        return false;
    }
    return true;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
// short write leaves any existing OUT as it was.
bool writeAll(const char *command, const QString &path, const QByteArray &data, QTextStream &err)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        err << command << ": cannot write '" << path << "': " << f.errorString() << '\n';
        return false;
    }
    return true;
}

int runSha1(const QStringList &args, QTextStream &out, QTextStream &err)
{
    THashType type = THashType::htSHA1;
    QString file;
    bool haveFile = false;
    QStringList texts;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--sha0")) {
            type = THashType::htSHA;
        } else if (a == QLatin1String("--file")) {
            if (i + 1 >= args.size()) {
                err << "sha1: --file needs a path\n";
                return 2;
            }
            file = args[++i];
            haveFile = true;
        } else if (a == QLatin1String("--")) {
            texts << args.mid(i + 1);
            break;
        } else if (a.startsWith(QLatin1String("--"))) {
            err << "sha1: unknown option '" << a << "'\n";
            return 2;
        } else {
            texts << a;
        }
    }
    // Rejects both sources and neither: "sha1 abc" gives false == true, accepted; plain "sha1"
    // gives false == false, refused; two texts are refused by the size check.
    if (haveFile == !texts.isEmpty() || texts.size() > 1) {
        err << "sha1: give either --file PATH or one TEXT\n";
        return 2;
    }
    QByteArray bytes;
    if (haveFile) {
        if (!readAll("sha1", file, &bytes, err))
            return 1;
    } else {
        // The text is hashed as its Windows-1251 bytes, so a character with no such byte is
        // refused rather than changed.
        if (!cp1251::canEncode(texts.first())) {
            err << "sha1: the text has characters outside Windows-1251\n";
            return 2;
        }
        bytes = cp1251::encode(texts.first());
    }
    out << TSHA::hashText(bytes, type) << '\n';
    // Exit codes: 0 on success, 2 for bad arguments, 1 when a file cannot be read.
    return 0;
}

int runLzhuf(const QStringList &args, QTextStream &out, QTextStream &err)
{
    Q_UNUSED(out);
    if (args.size() != 3
        || (args[0] != QLatin1String("pack") && args[0] != QLatin1String("unpack"))) {
        err << "lzhuf: usage: lzhuf pack|unpack IN OUT\n";
        return 2;
    }
    QByteArray in;
    if (!readAll("lzhuf", args[1], &in, err))
        return 1;
    // The first word picks the direction; a failure prints the error's message and, when present,
    // its detail in parentheses.
    const Result<QByteArray> result
        = args[0] == QLatin1String("pack") ? lzhuf::pack(in) : lzhuf::unpack(in);
    if (!result) {
        err << "lzhuf: " << args[1] << ": " << result.error().message;
        if (!result.error().detail.isEmpty())
            err << " (" << result.error().detail << ')';
        err << '\n';
        return 1;
    }
    // OUT is written only when pack or unpack succeeded.
    return writeAll("lzhuf", args[2], *result, err) ? 0 : 1;
}

// Both registrations run during static initialisation, before main looks the commands up.
const CliRegistration sha1Command(
    {QStringLiteral("sha1"),
     QStringLiteral("sha1 [--sha0] (--file PATH | TEXT)   SHA-1 (or the original SHA) of a "
                    "file's bytes or a text's Windows-1251 bytes, as 40 hex digits"),
     runSha1});

const CliRegistration lzhufCommand(
    {QStringLiteral("lzhuf"),
     QStringLiteral("lzhuf pack|unpack IN OUT   LZHUF container (\"!HZL\", 32-bit length, "
                    "stream) of a file, or the file back from it"),
     runLzhuf});

} // namespace
