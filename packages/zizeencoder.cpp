// The ZIZE block encoder. Its choices (channel mode, shift, predictor order, Rice parameter)
// follow fixed rules, so equal input always gives equal bytes.
#include "packages/zizecodec_p.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace xqj::zonext::zize {

namespace {

// Order + 1 is written in three bits, so 6 is the largest order the format can hold.
constexpr int kMaxOrder = 6;
constexpr unsigned kMaxRiceParameter = 30; // the largest that the 5-bit code holds

// Bit writer, least significant bit first, whole bytes into a bounded buffer. Once a byte
// does not fit, it stays failed.
class BitWriter
{
public:
    BitWriter(std::uint8_t *out, int capacity)
        : m_out(out)
        , m_capacity(capacity > 0 ? capacity : 0)
    {}

    // n ≤ 32
    void put(std::uint32_t bits, unsigned n)
    {
        if (n == 0)
            return;
        // The mask drops bits above n, so callers may pass the whole value; n == 32 is separate
        // because a 32-bit shift by 32 is undefined. At most 7 bits wait on entry, so 39 at most
        // are held here.
        m_buf |= std::uint64_t(bits & (n == 32 ? ~0u : (1u << n) - 1)) << m_fill;
        m_fill += n;
        while (m_fill >= 8) {
            emitByte(std::uint8_t(m_buf));
            m_buf >>= 8;
            m_fill -= 8;
        }
    }

    void putOnes(std::uint64_t n)
    {
        // A run longer than the room left fails at once instead of filling the buffer first.
        if (n / 8 > std::uint64_t(m_capacity))
            m_failed = true;
        while (n > 0 && !m_failed) {
            const unsigned step = n > 32 ? 32 : unsigned(n);
            put(~0u, step);
            n -= step;
        }
    }

    void putUnary(std::uint64_t q)
    {
        putOnes(q);
        put(0, 1);
    }

    // 1-bits to the byte boundary, then 0xFF when the byte count is odd.
    void finish()
    {
        if (m_fill > 0)
            put(~0u, 8 - m_fill);
        if (m_size % 2)
            emitByte(0xff);
    }

    bool failed() const { return m_failed; }
    int size() const { return m_size; }

private:
    // m_size never passes the capacity, and nothing is written outside the buffer after a failure;
    // callers need only ask failed() at the end.
    void emitByte(std::uint8_t byte)
    {
        if (m_size >= m_capacity) {
            m_failed = true;
            return;
        }
        m_out[m_size++] = byte;
    }

    std::uint8_t *m_out;
    int m_capacity;
    int m_size = 0;
    std::uint64_t m_buf = 0;
    unsigned m_fill = 0;
    bool m_failed = false;
};

// Maps small magnitudes of either sign to small codes: 0, -1, 1, -2 become 0, 1, 2, 3. The decoder
// undoes it with (u >> 1) ^ -(u & 1).
std::uint32_t zigzag(std::uint32_t v)
{
    return (v << 1) ^ std::uint32_t(std::int32_t(v) >> 31);
}

// Sum over the values of floor(log2(u + 1)), u being the value's zig-zag code.
std::uint64_t cost(const std::vector<std::uint32_t> &x)
{
    // Adding 1 in 64 bits keeps the code 0xFFFFFFFF from wrapping to zero, for which the
    // leading-zero count is undefined.
    std::uint64_t sum = 0;
    for (std::uint32_t v : x)
        sum += 63 - unsigned(__builtin_clzll(std::uint64_t(zigzag(v)) + 1));
    return sum;
}

// Works modulo 2^32, so runningSum restores the input exactly even when differences overflow.
void firstDifference(std::vector<std::uint32_t> &x)
{
    std::uint32_t previous = 0;
    for (std::uint32_t &v : x) {
        const std::uint32_t current = v;
        v = current - previous;
        previous = current;
    }
}

void runningSum(std::vector<std::uint32_t> &x)
{
    std::uint32_t sum = 0;
    for (std::uint32_t &v : x) {
        sum += v;
        v = sum;
    }
}

// Transforms x into the residuals of the chosen order and returns the order.
int choosePredictor(std::vector<std::uint32_t> &x)
{
    const std::uint64_t costAtZero = cost(x);
    std::uint64_t best = costAtZero;
    int order = 0;
    // Differences are taken while each one lowers the cost, and the first that does not is undone.
    // After six successes the loop ends with nothing to undo.
    while (order < kMaxOrder) {
        firstDifference(x);
        const std::uint64_t c = cost(x);
        if (c < best) {
            best = c;
            ++order;
            continue;
        }
        runningSum(x);
        break;
    }
    if (order > 0)
        return order;
    // x holds the original values again, and order -1 tries their running sum. The samples 5, -5,
    // 5, -5 cost 12, their differences 15, but the sums 5, 0, 5, 0 only 6, so -1 wins.
    runningSum(x);
    if (cost(x) < costAtZero)
        return -1;
    firstDifference(x);
    return 0;
}

// Estimated section size in bits for Rice parameter k, in single precision.
float estimate(unsigned k, float n, float sum, float sixth)
{
    // For k = 0 this is one stop bit per value plus the quotients' ones. Float rounding depends on
    // the order of the operations, so regrouping them could change the chosen k and the output
    // bytes.
    if (k == 0)
        return n + sum;
    const float quotients = sum / float(std::uint64_t(1) << k);
    const float bits = float(k) * n;
    const float total = bits + quotients;
    return (total + n) - sixth;
}

unsigned chooseRiceParameter(std::uint64_t sum, int n)
{
    const float fn = float(n);
    const float fsum = float(sum);
    const float sixth = float(n / 6);
    for (unsigned k = 0; k < kMaxRiceParameter; ++k) {
        // Stops at the first k that the next does not beat, so ties go to the smaller one. For n =
        // 12 and sum = 48 the estimates are 60, 46, 46, and k = 1 is returned.
        if (estimate(k, fn, fsum, sixth) <= estimate(k + 1, fn, fsum, sixth))
            return k;
    }
    return kMaxRiceParameter;
}

void writeRiceSection(BitWriter &w, const std::uint32_t *residuals, int n)
{
    std::uint64_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum += zigzag(residuals[i]);
    // Code 0 stands for a section of zeros without further bits; an empty section ends here too.
    // Other sections store k + 1, at most 31.
    if (sum == 0) {
        w.put(0, 5);
        return;
    }
    const unsigned k = chooseRiceParameter(sum, n);
    w.put(k + 1, 5);
    for (int i = 0; i < n && !w.failed(); ++i) {
        const std::uint32_t u = zigzag(residuals[i]);
        // Quotient first, then the low k bits: u = 11 with k = 2 gives 1, 1, 0 and then 3 in two
        // bits.
        w.putUnary(u >> k);
        w.put(u, k);
    }
}

void writeChannel(BitWriter &w, const std::int32_t *values, int index, int frameCount, int stride,
                  std::vector<std::uint32_t> &x)
{
    x.resize(std::size_t(frameCount));
    std::uint32_t bits = 0;
    for (int i = 0; i < frameCount; ++i) {
        x[std::size_t(i)] = std::uint32_t(values[std::ptrdiff_t(i) * stride + index]);
        bits |= x[std::size_t(i)];
    }
    // The OR of all samples shows the low zero bits they share: 8 and 12 give 12, so shift 2
    // leaves 2 and 3 without loss. Silence is kept apart because __builtin_ctz(0) is undefined.
    const unsigned shift = bits ? unsigned(__builtin_ctz(bits)) : 0;
    if (shift > 0) {
        for (std::uint32_t &v : x)
            v = std::uint32_t(std::int32_t(v) >> shift);
    }
    const int order = choosePredictor(x);
    w.put(std::uint32_t(order + 1), 3);
    w.putUnary(shift);
    // The first residuals lack a full history and can be much larger, so they get their own Rice
    // parameter. The decoder makes the same split from order and frame count; both must change
    // together.
    const int head = order < 0 ? -order : order;
    if (order != 0 && head < frameCount) {
        writeRiceSection(w, x.data(), head);
        writeRiceSection(w, x.data() + head, frameCount - head);
    } else {
        writeRiceSection(w, x.data(), frameCount);
    }
}

} // namespace

int encodeBaseline(std::int32_t *values, int frameCount, int channels, int stereoMode, std::uint8_t *out,
                   int outCapacity)
{
    if (frameCount < 0 || channels < 1 || (!values && frameCount > 0) || !out)
        return -1;
    int mode = Independent;
    if (channels == 2) {
        bool identical = true;
        // A two-channel block without frames also counts as identical.
        for (int i = 0; i < frameCount && identical; ++i)
            identical = values[2 * i] == values[2 * i + 1];
        if (identical) {
            mode = IdenticalPair;
        } else if (stereoMode == MidSide) {
            mode = MidSide;
            auto *v = reinterpret_cast<std::uint32_t *>(values);
            for (int i = 0; i < frameCount; ++i) {
                // The side is left minus right, the other value is right plus half the side. 10
                // and 7 become 3 and 8; the decoder takes 8 - 1 = 7, then 3 + 7 = 10. Wrapping
                // arithmetic keeps this reversible for all inputs.
                const std::uint32_t s = v[2 * i] - v[2 * i + 1];
                v[2 * i + 1] += std::uint32_t(std::int32_t(s) >> 1);
                v[2 * i] = s;
            }
        } else {
            mode = IndependentPair;
        }
    }
    BitWriter w(out, outCapacity);
    w.put(std::uint32_t(mode), 2);
    std::vector<std::uint32_t> scratch;
    // An identical pair codes only channel 0, but the stride stays at two channels.
    const int coded = mode == IdenticalPair ? 1 : channels;
    for (int c = 0; c < coded && !w.failed(); ++c)
        writeChannel(w, values, c, frameCount, channels, scratch);
    w.finish();
    return w.failed() ? -1 : w.size();
}

} // namespace xqj::zonext::zize
