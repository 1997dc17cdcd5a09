# Writes json_number_values.txt: python3 gen_json_number_values.py > json_number_values.txt
# What CPython's float() reads JSON number texts as: correctly rounded, inf
# beyond the double range, zero or a subnormal below it.
import sys

Z = "0" * 400  # long digit runs, to move the leading digit far from the exponent
cases = [
    ("# ordinary", None),
    "0", "-0", "0.0", "-0.0", "1", "-1", "2.50", "1E+2", "0.1", "0.21", "0.30000000000000004", "6266.15",
    "1e22", "1e23", "-1.5e-0010",
    ("# integers beyond 2**53 round to even", None),
    "9007199254740993", "9007199254740995", "-9223372036854775809", "18446744073709551617",
    "123456789012345678901234567890",
    ("# the top of the range", None),
    "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "-1.7976931348623159e308",
    "179769313486231580793728971405301e276", "1e999", "-1e400", "1e99999999999999999999",
    "1" + Z, "0.000001e310", "0." + Z + "1e710",
    ("# the bottom of the range: normal, subnormal, zero", None),
    "2.2250738585072014e-308", "2.2250738585072011e-308", "1e-320", "-1e-320", "5e-324", "4.9406564584124654e-324",
    "2.4703282292062328e-324", "2.4703282292062327e-324", "-2.4703282292062327e-324", "1e-400", "-1e-400",
    "1e-99999999999999999999", "0e99999999999999999999", "-0e-5", "1000000000000000000000e-330",
    "0." + Z + "1e5", "-0." + Z + "1", "1" + Z + "e-800", "1" + Z + "e-100",
]
print("# JSON number text, then repr(float(text)) in CPython %d.%d" % sys.version_info[:2])
for case in cases:
    if isinstance(case, tuple):
        print(case[0])
    else:
        print(case, repr(float(case)))
