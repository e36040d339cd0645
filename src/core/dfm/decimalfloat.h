#pragma once

#include "core/dfm/value.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

/// Exact conversion between decimal text and the binary floats of component
/// streams (80-bit extended, IEEE double and single), done with integer
/// arithmetic only, so the result never depends on the platform's long double
/// or on the locale.
namespace dfm {

/// A decimal number as a literal spells it: ±digits × 10^exponent.
struct DecimalNumber
{
    bool negative = false;
    QByteArray digits; ///< ASCII digits without leading zeros; empty for zero
    qint64 exponent = 0;
};

/// Parses a float literal of the text form: `-`? digits, optionally `.` and
/// digits, optionally `E`/`e`, a sign and digits ("5." is accepted, ".5" and
/// "1E" are not). Nothing for any other text.
std::optional<DecimalNumber> parseDecimal(QByteArrayView text);

/// The correctly rounded extended value (to nearest, ties to even; subnormal
/// results included). Nothing when the magnitude is beyond the format.
std::optional<Extended> decimalToExtended(const DecimalNumber &number);
/// The correctly rounded IEEE double, as its bits; nothing on overflow.
std::optional<quint64> decimalToDoubleBits(const DecimalNumber &number);
/// The correctly rounded IEEE single, as its bits; nothing on overflow.
std::optional<quint32> decimalToSingleBits(const DecimalNumber &number);
/// The nearest integer (ties to even); nothing outside the range of qint64.
std::optional<qint64> decimalToInteger(const DecimalNumber &number);

/// The nearest double to an extended value (ties to even).
double extendedToDouble(const Extended &value);

/// @name Text of a float in the layout of the text form
/// The general format of the classic writer with "." as decimal separator:
/// 15 significant digits with trailing zeros dropped, fixed notation for
/// 1E-5 <= |x| < 1E15 and otherwise a mantissa, "E" and the shortest exponent
/// ("1E-10", "-2.25E20", "0.000025", "100"). Where 15 digits would not read
/// back to the same bits, the fewest further digits that do are used, so the
/// text always converts back to the same value. Empty for infinities and NaNs.
///@{
QByteArray formatExtended(const Extended &value);
QByteArray formatDoubleBits(quint64 bits);
QByteArray formatSingleBits(quint32 bits);
/// An integer in the same general layout (exact; "1E16" for 10^16).
QByteArray formatIntegerGeneral(qint64 value);
///@}

} // namespace dfm
