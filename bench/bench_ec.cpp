// The signature engine: key pairs, signatures and checks per second against
// OpenSSL's ECDSA on sect283k1 (a binary curve of similar size) in the same run.
//
//     build/bench/bench_ec

#include "core/codec/tsha.h"
#include "core/sign/tecpoint.h"
#include "core/sign/tellipticcurve.h"

#include <chrono>
#include <cstdio>
#include <functional>

#ifdef JADMIN_HAVE_OPENSSL
// The EC_KEY interface is deprecated in OpenSSL 3 but is the shortest way to
// time one curve's raw ECDSA.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>
#endif

namespace {

// Calls work count times between two steady-clock readings and returns calls per second; for
// example, 400 calls taking 0.2 s give 2000.
double perSecond(int count, const std::function<void()> &work)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        work();
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return count / t;
}

// Every store to a volatile must happen, so the timed results written here cannot be dropped as
// unused.
volatile int g_sink;

} // namespace

int main()
{
    const int count = 400;
    const TSHA::Digest digest = TSHA::hash(QByteArrayView("journal record of the shift"));

    TEllipticCurve e;
    e.setPassPhrase(QStringLiteral(u"ключевая фраза"));
    int n = 0;
    const double keys = perSecond(count, [&] {
        e.MakeKeys();
        g_sink = e.valid();
    });
    // One signature is made before timing, so the first timed round is not the first call.
    e.SignDigest(digest);
    const double sign = perSecond(count, [&] { e.SignDigest(digest); });
    int valid = 0;
    const double verify = perSecond(count, [&] {
        e.VerifyDigest(digest);
        // Counts the checks that report a valid signature; the result is printed as "n of count".
        valid += e.valid() ? 1 : 0;
    });
    n = valid;

    std::printf("TEllipticCurve (GF(2^255) over GF(2^15) tables)\n");
    std::printf("  MakeKeys       %8.0f /s\n", keys);
    std::printf("  SignDigest     %8.0f /s\n", sign);
    std::printf("  VerifyDigest   %8.0f /s   (%d of %d valid)\n", verify, n, count);

    // The building blocks.
    const TecPoint &g = ec::basePoint();
    TgfPoint x = g.x;
    // Each product takes the previous result, so the rounds form one dependent chain; 1e9 / mul
    // turns the rate into nanoseconds, for example 2e7 per second gives 50 ns.
    const double mul = perSecond(1000000, [&] { x = gf::mul(x, g.y); });
    const double inv = perSecond(100000, [&] { x = *gf::inv(gf::add(x, TgfPoint::one())); });
    const TvlPoint k = TEllipticCurve::secretFromPassPhrase(QStringLiteral("k"));
    TecPoint p;
    const double fast = perSecond(count, [&] { p = ec::mul(k, g); });
    // The reference multiplication runs only 40 rounds, against count for ec::mul.
    const double plain = perSecond(40, [&] { p = ec::mulReference(k, g); });
    g_sink = x.c[0] + p.x.c[0];
    std::printf("  field product  %8.1f ns   inversion %8.1f ns\n", 1e9 / mul, 1e9 / inv);
    std::printf("  k*P            %8.0f /s   (plain signed binary: %.0f /s)\n", fast, plain);

#ifdef JADMIN_HAVE_OPENSSL
    EC_KEY *key = EC_KEY_new_by_curve_name(NID_sect283k1);
    // If the curve or a first key is not available, the OpenSSL comparison is skipped and the run
    // still exits with 0.
    if (!key || !EC_KEY_generate_key(key)) {
        std::printf("OpenSSL: sect283k1 not available\n");
        return 0;
    }
    const double osslKeys = perSecond(count, [&] { g_sink = EC_KEY_generate_key(key); });
    ECDSA_SIG *sig = nullptr;
    const double osslSign = perSecond(count, [&] {
        // Frees the previous round's signature (a no-op on the first round's nullptr), so only the
        // last signature is kept for the verify loop.
        ECDSA_SIG_free(sig);
        sig = ECDSA_do_sign(digest.data(), static_cast<int>(digest.size()), key);
    });
    int osslValid = 0;
    const double osslVerify = perSecond(count, [&] {
        // ECDSA_do_verify returns 1 only for a valid signature, and 0 or -1 otherwise; the key
        // that made the signature is unchanged since the sign loop.
        osslValid += ECDSA_do_verify(digest.data(), static_cast<int>(digest.size()), sig, key) == 1;
    });
    ECDSA_SIG_free(sig);
    EC_KEY_free(key);
    std::printf("OpenSSL ECDSA sect283k1\n");
    std::printf("  key generation %8.0f /s\n", osslKeys);
    std::printf("  sign           %8.0f /s\n", osslSign);
    std::printf("  verify         %8.0f /s   (%d of %d valid)\n", osslVerify, osslValid, count);
    // A ratio above 1 means this engine did more operations per second than OpenSSL.
    std::printf("ratios (ours / OpenSSL): keys %.2f, sign %.2f, verify %.2f\n",
                keys / osslKeys,
                sign / osslSign,
                verify / osslVerify);
#pragma GCC diagnostic pop
#else
    std::printf("(built without OpenSSL: no reference)\n");
#endif
    return 0;
}
