// jadmin-cli ec: the signature curve's parameters, keys from a pass phrase,
// signatures of digests and their check.

#include "cli/cli.h"
#include "core/codec/cp1251.h"
#include "core/sign/ecparams.h"
#include "core/sign/tecpoint.h"
#include "core/sign/tellipticcurve.h"

#include <QHash>

namespace {

using TMode = TEllipticCurve::TMode;

// 0x and the hexadecimal digits without leading zeros.
QString hexNumber(const TvlPoint &v)
{
    // Strips leading zeros but keeps the last digit: "000a1f" gives "0xa1f", "0000" gives "0x0",
    // and an empty text also gives "0x0".
    QString digits = v.toHex();
    qsizetype lead = 0;
    while (lead + 1 < digits.size() && digits[lead] == QLatin1Char('0'))
        ++lead;
    return QStringLiteral("0x") + (digits.isEmpty() ? QStringLiteral("0") : digits.mid(lead));
}

// Options "--name VALUE" and the flag "--hex"; the remaining words in order
// ("--" ends the options, for a pass phrase that starts with "--").
struct Options
{
    // Keyed by the option as typed, dashes included; a repeated option overwrites, so the last
    // value wins.
    QHash<QString, QString> values;
    bool hex = false;
    QStringList words;
};

// Every subcommand accepts --hex; a value option at the end with nothing after it, or any other
// word starting with "--", is an error.
bool parse(const QStringList &args, const QStringList &valueOptions, Options *o, QTextStream &err)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--")) {
            o->words << args.mid(i + 1);
            break;
        }
        if (a == QLatin1String("--hex")) {
            o->hex = true;
        } else if (valueOptions.contains(a)) {
            if (i + 1 >= args.size()) {
                err << "ec: " << a << " needs a value\n";
                return false;
            }
            o->values.insert(a, args[++i]);
        } else if (a.startsWith(QLatin1String("--"))) {
            err << "ec: unknown option '" << a << "'\n";
            return false;
        } else {
            o->words << a;
        }
    }
    return true;
}

// Stops at the first missing option and names only that one.
bool require(const Options &o, const QStringList &names, QTextStream &err)
{
    for (const QString &n : names) {
        if (!o.values.contains(n)) {
            err << "ec: " << n << " is required\n";
            return false;
        }
    }
    return true;
}

// 40 hexadecimal digits (either case) into the 20 digest bytes.
bool readDigest(const QString &text, QByteArray *digest, QTextStream &err)
{
    static const QString kDigits = QStringLiteral("0123456789abcdefABCDEF");
    // Checked here because QByteArray::fromHex skips characters that are not hex digits rather
    // than failing; 40 digits give exactly 20 bytes.
    bool ok = text.size() == 40;
    for (QChar ch : text)
        ok = ok && kDigits.contains(ch);
    if (!ok) {
        err << "ec: the digest must be 40 hexadecimal digits\n";
        return false;
    }
    *digest = QByteArray::fromHex(text.toLatin1());
    return true;
}

int params(QTextStream &out)
{
    // The constants are printed as upper-case hex through QString::number; the base point and the
    // order go through hexNumber.
    const TecPoint &g = ec::basePoint();
    out << "poly=0x" << QString::number(ecparams::kPrimitivePolynomial, 16).toUpper() << '\n'
        << "c=" << ecparams::kTrinomialC << '\n'
        << "b=0x" << QString::number(ecparams::kB, 16).toUpper() << '\n'
        << "gx=" << hexNumber(g.x.pack()) << '\n'
        << "gy=" << hexNumber(g.y.pack()) << '\n'
        << "n=" << hexNumber(ec::order()) << '\n';
    return 0;
}

int keys(const Options &o, QTextStream &out, QTextStream &err)
{
    if (o.words.size() != 1) {
        err << "ec keys: give one PASSPHRASE (quote it when it has blanks)\n";
        return 2;
    }
    if (!cp1251::canEncode(o.words.first())) {
        err << "ec keys: the pass phrase has characters outside Windows-1251\n";
        return 2;
    }
    TEllipticCurve e;
    // The mode is set before the keys are made, so both key texts come out in the chosen form.
    e.setIOMode(o.hex ? TMode::Hex : TMode::Base64);
    e.setPassPhrase(o.words.first());
    e.MakeKeys();
    if (!e.valid()) {
        err << "ec keys: the keys could not be made\n";
        return 1;
    }
    out << "secret=" << e.keySecret() << '\n' << "public=" << e.keyPublic() << '\n';
    return 0;
}

// The engine in the chosen text mode and the digest of --digest, after
// checking that the required options are there.
bool prepare(const Options &o,
             const QStringList &required,
             TEllipticCurve *e,
             QByteArray *digest,
             QTextStream &err)
{
    // sign and verify take only options; the first stray word is named in the error.
    if (!o.words.isEmpty()) {
        err << "ec: unexpected argument '" << o.words.first() << "'\n";
        return false;
    }
    // --digest is required by both callers, so it is added here; the digest is only read once
    // every required option is present.
    if (!require(o, required + QStringList {QStringLiteral("--digest")}, err)
        || !readDigest(o.values.value(QStringLiteral("--digest")), digest, err))
        return false;
    // Set before the caller passes in the key and signature texts, which are read in this form.
    e->setIOMode(o.hex ? TMode::Hex : TMode::Base64);
    return true;
}

const char *modeName(const Options &o)
{
    return o.hex ? "Hex" : "Base64";
}

int sign(const Options &o, QTextStream &out, QTextStream &err)
{
    TEllipticCurve e;
    QByteArray digest;
    if (!prepare(o, {QStringLiteral("--secret")}, &e, &digest, err))
        return 2;
    e.setKeySecret(o.values.value(QStringLiteral("--secret")));
    e.SignDigest(digest);
    // An empty signature is taken to mean the secret text could not be read in the chosen form.
    if (e.signature().isEmpty()) {
        err << "ec sign: the private key cannot be read in the " << modeName(o) << " form\n";
        return 2;
    }
    out << "signature=" << e.signature() << '\n';
    return 0;
}

int verify(const Options &o, QTextStream &out, QTextStream &err)
{
    TEllipticCurve e;
    QByteArray digest;
    if (!prepare(o, {QStringLiteral("--public"), QStringLiteral("--signature")}, &e, &digest, err))
        return 2;
    e.setKeyPublic(o.values.value(QStringLiteral("--public")));
    e.setSignature(o.values.value(QStringLiteral("--signature")));
    e.VerifyDigest(digest);
    // A refused text empties the keys; a signature that does not fit keeps them.
    if (e.keyPublic().isEmpty()) {
        err << "ec verify: the public key or the signature cannot be read in the " << modeName(o)
            << " form\n";
        return 2;
    }
    out << "valid=" << (e.valid() ? "true" : "false") << '\n';
    // Exit 0 for a valid signature and 1 for one that does not fit, keeping 2 for bad input.
    return e.valid() ? 0 : 1;
}

int runEc(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // With no arguments sub is empty and falls through to the unknown-subcommand message.
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);
    Options o;
    if (sub == QLatin1String("params")) {
        if (!rest.isEmpty()) {
            err << "ec params takes no arguments\n";
            return 2;
        }
        return params(out);
    }
    if (sub == QLatin1String("keys"))
        return parse(rest, {}, &o, err) ? keys(o, out, err) : 2;
    if (sub == QLatin1String("sign"))
        return parse(rest, {QStringLiteral("--secret"), QStringLiteral("--digest")}, &o, err)
                   ? sign(o, out, err)
                   : 2;
    if (sub == QLatin1String("verify"))
        return parse(rest,
                     {QStringLiteral("--public"),
                      QStringLiteral("--signature"),
                      QStringLiteral("--digest")},
                     &o,
                     err)
                   ? verify(o, out, err)
                   : 2;
    err << "ec: unknown subcommand '" << sub << "' (params, keys, sign, verify)\n";
    return 2;
}

// The usage text spans several lines, one per subcommand, each shown by help.
const CliRegistration ecCommand(
    {QStringLiteral("ec"),
     QStringLiteral(
         "ec params   domain parameters of the signature curve\n"
         "ec keys PASSPHRASE [--hex]   key pair of a pass phrase (Base64 texts unless --hex)\n"
         "ec sign --secret TEXT --digest HEX [--hex]   signature of a 20-byte digest\n"
         "ec verify --public TEXT --signature TEXT --digest HEX [--hex]   check; exit 0 "
         "when valid, 1 when not, 2 on bad input"),
     runEc});

} // namespace
