// Throughput of the codecs: SHA-1 against OpenSSL's SHA-1 in the same run, and
// LZHUF packing and unpacking of the shared vectors beside zlib. Each figure
// is given by the wall clock and by the process's CPU time (the fairer one on
// a loaded machine).
//
//     build/bench/bench_codec           everything
//     build/bench/bench_codec lzhuf     only the LZHUF part
//     build/bench/bench_codec lzhuf-pack [rounds]     only packing of the mixed vector
//     build/bench/bench_codec lzhuf-unpack [rounds]   only unpacking of it (for perf record)

#include "benchtiming.h"
#include "core/codec/lzhuf.h"
#include "core/codec/tsha.h"

#include <QByteArray>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#ifdef JADMIN_HAVE_OPENSSL
#include <openssl/evp.h>
#endif
#ifdef JADMIN_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

/// Wall-clock and CPU seconds of one piece of work.
struct Times
{
    // Seconds by steady_clock, which does not jump when the system clock is set.
    double wall = 0;
    double cpu = 0;
};

// CPU time is read before and after the wall clock, so the CPU span encloses the timed work.
Times timesOf(const std::function<void()> &work)
{
    const double c0 = processCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
            processCpuSeconds() - c0};
}

double seconds(const std::function<void()> &work)
{
    return timesOf(work).wall;
}

QByteArray sharedFile(const char *name)
{
    // JADMIN_DATA_DIR is a string literal joined at compile time; a file that cannot be opened
    // yields an empty array, which callers report as missing or skip.
    QFile f(QStringLiteral(JADMIN_DATA_DIR "/vectors/lzhuf/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each timed loop stores a byte of its digest here; a volatile store must happen, so the hashing
// cannot be dropped as unused.
volatile unsigned char g_sink;

// Megabytes per second with MB = 1e6 bytes: 16384 rounds of 16384 bytes are 268435456 bytes, about
// 268 MB, and over 0.5 s that gives about 537 MB/s.
double shaMBs(const QByteArray &block, int rounds, THashType type)
{
    const double t = seconds([&] {
        TSHA sha(type);
        for (int i = 0; i < rounds; ++i)
            sha.addBlock(block);
        g_sink = sha.finish()[0];
    });
    return double(block.size()) * rounds / t / 1e6;
}

// Whole messages per second, each hashed from scratch with the static TSHA::hash, so the setup
// cost of each message counts.
double shaShortPerSecond(const QByteArray &message, int count)
{
    const double t = seconds([&] {
        for (int i = 0; i < count; ++i)
            g_sink = TSHA::hash(message)[0];
    });
    return count / t;
}

#ifdef JADMIN_HAVE_OPENSSL
// One context fed with all blocks, as shaMBs does with TSHA, so both figures measure the same
// work.
double opensslMBs(const QByteArray &block, int rounds)
{
    const double t = seconds([&] {
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
        for (int i = 0; i < rounds; ++i)
            EVP_DigestUpdate(ctx, block.constData(), static_cast<size_t>(block.size()));
        unsigned char d[EVP_MAX_MD_SIZE];
        unsigned len = 0;
        EVP_DigestFinal_ex(ctx, d, &len);
        EVP_MD_CTX_free(ctx);
        g_sink = d[0];
    });
    return double(block.size()) * rounds / t / 1e6;
}

// EVP_Digest sets up and finishes a context on each call, the counterpart of TSHA::hash.
double opensslShortPerSecond(const QByteArray &message, int count)
{
    const double t = seconds([&] {
        unsigned char d[EVP_MAX_MD_SIZE];
        unsigned len = 0;
        for (int i = 0; i < count; ++i)
            EVP_Digest(message.constData(),
                       static_cast<size_t>(message.size()),
                       d,
                       &len,
                       EVP_sha1(),
                       nullptr);
        g_sink = d[0];
    });
    return count / t;
}
#endif

#ifdef JADMIN_HAVE_ZLIB
/// zlib at `level` on the same data: the reference beside LZHUF.
void zlibFigures(const QByteArray &data, int level, int rounds)
{
    if (data.isEmpty())
        return;
    // compressBound gives the largest size compress2 can produce, so the buffer cannot run short.
    QByteArray packed(static_cast<qsizetype>(compressBound(static_cast<uLong>(data.size()))), '\0');
    uLongf packedSize = 0;
    const Times tPack = timesOf([&] {
        for (int i = 0; i < rounds; ++i) {
            // compress2 takes the buffer capacity in packedSize and leaves the packed length
            // there, so it is reset each round; the last value becomes the input length for
            // uncompress.
            packedSize = static_cast<uLongf>(packed.size());
            compress2(reinterpret_cast<Bytef *>(packed.data()),
                      &packedSize,
                      reinterpret_cast<const Bytef *>(data.constData()),
                      static_cast<uLong>(data.size()),
                      level);
        }
    });
    QByteArray out(data.size(), '\0');
    bool ok = true;
    const Times tUnpack = timesOf([&] {
        for (int i = 0; i < rounds; ++i) {
            uLongf outSize = static_cast<uLongf>(out.size());
            // A zlib error or a wrong length makes ok false; out is compared with data once more
            // after the timing.
            ok = ok
                 && uncompress(reinterpret_cast<Bytef *>(out.data()),
                               &outSize,
                               reinterpret_cast<const Bytef *>(packed.constData()),
                               packedSize)
                        == Z_OK
                 && outSize == static_cast<uLongf>(data.size());
        }
    });
    // MB is counted from the unpacked size in both directions, so pack and unpack figures are
    // comparable.
    const double mb = double(data.size()) * rounds / 1e6;
    std::printf("  %-18s %8lld bytes -> %8lld   pack %7.1f MB/s (CPU %7.1f)   unpack %7.1f MB/s "
                "(CPU %7.1f)%s\n",
                level == 1 ? "  zlib level 1" : "  zlib level 6",
                static_cast<long long>(data.size()),
                static_cast<long long>(packedSize),
                mb / tPack.wall,
                mb / tPack.cpu,
                mb / tUnpack.wall,
                mb / tUnpack.cpu,
                ok && out == data ? "" : "   (ROUND TRIP FAILED)");
}
#endif

/// LZHUF on `data`; with `expected` (the shared packed vector) the output is
/// also compared byte for byte.
void lzhufFigures(const char *name,
                  const QByteArray &data,
                  int rounds,
                  const QByteArray &expected = {})
{
    // A vector that could not be read is reported and not timed.
    if (data.isEmpty()) {
        std::printf("  %-18s (missing)\n", name);
        return;
    }
    QByteArray packed;
    const Times tPack = timesOf([&] {
        // packed keeps the last round's output, which the unpacking rounds then use.
        for (int i = 0; i < rounds; ++i)
            packed = lzhuf::pack(data).value();
    });
    bool ok = true;
    const Times tUnpack = timesOf([&] {
        for (int i = 0; i < rounds; ++i) {
            const auto r = lzhuf::unpack(packed);
            // Only the length of the unpacked data is checked inside the timed loop.
            ok = ok && r.ok() && r->size() == data.size();
        }
    });
    const double mb = double(data.size()) * rounds / 1e6;
    // The first kHeaderSize bytes of the output are left out before comparing with the shared
    // vector.
    std::printf("  %-18s %8lld bytes -> %8lld   pack %7.1f MB/s (CPU %7.1f)   unpack %7.1f MB/s "
                "(CPU %7.1f)%s%s\n",
                name,
                static_cast<long long>(data.size()),
                static_cast<long long>(packed.size()),
                mb / tPack.wall,
                mb / tPack.cpu,
                mb / tUnpack.wall,
                mb / tUnpack.cpu,
                ok ? "" : "   (ROUND TRIP FAILED)",
                expected.isEmpty() ? ""
                                   : (packed.mid(lzhuf::kHeaderSize) == expected
                                          ? "   (vector byte-exact)"
                                          : "   (DIFFERS FROM THE VECTOR)"));
}

void shaFigures()
{
    const QByteArray block(16384, 'x');
    const int rounds = 16384; // 256 MiB
    std::printf("SHA-1, 16 KiB blocks, 256 MiB\n");
    const double ours = shaMBs(block, rounds, THashType::htSHA1);
    std::printf("  TSHA (%s)      %8.0f MB/s\n",
                TSHA::hardwareActive() ? "SHA extensions" : "portable",
                ours);
    // Disallowing hardware forces the portable path; it is allowed again before the SHA-0 run.
    // Both of these runs use a quarter of the rounds, 64 MiB.
    TSHA::setHardwareAllowed(false);
    const double portable = shaMBs(block, rounds / 4, THashType::htSHA1);
    std::printf("  TSHA (portable)            %8.0f MB/s\n", portable);
    TSHA::setHardwareAllowed(true);
    std::printf("  TSHA original SHA (SHA-0)  %8.0f MB/s\n",
                shaMBs(block, rounds / 4, THashType::htSHA));
    // A short non-ASCII message; the figure line prints its size in bytes.
    const QByteArray password("Пароль оператора смены");
    const double shortOurs = shaShortPerSecond(password, 2000000);
    std::printf("  TSHA, %lld-byte messages   %8.2f M/s\n",
                static_cast<long long>(password.size()),
                shortOurs / 1e6);
#ifdef JADMIN_HAVE_OPENSSL
    const double ossl = opensslMBs(block, rounds);
    std::printf("  OpenSSL EVP SHA-1          %8.0f MB/s\n", ossl);
    const double shortOssl = opensslShortPerSecond(password, 2000000);
    std::printf("  OpenSSL, short messages    %8.2f M/s\n", shortOssl / 1e6);
    // Each ratio divides two throughputs, so above 1 means TSHA is faster.
    std::printf("  ratio TSHA / OpenSSL: %.2f (blocks, best path), %.2f (portable), %.2f (short)\n",
                ours / ossl,
                portable / ossl,
                shortOurs / shortOssl);
#else
    std::printf("  (built without OpenSSL: no reference)\n");
#endif
}

void lzhufSection()
{
    std::printf("\nLZHUF container, shared vectors\n");
    // The mixed vector is the only one compared with a packed reference and the only one with zlib
    // figures beside it.
    const QByteArray mixed = sharedFile("mixed_300k.in");
    lzhufFigures("mixed_300k", mixed, 20, sharedFile("mixed_300k.lzh"));
#ifdef JADMIN_HAVE_ZLIB
    // The same data through zlib, measured in this run.
    zlibFigures(mixed, 1, 20);
    zlibFigures(mixed, 6, 20);
#else
    std::printf("  (built without zlib: no reference)\n");
#endif
    // Each figure divides by its own round count, so vectors timed with different rounds stay
    // comparable.
    lzhufFigures("russian_cp1251", sharedFile("russian_cp1251.in"), 200);
    lzhufFigures("record_snapshot", sharedFile("record_snapshot.in"), 400);
    lzhufFigures("random_100k", sharedFile("random_100k.in"), 20);
    lzhufFigures("zeros_100k", sharedFile("zeros_100k.in"), 20);
}

/// One direction only, on the mixed vector, for a profiler: the other
/// direction's work stays out of the samples.
int lzhufOneWay(bool packing, int rounds)
{
    const QByteArray mixed = sharedFile("mixed_300k.in");
    const QByteArray expected = sharedFile("mixed_300k.lzh");
    // A missing vector or rounds of 0 or less, as atoi gives for a non-number, fail with exit code
    // 1.
    if (mixed.isEmpty() || rounds <= 0)
        return 1;
    // One pack outside the timing gives the input for unpacking and the length each timed pack
    // must match; it is also checked against the shared vector.
    const QByteArray packed = lzhuf::pack(mixed).value();
    bool ok = packed.mid(lzhuf::kHeaderSize) == expected;
    const Times t = timesOf([&] {
        for (int i = 0; i < rounds; ++i) {
            if (packing) {
                ok = ok && lzhuf::pack(mixed).value().size() == packed.size();
            } else {
                const auto r = lzhuf::unpack(packed);
                ok = ok && r.ok() && r->size() == mixed.size();
            }
        }
    });
    std::printf("mixed_300k %s x%d: %.1f MB/s (CPU %.1f)%s\n",
                packing ? "pack" : "unpack",
                rounds,
                double(mixed.size()) * rounds / 1e6 / t.wall,
                double(mixed.size()) * rounds / 1e6 / t.cpu,
                ok ? "" : "   (FAILED)");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Index 6 is the first letter after "lzhuf-": 'p' in "lzhuf-pack", 'u' in "lzhuf-unpack".
    // Without a round count, 50 rounds are run.
    if (argc > 1
        && (std::strcmp(argv[1], "lzhuf-pack") == 0 || std::strcmp(argv[1], "lzhuf-unpack") == 0))
        return lzhufOneWay(argv[1][6] == 'p', argc > 2 ? std::atoi(argv[2]) : 50);
    // Any other argument, or none, runs both the SHA and the LZHUF sections.
    const bool onlyLzhuf = argc > 1 && std::strcmp(argv[1], "lzhuf") == 0;
    if (!onlyLzhuf)
        shaFigures();
    lzhufSection();
    return 0;
}
