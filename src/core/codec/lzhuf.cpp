#include "core/codec/lzhuf.h"

#include <QString>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// Parameters of the reference program.
constexpr int N = 4096; // ring buffer
constexpr int F = 60; // look-ahead, longest match
constexpr int THRESHOLD = 2; // longest match still sent as a literal
constexpr int NIL = N; // "no node" in the search trees
constexpr int N_CHAR = 256 - THRESHOLD + F; // 314 literal-and-length symbols
constexpr int T = N_CHAR * 2 - 1; // 627 tree nodes
constexpr int R = T - 1; // root
constexpr unsigned MAX_FREQ = 0x8000;
// The adaptive tree keeps its nodes in order of frequency with siblings side
// by side, so it is a Huffman tree of its counts: a leaf at depth d needs a
// root count of at least Fibonacci(d + 2), and with the root below 0x8000 no
// code is longer than 21 bits. Paths are kept in arrays of this size.
constexpr int kMaxDepth = 32;

// Most output one stream byte can stand for: a match of F bytes costs at least
// 1 + 3 + 6 bits, so at most 6 bytes per bit.
constexpr qint64 kMaxBytesPerStreamByte = 48;

// The fixed prefix code of the upper 6 bits of a match position: 1 code of
// 3 bits, 3 of 4, 8 of 5, 12 of 6, 24 of 7 and 16 of 8 bits, assigned in order
// (the reference's tables p_len/p_code and d_code/d_len, derived here).
struct PositionCodes
{
    std::array<std::uint8_t, 64> len {}; // p_len
    std::array<std::uint8_t, 64> code {}; // p_code: the code left-aligned in 8 bits
    std::array<std::uint8_t, 256> dcode {}; // d_code: upper 6 bits for an 8-bit prefix
    std::array<std::uint8_t, 256> dlen {}; // d_len: code length for an 8-bit prefix
};

constexpr PositionCodes makePositionCodes()
{
    PositionCodes t;
    constexpr int counts[] = {1, 3, 8, 12, 24, 16}; // codes of 3..8 bits
    int upper = 0;
    int prefix = 0;
    for (int l = 3; l <= 8; ++l) {
        const int span = 1 << (8 - l); // 8-bit prefixes covered by one code
        for (int n = 0; n < counts[l - 3]; ++n, ++upper) {
            t.len[static_cast<std::size_t>(upper)] = static_cast<std::uint8_t>(l);
            t.code[static_cast<std::size_t>(upper)] = static_cast<std::uint8_t>(prefix);
            for (int k = 0; k < span; ++k, ++prefix) {
                t.dcode[static_cast<std::size_t>(prefix)] = static_cast<std::uint8_t>(upper);
                t.dlen[static_cast<std::size_t>(prefix)] = static_cast<std::uint8_t>(l);
            }
        }
    }
    return t;
}

constexpr PositionCodes kPos = makePositionCodes();
static_assert(kPos.code[63] == 0xFF && kPos.code[1] == 0x20 && kPos.code[24] == 0xC0);
static_assert(kPos.dcode[0xC0] == 0x18 && kPos.dcode[0xF0] == 0x30 && kPos.dlen[0x90] == 6
              && kPos.dcode[0xFF] == 0x3F);

// The adaptive Huffman tree (StartHuff, reconst, update of the reference).
struct Huffman
{
    // Frequencies stay below 0x8000 but for the sentinel 0xFFFF, and node
    // numbers below T + N_CHAR: 16 bits each keep the tables small.
    // [T..T+7] the sentinels 0xFFFF: the exchange scan reads eight counts
    // from any node on.
    std::array<std::uint16_t, T + 8> freq {};
    // Parents; [T..T+N_CHAR-1] point at the leaves; the last entry is written
    // in place of a leaf's non-existent second son.
    std::array<std::uint16_t, T + N_CHAR + 1> prnt {};
    static constexpr int kNoNode = T + N_CHAR;
    // Children son[] and son[]+1. Entries past T are never set: they are
    // read, and the value not used, in place of a leaf's sons.
    std::array<std::uint16_t, T + N_CHAR + 1> son {};
    // For a decoder, which goes down two levels at a time: for node n and bit
    // b, son[son[n] + b], or son[n] marked with kLeaf when n is a leaf.
    // Kept only when keepGrandsons is set.
    static constexpr std::uint16_t kLeaf = 0x8000;
    std::array<std::uint16_t, 2 * T> grandson {};
    bool keepGrandsons = false;

    void start()
    {
        for (int i = 0; i < N_CHAR; ++i) {
            freq[idx(i)] = 1;
            son[idx(i)] = u16(i + T);
            prnt[idx(i + T)] = u16(i);
        }
        for (int i = 0, j = N_CHAR; j <= R; i += 2, ++j) {
            freq[idx(j)] = u16(freq[idx(i)] + freq[idx(i + 1)]);
            son[idx(j)] = u16(i);
            prnt[idx(i)] = prnt[idx(i + 1)] = u16(j);
        }
        std::fill(freq.begin() + T, freq.end(), 0xFFFF); // sentinels for update()
        prnt[R] = 0;
        setAllGrandsons();
    }

    void setGrandsons(int n)
    {
        const int s = son[idx(n)];
        const bool leaf = s >= T;
        const std::uint16_t below0 = son[idx(s)];
        const std::uint16_t below1 = son[idx(s + 1)];
        grandson[idx(2 * n)] = leaf ? u16(s | kLeaf) : below0;
        grandson[idx(2 * n + 1)] = leaf ? u16(s | kLeaf) : below1;
    }

    void setAllGrandsons()
    {
        if (keepGrandsons) {
            for (int n = 0; n < T; ++n)
                setGrandsons(n);
        }
    }

    // Halves the leaf frequencies and rebuilds the tree in sorted order.
    // The reference moved (j - k) * 2 bytes assuming 2-byte ints; this moves
    // (j - k) elements, as the shared vectors were made.
    void reconst()
    {
        int j = 0;
        for (int i = 0; i < T; ++i) {
            if (son[idx(i)] >= T) {
                freq[idx(j)] = u16((freq[idx(i)] + 1) / 2);
                son[idx(j)] = son[idx(i)];
                ++j;
            }
        }
        for (int i = 0, jj = N_CHAR; jj < T; i += 2, ++jj) {
            const unsigned f = freq[idx(i)] + freq[idx(i + 1)];
            freq[idx(jj)] = u16(f);
            int k = jj - 1;
            while (f < freq[idx(k)])
                --k;
            ++k;
            for (int m = jj; m > k; --m) {
                freq[idx(m)] = freq[idx(m - 1)];
                son[idx(m)] = son[idx(m - 1)];
            }
            freq[idx(k)] = u16(f);
            son[idx(k)] = u16(i);
        }
        for (int i = 0; i < T; ++i) {
            const int k = son[idx(i)];
            if (k >= T)
                prnt[idx(k)] = u16(i);
            else
                prnt[idx(k)] = prnt[idx(k + 1)] = u16(i);
        }
        setAllGrandsons();
    }

    void update(int c)
    {
        if (freq[R] == MAX_FREQ)
            reconst();
        climb(prnt[idx(c + T)]);
    }

    // The same for a symbol whose path is known: path[0] its leaf's node,
    // path[depth - 1] a son of the root, as the coder has just walked it. Up
    // to the first exchange the path is the one update() would follow, and
    // the nodes need not be read one from another's parent link (a chain of
    // dependent loads); after an exchange the walk goes on by the links.
    void update(int c, const std::uint16_t *path, int depth)
    {
        if (freq[R] == MAX_FREQ) {
            update(c);
            return;
        }
        for (int k = 0; k < depth; ++k) {
            const int node = path[k];
            const unsigned f = ++freq[idx(node)];
            if (f > freq[idx(node + 1)]) {
                const int l = exchange(node, f);
                climb(prnt[idx(l)]);
                return;
            }
        }
        ++freq[R]; // the root is never exchanged: the sentinel above it
    }

    // Counts the symbol at node c and every node above it, keeping the
    // frequencies in order by exchanges.
    void climb(int c)
    {
        do {
            const unsigned k = ++freq[idx(c)];
            if (k > freq[idx(c + 1)])
                c = exchange(c, k);
            c = prnt[idx(c)];
        } while (c != 0);
    }

    // Node c, just counted to k, has passed the node after it: it changes
    // places (with its subtree) with the last node whose frequency is below
    // k. Returns where it went.
    int exchange(int c, unsigned k)
    {
        // Frequencies never fall along the node order (and the sentinel ends
        // it), so the reference's linear scan stops where a binary search
        // would; the scan is kept for the first few nodes, where it mostly
        // stops, and the search takes the long runs of equal counts.
        const int l = lastBelow(c + 2, k);
        freq[idx(c)] = freq[idx(l)];
        freq[idx(l)] = u16(k);

        // The sons change places; a leaf has one "son", its symbol.
        const int i = son[idx(c)];
        const int j = son[idx(l)];
        prnt[idx(i)] = u16(l);
        prnt[idx(i < T ? i + 1 : kNoNode)] = u16(l);
        son[idx(l)] = u16(i);
        prnt[idx(j)] = u16(c);
        prnt[idx(j < T ? j + 1 : kNoNode)] = u16(c);
        son[idx(c)] = u16(j);
        if (keepGrandsons) {
            // The nodes whose sons changed, and their parents.
            setGrandsons(c);
            setGrandsons(l);
            setGrandsons(prnt[idx(c)]);
            setGrandsons(prnt[idx(l)]);
        }
        return l;
    }

    // The last node from `from - 1` on whose frequency is below k.
    // k is at most 0x7FFF: the node counted was below the root.
    int lastBelow(int from, unsigned k) const
    {
        constexpr int kScan = 8;
        if constexpr (std::endian::native == std::endian::little) {
            // Four counts a word: a lane's top bit, set beforehand, survives
            // the subtraction of k exactly when the count is at least k (no
            // lane borrows from the next). The sentinels pass any k.
            constexpr std::uint64_t kTop = 0x8000'8000'8000'8000;
            const std::uint64_t ks = std::uint64_t {k} * 0x0001'0001'0001'0001;
            std::uint64_t low;
            std::uint64_t high;
            std::memcpy(&low, &freq[idx(from)], 8);
            std::memcpy(&high, &freq[idx(from + 4)], 8);
            const std::uint64_t lowAtLeast = ((low | kTop) - ks) & kTop;
            const std::uint64_t highAtLeast = ((high | kTop) - ks) & kTop;
            if ((lowAtLeast | highAtLeast) != 0) {
                const int lane = lowAtLeast != 0 ? std::countr_zero(lowAtLeast) / 16
                                                 : 4 + std::countr_zero(highAtLeast) / 16;
                return from + lane - 1;
            }
        } else {
            for (int l = from; l < from + kScan; ++l) {
                if (k <= freq[idx(l)])
                    return l - 1;
            }
        }
        // A long run of equal counts: the first count of at least k by a
        // binary search without branches on the data (the sentinel ends it).
        const std::uint16_t *base = freq.data() + from + kScan;
        std::size_t n = freq.size() - idx(from + kScan);
        while (n > 1) {
            const std::size_t half = n / 2;
            base = base[half - 1] < k ? base + half : base;
            n -= half;
        }
        base += *base < k ? 1 : 0;
        return static_cast<int>(base - freq.data()) - 1;
    }

    static std::size_t idx(int i) { return static_cast<std::size_t>(i); }
    static std::uint16_t u16(unsigned v) { return static_cast<std::uint16_t>(v); }
};

class BitWriter
{
public:
    explicit BitWriter(qsizetype reserve)
    {
        m_out.resize(std::max<qsizetype>(reserve, 64));
        m_data = reinterpret_cast<std::uint8_t *>(m_out.data());
    }

    // Writes the low `len` bits of `value` (len up to 56), most significant first.
    void put(std::uint64_t value, int len)
    {
        m_acc = (m_acc << len) | value;
        m_bits += len;
        while (m_bits >= 8) {
            m_bits -= 8;
            if (m_size == m_out.size()) {
                m_out.resize(m_size * 2);
                m_data = reinterpret_cast<std::uint8_t *>(m_out.data());
            }
            m_data[m_size++] = static_cast<std::uint8_t>(m_acc >> m_bits);
        }
        m_acc &= (std::uint64_t {1} << m_bits) - 1;
    }

    // The last byte, padded with zero bits, only when it holds a code bit.
    QByteArray finish()
    {
        if (m_bits > 0)
            put(0, 8 - m_bits);
        m_out.truncate(m_size);
        return std::move(m_out);
    }

private:
    QByteArray m_out;
    std::uint8_t *m_data = nullptr;
    qsizetype m_size = 0; // bytes written
    std::uint64_t m_acc = 0;
    int m_bits = 0;
};

// The encoder of the reference: LZSS binary search trees plus the adaptive tree.
class Encoder
{
public:
    QByteArray run(QByteArrayView data);

private:
    void initTree();
    void insertNode(int r);
    void deleteNode(int p);
    // q takes p's place under p's parent; p leaves the tree.
    void replaceNode(int p, int q);
    void encodeChar(int c);
    void encodePosition(int c);

    static std::size_t idx(int i) { return static_cast<std::size_t>(i); }
    static std::uint64_t load64(const std::uint8_t *at)
    {
        std::uint64_t v;
        std::memcpy(&v, at, 8);
        return v;
    }
    // A word of bytes as a number that orders as the bytes do, the first
    // byte the most significant.
    static std::uint64_t inOrder(std::uint64_t word)
    {
        if constexpr (std::endian::native == std::endian::little)
            return __builtin_bswap64(word);
        else
            return word;
    }
    // Which byte of two words is the first to differ, given their xor (not 0).
    static int firstDifferingByte(std::uint64_t diff)
    {
        if constexpr (std::endian::native == std::endian::little)
            return std::countr_zero(diff) / 8;
        else
            return std::countl_zero(diff) / 8;
    }
    // Both sons of node p, the left one in the low half.
    std::uint32_t sonsOf(int p) const
    {
        const auto &pair = m_son[idx(p)];
        return std::uint32_t {pair[0]} | (std::uint32_t {pair[1]} << 16);
    }

    // N + F - 1 bytes; positions 0..F-2 are mirrored at N..N+F-2. Zero at start.
    std::array<std::uint8_t, N + F - 1> m_text {};
    // The left and right sons of each node side by side ([0] left, [1]
    // right), N + 1 .. N + 256 the roots of the trees of each first byte;
    // NIL (N) is a node too, whose parent the deletions may write.
    std::array<std::array<std::uint16_t, 2>, N + 257> m_son {};
    std::array<std::uint16_t, N + 1> m_dad {};
    int m_matchPosition = 0;
    int m_matchLength = 0;
    Huffman m_huff;
    BitWriter *m_out = nullptr;
};

void Encoder::initTree()
{
    for (int i = N + 1; i <= N + 256; ++i)
        m_son[idx(i)][1] = NIL;
    for (int i = 0; i < N; ++i)
        m_dad[idx(i)] = NIL;
}

void Encoder::insertNode(int r)
{
    const std::uint8_t *key = &m_text[idx(r)];
    // key[1..8] as one word; the nodes' words are read the same way.
    const std::uint64_t keyWord = load64(key + 1);
    const std::uint64_t keyOrder = inOrder(keyWord);
    int p = N + 1 + key[0];
    m_son[idx(r)] = {NIL, NIL};
    constexpr int kNone = (THRESHOLD << 12) | (N - 1);
    int best = kNone;
    // The match of the best score (none: length 0, the position left as it was).
    const auto keep = [&] {
        if (best != kNone) {
            m_matchLength = best >> 12;
            m_matchPosition = (N - 1) - (best & (N - 1));
        } else {
            m_matchLength = 0;
        }
    };
    // The walk is a chain of dependent reads, and the trees hardly fit the
    // first-level cache beside the rest. To take the reads off the chain,
    // both sons of a node are read as one word, and a level ahead, before the
    // comparison at a node decides which son is next, both sons' own sons
    // and first compare words are read. (NIL and the unused left sons of the
    // roots name entries inside the arrays too: those reads are harmless.)
    std::uint32_t sons = sonsOf(p);
    std::uint32_t leftSons = 0;
    std::uint32_t rightSons = sonsOf(static_cast<int>(sons >> 16));
    std::uint64_t leftWord = 0;
    std::uint64_t rightWord = load64(&m_text[idx(sons >> 16) + 1]);
    int side = 1; // the right son first, as the reference
    for (;;) {
        const int next = static_cast<int>((sons >> (16 * side)) & 0xFFFF);
        if (next == NIL) {
            m_son[idx(p)][idx(side)] = static_cast<std::uint16_t>(r);
            m_dad[idx(r)] = static_cast<std::uint16_t>(p);
            keep();
            return;
        }
        p = next;
        const std::uint64_t first = side ? rightWord : leftWord;
        sons = side ? rightSons : leftSons;
        const int left = static_cast<int>(sons & 0xFFFF);
        const int right = static_cast<int>(sons >> 16);
        leftSons = sonsOf(left);
        rightSons = sonsOf(right);
        leftWord = load64(&m_text[idx(left) + 1]);
        rightWord = load64(&m_text[idx(right) + 1]);
        // The first of key[1..F-1] that differs from the node's bytes (i = F
        // when none does), eight at a time; the last eight overlap the ones
        // before so no byte past F - 1 takes part. The first differing byte
        // decides the side.
        int i;
        const std::uint64_t diff = keyWord ^ first;
        if (diff != 0) [[likely]] {
            i = 1 + firstDifferingByte(diff);
            side = keyOrder > inOrder(first) ? 1 : 0;
        } else {
            i = F;
            for (int at = 9;; at = std::min(at + 8, F - 8)) {
                const std::uint64_t a = load64(key + at);
                const std::uint64_t b = load64(&m_text[idx(p + at)]);
                if (a != b) {
                    i = at + firstDifferingByte(a ^ b);
                    side = inOrder(a) > inOrder(b) ? 1 : 0;
                    break;
                }
                if (at == F - 8)
                    break;
            }
        }
        // The longest match, the nearest of equal ones, as one score: the
        // length above the nearness (4095 - distance, distance 0..4094), kept
        // with a max rather than branches the data would make unpredictable.
        // The start score is beaten only by a match longer than THRESHOLD.
        best = std::max(best, (i << 12) | (N - ((r - p) & (N - 1))));
        if (i >= F)
            break;
    }
    keep();
    // A full-length match: r takes p's place in the tree.
    m_son[idx(r)] = m_son[idx(p)];
    m_dad[m_son[idx(p)][0]] = static_cast<std::uint16_t>(r);
    m_dad[m_son[idx(p)][1]] = static_cast<std::uint16_t>(r);
    replaceNode(p, r);
}

void Encoder::replaceNode(int p, int q)
{
    const std::uint16_t d = m_dad[idx(p)];
    m_dad[idx(q)] = d;
    auto &sons = m_son[d];
    sons[sons[1] == p ? 1 : 0] = static_cast<std::uint16_t>(q);
    m_dad[idx(p)] = NIL;
}

void Encoder::deleteNode(int p)
{
    if (m_dad[idx(p)] == NIL)
        return;
    auto &sons = m_son[idx(p)];
    int q;
    if (sons[1] == NIL) {
        q = sons[0];
    } else if (sons[0] == NIL) {
        q = sons[1];
    } else {
        q = sons[0];
        if (m_son[idx(q)][1] != NIL) {
            do {
                q = m_son[idx(q)][1];
            } while (m_son[idx(q)][1] != NIL);
            const std::uint16_t qDad = m_dad[idx(q)];
            const std::uint16_t qLeft = m_son[idx(q)][0];
            m_son[qDad][1] = qLeft;
            m_dad[qLeft] = qDad;
            m_son[idx(q)][0] = sons[0];
            m_dad[sons[0]] = static_cast<std::uint16_t>(q);
        }
        m_son[idx(q)][1] = sons[1];
        m_dad[sons[1]] = static_cast<std::uint16_t>(q);
    }
    replaceNode(p, q);
}

void Encoder::encodeChar(int c)
{
    // Walk from the leaf to the root; the bit nearest the leaf is sent last.
    // The nodes passed are kept for the update, which climbs the same way.
    std::array<std::uint16_t, kMaxDepth> path;
    std::uint64_t code = 0;
    int len = 0;
    int k = m_huff.prnt[idx(c + T)];
    do {
        code |= static_cast<std::uint64_t>(k & 1) << len;
        path[idx(len)] = static_cast<std::uint16_t>(k);
        ++len;
        k = m_huff.prnt[idx(k)];
    } while (k != R && len < kMaxDepth);
    m_out->put(code, len);
    if (k == R)
        m_huff.update(c, path.data(), len);
    else // deeper than kMaxDepth: not for a tree of counts below 0x8000
        m_huff.update(c);
}

void Encoder::encodePosition(int c)
{
    const std::size_t upper = idx(c >> 6);
    const int len = kPos.len[upper];
    m_out->put(((std::uint64_t {kPos.code[upper]} >> (8 - len)) << 6) | std::uint64_t(c & 0x3F),
               len + 6);
}

QByteArray Encoder::run(QByteArrayView data)
{
    BitWriter out(data.size() / 2 + 16);
    m_out = &out;
    if (data.isEmpty())
        return out.finish();

    const auto *in = reinterpret_cast<const std::uint8_t *>(data.data());
    const qsizetype inSize = data.size();
    qsizetype inPos = 0;

    m_huff.start();
    initTree();
    int s = 0;
    int r = N - F;
    for (int i = s; i < r; ++i)
        m_text[idx(i)] = ' ';
    int len = 0;
    for (; len < F && inPos < inSize; ++len)
        m_text[idx(r + len)] = in[inPos++];
    for (int i = 1; i <= F; ++i)
        insertNode(r - i);
    insertNode(r);
    do {
        if (m_matchLength > len)
            m_matchLength = len;
        if (m_matchLength <= THRESHOLD) {
            m_matchLength = 1;
            encodeChar(m_text[idx(r)]);
        } else {
            encodeChar(255 - THRESHOLD + m_matchLength);
            encodePosition(m_matchPosition);
        }
        const int lastMatchLength = m_matchLength;
        int i = 0;
        for (; i < lastMatchLength && inPos < inSize; ++i) {
            const std::uint8_t c = in[inPos++];
            deleteNode(s);
            m_text[idx(s)] = c;
            if (s < F - 1)
                m_text[idx(s + N)] = c;
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            insertNode(r);
        }
        while (i++ < lastMatchLength) {
            deleteNode(s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len)
                insertNode(r);
        }
    } while (len > 0);
    return out.finish();
}

// A byte of the ring as it stood before the first one decoded, for the
// offsets -N..-1 before the output: the output starts at ring position N - F,
// whose first N - F positions were blanks and the rest zero.
std::uint8_t initialRing(qint64 offset)
{
    return ((N - F + offset) & (N - 1)) < N - F ? ' ' : 0;
}

Error damaged(const QString &detail)
{
    return makeError(QStringLiteral(u"Сжатые данные повреждены"), detail);
}

// The stream read by position: a peek gives the next 57 bits or more at
// once; bits past the end read as zero (as in the reference) and the
// position passing the end marks an overrun.
class BitReader
{
public:
    BitReader(const std::uint8_t *data, qsizetype size)
        : m_data(data)
        , m_size(static_cast<std::uint64_t>(size))
    {}

    // The next bits, the first one the most significant; at least the top
    // 57 are the stream's.
    std::uint64_t peek() const
    {
        const std::uint64_t at = m_pos >> 3;
        std::uint64_t v;
        if (at + 8 <= m_size) {
            std::memcpy(&v, m_data + at, 8);
            if constexpr (std::endian::native == std::endian::little)
                v = __builtin_bswap64(v);
        } else {
            v = 0;
            for (std::uint64_t k = 0; k < 8; ++k)
                v = (v << 8) | (at + k < m_size ? m_data[at + k] : 0u);
        }
        return v << (m_pos & 7);
    }

    void skip(int n) { m_pos += static_cast<std::uint64_t>(n); }

    bool overrun() const { return m_pos > m_size * 8; }
    std::uint64_t position() const { return m_pos; }

private:
    const std::uint8_t *m_data;
    std::uint64_t m_size;
    std::uint64_t m_pos = 0; // bits consumed
};

} // namespace

namespace lzhuf {

QByteArray encode(QByteArrayView data)
{
    auto encoder = std::make_unique<Encoder>();
    return encoder->run(data);
}

Result<QByteArray> decode(QByteArrayView stream, qint64 length, qint64 maxLength)
{
    if (length < 0)
        return damaged(QStringLiteral(u"отрицательная длина"));
    if (length > maxLength)
        return damaged(QStringLiteral(u"заявленная длина %1 больше допустимой (%2)")
                           .arg(length)
                           .arg(maxLength));
    if (length > qint64 {stream.size()} * kMaxBytesPerStreamByte)
        return damaged(QStringLiteral(u"заявленная длина %1 недостижима для потока из %2 байт")
                           .arg(length)
                           .arg(stream.size()));
    if (length == 0) {
        if (!stream.isEmpty())
            return damaged(QStringLiteral(u"после конца потока лишние байты"));
        return QByteArray();
    }

    auto huff = std::make_unique<Huffman>();
    huff->keepGrandsons = true;
    huff->start();
    BitReader in(reinterpret_cast<const std::uint8_t *>(stream.data()), stream.size());

    // The output is the history the matches copy from; before its start lies
    // the ring's first fill (blanks, then the zero bytes where the look-ahead
    // would begin), which initialRing() gives. A match copies in blocks of
    // 16 bytes and may write up to kSlack bytes past its end, into room
    // kept after the decoded bytes and overwritten by what follows.
    constexpr qint64 kSlack = 64;
    QByteArray out;
    // Grow as the output arrives: a false length costs no more than what decodes.
    qint64 capacity = std::min<qint64>(length, qint64 {1} << 16);
    out.resize(static_cast<qsizetype>(capacity + kSlack));
    auto *dst = reinterpret_cast<std::uint8_t *>(out.data());
    qint64 count = 0;
    const auto truncated
        = [] { return damaged(QStringLiteral(u"поток обрывается раньше заявленной длины")); };

    while (count < length) {
        // Down the tree on the bits of one peek, keeping the nodes passed
        // for the update (leaf first, so filled from the end).
        std::array<std::uint16_t, kMaxDepth> path;
        int depth = 0;
        std::uint64_t bits = in.peek();
        int c = huff->son[R];
        do {
            // Two levels a step, the second one void when the first node is
            // a leaf (below then carries kLeaf, and the loop ends): the bits
            // are not made to wait for the table, and the one branch is
            // whether a leaf is reached.
            const int node = c + static_cast<int>(bits >> 63);
            const int second = static_cast<int>((bits >> 62) & 1);
            const int below = huff->grandson[static_cast<std::size_t>(2 * node + second)];
            const int son = huff->son[static_cast<std::size_t>(node)];
            path[static_cast<std::size_t>(kMaxDepth - 1 - depth)]
                = static_cast<std::uint16_t>(node);
            path[static_cast<std::size_t>(kMaxDepth - 2 - depth)]
                = static_cast<std::uint16_t>(son + second);
            depth += 2;
            bits <<= 2;
            c = below;
        } while (c < T && depth < kMaxDepth - 1);
        depth -= c >> 15; // c & kLeaf: the last step went one level
        c &= ~Huffman::kLeaf;
        in.skip(depth);
        if (c < T) // deeper than a tree of counts below 0x8000 can be
            return damaged(QStringLiteral(u"дерево кодов повреждено"));
        c -= T;
        huff->update(c, path.data() + (kMaxDepth - depth), depth);
        if (in.overrun())
            return truncated();
        if (c < 256) {
            if (count + 1 > capacity) {
                capacity = std::min(length, std::max(capacity * 2, count + 1));
                out.resize(static_cast<qsizetype>(capacity + kSlack));
                dst = reinterpret_cast<std::uint8_t *>(out.data());
            }
            dst[count++] = static_cast<std::uint8_t>(c);
            continue;
        }
        // The position: its upper 6 bits in a prefix code of 3 to 8 bits,
        // then the lower 6 bits as they are.
        const std::uint64_t posBits = in.peek();
        const std::size_t prefix = static_cast<std::size_t>(posBits >> 56);
        const int codeLen = kPos.dlen[prefix];
        in.skip(codeLen + 6);
        if (in.overrun())
            return truncated();
        const int position
            = (kPos.dcode[prefix] << 6) | static_cast<int>((posBits >> (64 - codeLen - 6)) & 0x3F);
        const qint64 distance = position + 1;
        const int run = c - 255 + THRESHOLD;
        if (count + run > length)
            return damaged(QStringLiteral(u"совпадение выходит за заявленную длину"));
        if (count + run > capacity) {
            capacity = std::min(length, std::max(capacity * 2, count + run));
            out.resize(static_cast<qsizetype>(capacity + kSlack));
            dst = reinterpret_cast<std::uint8_t *>(out.data());
        }
        std::uint8_t *to = dst + count;
        if (distance > count) {
            for (int k = 0; k < run; ++k) {
                const qint64 from = count + k - distance;
                to[k] = from < 0 ? initialRing(from) : dst[from];
            }
        } else if (distance >= 16) {
            // Each block reads only bytes written before it; run <= 60 < 64.
            const std::uint8_t *from = to - distance;
            for (int k = 0; k < 64; k += 16)
                std::memcpy(to + k, from + k, 16);
        } else {
            for (int k = 0; k < run; ++k)
                to[k] = to[k - distance];
        }
        count += run;
    }
    out.resize(static_cast<qsizetype>(length));
    // The reference pads the last byte with zero bits.
    if ((in.position() & 7) != 0 && (in.peek() >> (64 - (8 - (in.position() & 7)))) != 0)
        return damaged(QStringLiteral(u"ненулевые биты дополнения в конце потока"));
    const std::uint64_t usedBytes = (in.position() + 7) / 8;
    if (usedBytes < static_cast<std::uint64_t>(stream.size()))
        return damaged(QStringLiteral(u"после конца потока лишние байты (%1)")
                           .arg(static_cast<qulonglong>(static_cast<std::uint64_t>(stream.size())
                                                        - usedBytes)));
    return out;
}

Result<QByteArray> pack(QByteArrayView data)
{
    if (qint64 {data.size()} > qint64 {0xFFFFFFFF})
        return makeError(QStringLiteral(u"Слишком большие данные для сжатия"),
                         QStringLiteral(u"%1 байт, предел 4 ГиБ").arg(data.size()));
    const auto size = static_cast<std::uint32_t>(data.size());
    QByteArray out(kMagic, 4);
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>(static_cast<std::uint8_t>(size >> (8 * i))));
    out.append(encode(data));
    return out;
}

Result<QByteArray> unpack(QByteArrayView container, qint64 maxLength)
{
    if (container.size() < kHeaderSize || std::memcmp(container.data(), kMagic, 4) != 0)
        return damaged(QStringLiteral(u"нет заголовка «!HZL»"));
    const auto *h = reinterpret_cast<const std::uint8_t *>(container.data());
    const std::uint32_t length = std::uint32_t {h[4]} | (std::uint32_t {h[5]} << 8)
                                 | (std::uint32_t {h[6]} << 16) | (std::uint32_t {h[7]} << 24);
    return decode(container.sliced(kHeaderSize), qint64 {length}, maxLength);
}

} // namespace lzhuf
