#pragma once
// The number texts of the grid's cells: how a table value is shown, and how
// the strength and direction texts that the user types are read. Every
// conversion takes the decimal separator as an argument; none depends on the
// process's C locale.
#include <optional>
#include <string>
#include <string_view>

// The general format with at most 15 significant digits, correctly rounded
// (ties to even on the exact binary value): "0" for zero of either sign; for a
// rounded magnitude of 1E15 or more, or below 0.0001, scientific with an
// unsigned exponent ("1E20", "1.5E-5"); else fixed ("100", "4.8", "0.05").
// Trailing zeros of the fraction are never shown. Infinities and NaN, which
// the table never holds, give "INF", "-INF" and "NAN".
std::u16string FloatToCellText(double x, char16_t decimalSeparator);

// The strength syntax: code-32 spaces, an optional sign, digits, optionally
// the separator and more digits (at least one digit or the separator), an
// optional exponent "E"/"e" with optional sign and possibly no digits, then
// code-32 spaces and the end. The exponent takes digits only while its value
// so far is below 500; a digit left over is invalid. The result is the
// correctly rounded double; a magnitude above the largest finite double is
// invalid, a tiny one becomes the nearest denormal or a zero of its sign.
// Returns nullopt when the text is invalid.
std::optional<double> CellTextToFloat(std::u16string_view text, char16_t decimalSeparator);

// The direction syntax: code-32 spaces, then either an optionally signed
// decimal integer in the signed 32-bit range, or one of the prefixes "$", "x",
// "X", "0x", "0X" and unsigned hexadecimal digits fitting in 32 bits, read as
// two's complement. Nothing may follow. Any other text gives defaultValue.
int CellTextToIntDef(std::u16string_view text, int defaultValue);

// The decimal separator of the system's numeric setting (LC_ALL, LC_NUMERIC,
// LANG, as the C library reads them), read again whenever one of them or
// LOCPATH has changed since the last call; "." when the settings give none
// or name a locale that is not installed.
char16_t UserDecimalSeparator();
